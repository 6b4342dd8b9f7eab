#pragma once
// One libavfilter graph between a buffer source and a buffer sink: the frames of one stream go
// in, filtered frames come out. The transcoder builds one per output stream; the frame server
// and the players build theirs the same way (or a graph with its own sources, such as movie=).
// Owns its graph and every filter in it; used on one thread at a time. Failures throw
// TEngineException with the Filter code and the filter text.
#include "engine/FFHandles.h"

#include <string>

namespace clivora::engine {

// The format of the frames that go into a chain.
struct TFilterInput {
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    AVRational TimeBase{1, 1000000};
    // Video.
    int Width = 0, Height = 0;
    int PixelFormat = -1; // AVPixelFormat
    AVRational SampleAspect{0, 1};
    AVRational FrameRate{0, 1};
    // Audio.
    int SampleRate = 0;
    int SampleFormat = -1;     // AVSampleFormat
    std::string ChannelLayout; // FFmpeg's description: "stereo", "5.1"; an unordered layout gets the usual one

    // The format the frame has; the rate and aspect come from the stream when the frame has none.
    static TFilterInput Video(const AVFrame* f, AVRational timeBase, AVRational frameRate, AVRational sampleAspect);
    static TFilterInput Audio(const AVFrame* f, AVRational timeBase);
};

// The arguments of the buffer (or abuffer) source that takes frames of this format; graphs with
// several sources of their own (the frame server's) make theirs with it.
std::string BufferSourceArgs(const TFilterInput& input);

class TFilterChain {
public:
    // Builds source -> filters -> sink; an empty text passes the frames through. scaleFlags go to
    // the scalers the graph inserts by itself ("flags=bicubic").
    void Build(const TFilterInput& input, const std::string& filters, const std::string& scaleFlags = {});
    // Builds a graph that makes its own frames (its text has sources and one open output).
    void BuildGenerator(AVMediaType type, const std::string& filters);
    void Reset();
    bool Built() const { return graph_ != nullptr; }
    const std::string& Description() const { return description_; }

    // Sends a frame in; the chain takes its own reference, the caller keeps the frame. With take,
    // the chain takes the caller's reference over (the frame is left blank): a picture nobody
    // else holds can then be changed in place by the filters instead of copied.
    void Push(AVFrame* frame, bool take = false);
    // Ends the input at pts (in the input's time base): the filters give out what they hold.
    void Close(int64_t pts);
    // 0 with a frame (what the frame held before is released), AVERROR(EAGAIN) when the chain
    // needs more input, AVERROR_EOF at its end.
    int Pull(AVFrame* frame);
    // Audio: frames of exactly this many samples come out (the last may be shorter).
    void SetFrameSize(int samples);
    // Changes a parameter of a running filter ("hue", "b", "0.5"); a negative FFmpeg error when
    // no filter takes it.
    int SendCommand(const std::string& target, const std::string& command, const std::string& arg);

    // What comes out (after Build).
    AVRational OutTimeBase() const;
    AVRational OutFrameRate() const;
    AVRational OutSampleAspect() const;
    int OutWidth() const;
    int OutHeight() const;
    int OutFormat() const;
    int OutSampleRate() const;
    // Copies the output channel layout into *layout (which the caller uninits).
    void OutChannelLayout(AVChannelLayout* layout) const;

private:
    void Link(const std::string& text, bool withSource);

    FilterGraphPtr graph_;
    AVFilterContext* src_ = nullptr;  // owned by graph_
    AVFilterContext* sink_ = nullptr; // owned by graph_
    std::string description_;
};

} // namespace clivora::engine
