#pragma once
// Where a task's decoded frames come from. A file source demuxes and decodes a file (or a lavfi
// graph given as the input with -f lavfi); a script source hands out the frames of the frame
// server's filter graph (engine/script/ScriptSource.h). The transcoder and the engine's AddInput
// open every input through OpenSource and see only this interface. Used on one thread at a time (the engine's
// conversion thread while converting).
#include "engine/FFHandles.h"
#include "engine/OptionParser.h"
#include "engine/SubtitleLayers.h"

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
    // 0: a frame; AVERROR_EOF: no more frames. A packet a decoder rejects is logged and skipped,
    // as the ffmpeg command does; what cannot go on (a decoder that cannot be opened) throws
    // TEngineException.
    virtual int Read(TSourceFrame& out) = 0;
    virtual int64_t StartTime() const = 0; // µs, 0 when unknown
    virtual int64_t Duration() const = 0;  // µs, 0 when unknown
    virtual std::string Describe() const = 0;
    // Packets rejected so far, and the last reason given.
    virtual int64_t DecodeErrors() const { return 0; }
    virtual std::string LastDecodeError() const { return {}; }
    // A script whose try/catch caught an error: the message (its clip is the catch branch's).
    virtual std::string ScriptFailure() const { return {}; }
    // Subtitles to burn into the pictures, in the source's time: the reader draws them on each
    // picture as it leaves its own filters (TSubtitleDrawer). A script's only; a file has none.
    virtual TSubtitleLayers Subtitles() const { return {}; }
};

enum class TSourceKind {
    File,   // a media file
    Lavfi,  // a libavfilter graph description (input option -f lavfi)
    Script, // a frame server script (.avs)
};

TSourceKind SourceKindOf(const std::string& fileName, const TInputSettings& settings);

// Opens an input by its kind with the input settings (forced format, decoders, decoder options,
// start time). Throws TEngineException: OpenInput when it cannot be read (for a script, an error
// outside its try/catch, with the script's message and line), Option for a bad setting.
std::unique_ptr<TMediaSource> OpenSource(const std::string& fileName, const TInputSettings& settings);

// The file kind: what OpenSource uses for a media file.
std::unique_ptr<TMediaSource> OpenFileSource(const std::string& fileName, const TInputSettings& settings);
// The lavfi kind: a graph description with sources of its own; each open output is a stream.
std::unique_ptr<TMediaSource> OpenLavfiSource(const std::string& graph);

} // namespace clivora::engine
