#pragma once
// The pictures of a picture subtitle (a VobSub .idx with its .sub, or a DVD, Blu-ray or DVB
// subtitle stream inside a media file), read whole when opened and kept as small BGRA pictures
// with their place on the subtitle's canvas and their time, so any time can be asked for in any
// order (clips out of time order read the same subtitle back and forth). Immutable once read;
// any thread may read it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace clivora::engine {

class TSubtitlePictures {
public:
    struct TPicture {
        int X = 0, Y = 0, Width = 0, Height = 0; // on the canvas
        std::vector<uint8_t> Bgra;               // Width * 4 bytes per row, straight alpha
    };
    struct TEvent {
        int64_t StartMs = 0, EndMs = INT64_MAX; // shown from StartMs up to (not including) EndMs
        std::vector<TPicture> Pictures;
    };

    // Reads every picture of the file's stream (-1: its first picture subtitle stream); a path
    // ending in ".idx" is read as a VobSub index. canvasWidth/Height stand in where the subtitle
    // does not say what picture it was made for. Throws std::runtime_error with the reason.
    // A canvas more than twice the picture it is drawn on either way is taken for a wrong one
    // (an index may say anything): the pictures are then placed on the video's own size.
    static std::shared_ptr<const TSubtitlePictures> Read(const std::string& path, int stream, int canvasWidth,
                                                         int canvasHeight);
    // Whether a VobSub pair can be drawn: its .sub is there and its first picture decodes. Throws
    // std::runtime_error naming the file at fault.
    static void CheckVobSub(const std::string& idxPath);
    // The .sub beside an .idx, named as FFmpeg names it (".IDX" goes with ".SUB").
    static std::string PicturesOf(const std::string& idxPath);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The event on show at ms, or null.
    const TEvent* At(int64_t ms) const;
    const std::vector<TEvent>& Events() const { return events_; }

private:
    int width_ = 0, height_ = 0;
    std::vector<TEvent> events_; // in time order, not overlapping
};

} // namespace clivora::engine
