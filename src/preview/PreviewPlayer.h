#pragma once
// What the main preview asks of its player. A player implements it and outlives the
// controller's use of it; calls come on the user-interface thread.
namespace clivora {

class TPreviewPlayer {
public:
    virtual ~TPreviewPlayer() = default;
    // Ends playback and closes the file; with waitForStop, returns once playback has ended.
    virtual void Stop(bool waitForStop) = 0;
};

} // namespace clivora
