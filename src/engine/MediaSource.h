#pragma once
// Where a task's decoded frames come from. A file source demuxes and decodes a file; a later
// source kind can hand out the frames of a filter graph built from a script. The transcoder
// sees only this interface. Used on the engine's conversion thread only.
#include "engine/FFHandles.h"
#include "engine/OptionParser.h"

#include <memory>
#include <string>
#include <vector>

namespace clivora::engine {

struct TSourceStream {
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    AVRational TimeBase{1, 1000000};
    const AVCodecParameters* Params = nullptr; // for frame rate, aspect and the like
    AVRational FrameRate{0, 1};
    AVRational SampleAspect{0, 1};
    bool Used = false; // set by the transcoder: decode this stream
};

struct TSourceFrame {
    int Stream = -1;
    FramePtr Frame; // timestamps in the stream's time base
};

class TMediaSource {
public:
    virtual ~TMediaSource() = default;
    virtual std::vector<TSourceStream>& Streams() = 0;
    // 0: a frame; AVERROR_EOF: no more frames; other negative values: an error.
    virtual int Read(TSourceFrame& out) = 0;
    virtual int64_t StartTime() const = 0; // µs, 0 when unknown
    virtual int64_t Duration() const = 0;  // µs, 0 when unknown
    virtual std::string Describe() const = 0;
};

// Opens fileName with the input settings (forced format, decoders, decoder options, start
// time). Throws std::runtime_error with a readable message.
std::unique_ptr<TMediaSource> OpenFileSource(const std::string& fileName, const TInputSettings& settings);

} // namespace clivora::engine
