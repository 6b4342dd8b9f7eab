#pragma once
// A clip as the script sees it: its exact properties (what Width, AudioChannels, IsYV12 ...
// answer while the script runs) and, per stream, the node of the operation graph that makes it.
// Nothing is decoded while a script runs; TScriptGraph turns the nodes into one libavfilter
// graph afterwards. Values are immutable and shared (a clip used twice shares its nodes).
#include "engine/SubtitleLayers.h"

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

namespace clivora::engine::script {

// One stream of a clip in the operation graph: a stream of a media file (decoded by the engine's
// file source and fed to the graph), or a libavfilter filter (with its arguments) over the
// streams in Inputs, each input counted once per use.
struct TStreamNode {
    enum class TKind { File, Filter };
    TKind Kind = TKind::Filter;
    bool Video = true;
    std::string Filter; // "crop=..." (Filter)
    std::vector<std::shared_ptr<const TStreamNode>> Inputs;
    // File: the file and the stream index to decode.
    std::string Path;
    int StreamIndex = -1;
    int64_t StartUs = 0; // the file's start: the clip's time starts at 0 there
};
using TStreamNodePtr = std::shared_ptr<const TStreamNode>;

struct TClip {
    // Video; Width and Height are 0 for a clip without video.
    int Width = 0, Height = 0;
    AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;
    AVRational FrameRate{0, 1};
    int64_t FrameCount = 0;
    AVRational SampleAspect{1, 1}; // what the graph's filters make of it (setdar, scale)
    TStreamNodePtr Video;
    // Audio; Channels is 0 for a clip without audio.
    int Channels = 0;
    int SampleRate = 0;
    int64_t SampleCount = 0;
    TStreamNodePtr Audio;
    // Burnt-in subtitles, in the clip's time: drawn by whoever takes the clip's pictures, on the
    // picture as it leaves that consumer's filters, never inside the clip's graph.
    TSubtitleLayers Subtitles;

    bool HasVideo() const { return Video != nullptr; }
    bool HasAudio() const { return Audio != nullptr; }
    // Microseconds the clip lasts: its frames, or its samples when it has no video.
    int64_t DurationUs() const {
        if (HasVideo() && FrameRate.num > 0)
            return av_rescale_q(FrameCount, av_inv_q(FrameRate), AVRational{1, 1000000});
        return SampleRate > 0 ? av_rescale(SampleCount, 1000000, SampleRate) : 0;
    }
};
using TClipPtr = std::shared_ptr<const TClip>;

} // namespace clivora::engine::script
