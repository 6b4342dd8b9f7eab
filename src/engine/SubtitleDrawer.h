#pragma once
// Draws a source's burnt-in subtitles (its TSubtitleLayers) on pictures as they leave the
// consumer's filter chain, in that picture's coordinates: text through libass (a one-filter
// chain per layer, fed each picture at the subtitle's own time), picture subtitles scaled from
// their canvas to the picture and blended in. The transcoder, the players and the still grabber
// each own one per source; used on one thread at a time.
#include "engine/FFHandles.h"
#include "engine/FilterChain.h"
#include "engine/PictureRegion.h"
#include "engine/SubtitleLayers.h"

#include <memory>
#include <vector>

namespace clivora::engine {

class TSubtitlePictures;

class TSubtitleDrawer {
public:
    TSubtitleDrawer();
    explicit TSubtitleDrawer(TSubtitleLayers layers);
    TSubtitleDrawer(TSubtitleDrawer&&) noexcept;
    TSubtitleDrawer& operator=(TSubtitleDrawer&&) noexcept;
    ~TSubtitleDrawer();

    bool Empty() const { return layers_.empty(); }
    const TSubtitleLayers& Layers() const { return layers_; }

    // Draws what the layers show at timelineUs (the source's own time) on f, which is made
    // writable first when something is drawn. The picture keeps its size, format and times.
    // Throws TEngineException (Filter) naming the subtitle when it cannot be read or drawn.
    void Draw(AVFrame* f, int64_t timelineUs);

private:
    struct TLayerState;
    void DrawText(TLayerState& s, const TSubtitleSource& source, AVFrame* f, int64_t subtitleUs);
    void DrawPictures(TLayerState& s, const TSubtitleSource& source, AVFrame* f, int64_t subtitleUs);

    TSubtitleLayers layers_;
    std::vector<std::unique_ptr<TLayerState>> states_; // one per layer, made when first drawn
    TPictureRegion region_;
};

} // namespace clivora::engine
