/*
 * Builds and drives one libavfilter graph that filters the frames of one stream. TFilterInput
 * records a frame's format, and BufferSourceArgs turns that into the argument text of a buffer or
 * abuffer source. Build and BuildGenerator free any earlier graph, allocate a new one, create the
 * sink (Build also creates the source) and pass the filter text to Link, which parses and
 * configures it. Frames then go in through Push and Close and come out through Pull until EAGAIN
 * or EOF. The Out accessors read the format the sink settled on.
 */
#include "engine/FilterChain.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

namespace clivora::engine {

TFilterInput TFilterInput::Video(const AVFrame* f, AVRational timeBase, AVRational frameRate, AVRational sampleAspect) {
    TFilterInput in;
    in.Type = AVMEDIA_TYPE_VIDEO;
    in.TimeBase = timeBase;
    in.Width = f->width;
    in.Height = f->height;
    in.PixelFormat = f->format;
    // A frame's own aspect wins when its numerator is nonzero; otherwise the stream's is used,
    // e.g. frame 0/1 with stream 4/3 gives 4/3.
    in.SampleAspect = f->sample_aspect_ratio.num ? f->sample_aspect_ratio : sampleAspect;
    in.FrameRate = frameRate;
    return in;
}

TFilterInput TFilterInput::Audio(const AVFrame* f, AVRational timeBase) {
    TFilterInput in;
    in.Type = AVMEDIA_TYPE_AUDIO;
    in.TimeBase = timeBase;
    in.SampleRate = f->sample_rate;
    in.SampleFormat = f->format;
    // A layout with unspecified order or no channels is replaced by TChannelLayout::Default for
    // its count, clamped to at least 1, so a zero-channel frame is described as one channel.
    const bool unordered = f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0;
    in.ChannelLayout = (unordered ? TChannelLayout::Default(std::max(1, f->ch_layout.nb_channels))
                                  : TChannelLayout(f->ch_layout))
                           .Describe();
    return in;
}

std::string BufferSourceArgs(const TFilterInput& in) {
    char args[512];
    if (in.Type == AVMEDIA_TYPE_VIDEO) {
        // A zero denominator is sent as 0/1 rather than as an invalid rational.
        const AVRational sar = in.SampleAspect.den ? in.SampleAspect : AVRational{0, 1};
        int n = std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                              in.Width, in.Height, in.PixelFormat, in.TimeBase.num, in.TimeBase.den, sar.num,
                              sar.den ? sar.den : 1);
        // The rate is appended at offset n after the first part, and only when both terms are
        // positive, e.g. 30000/1001 adds ":frame_rate=30000/1001".
        if (in.FrameRate.num > 0 && in.FrameRate.den > 0)
            std::snprintf(args + n, sizeof args - n, ":frame_rate=%d/%d", in.FrameRate.num, in.FrameRate.den);
    } else {
        // An unknown format has no name and is written as "none".
        const char* fmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(in.SampleFormat));
        std::snprintf(args, sizeof args, "time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", in.TimeBase.num,
                      in.TimeBase.den, in.SampleRate, fmt ? fmt : "none", in.ChannelLayout.c_str());
    }
    return args;
}

// Freeing the graph frees the source and sink contexts it owns, so their pointers are cleared with
// it.
void TFilterChain::Reset() {
    graph_.reset();
    src_ = sink_ = nullptr;
    description_.clear();
}

void TFilterChain::Build(const TFilterInput& in, const std::string& filters, const std::string& scaleFlags) {
    Reset();
    graph_.reset(avfilter_graph_alloc());
    if (!graph_)
        ThrowEngineError(TEngineError::Filter, "Cannot allocate a filter graph");
    // The graph frees this av_strdup copy together with itself; it applies to the scalers that
    // configuration inserts.
    if (!scaleFlags.empty())
        graph_->scale_sws_opts = av_strdup(scaleFlags.c_str());
    const bool video = in.Type == AVMEDIA_TYPE_VIDEO;
    const std::string args = BufferSourceArgs(in);
    CheckFFmpeg(avfilter_graph_create_filter(&src_, avfilter_get_by_name(video ? "buffer" : "abuffer"), "in",
                                             args.c_str(), nullptr, graph_.get()),
                TEngineError::Filter, video ? "Video source " : "Audio source ", args);
    // The sink is created without arguments, so it accepts whatever format the graph produces.
    CheckFFmpeg(avfilter_graph_create_filter(&sink_, avfilter_get_by_name(video ? "buffersink" : "abuffersink"), "out",
                                             nullptr, nullptr, graph_.get()),
                TEngineError::Filter, video ? "Video sink" : "Audio sink");
    // An empty text becomes null or anull, because something must sit between the source and the
    // sink.
    Link(filters.empty() ? (video ? "null" : "anull") : filters, true);
}

// Reset leaves src_ null here, so Close does nothing on a generator graph.
void TFilterChain::BuildGenerator(AVMediaType type, const std::string& filters) {
    Reset();
    graph_.reset(avfilter_graph_alloc());
    if (!graph_)
        ThrowEngineError(TEngineError::Filter, "Cannot allocate a filter graph");
    const bool video = type == AVMEDIA_TYPE_VIDEO;
    CheckFFmpeg(avfilter_graph_create_filter(&sink_, avfilter_get_by_name(video ? "buffersink" : "abuffersink"), "out",
                                             nullptr, nullptr, graph_.get()),
                TEngineError::Filter, video ? "Video sink" : "Audio sink");
    Link(filters, false);
}

void TFilterChain::Link(const std::string& text, bool withSource) {
    description_ = text;
    const std::string what = "Filter chain \"" + text + "\"";
    // The graph text's open output feeds the sink; its open input (if any) is fed by the source.
    FilterInOutPtr inputs(avfilter_inout_alloc());
    FilterInOutPtr outputs(withSource ? avfilter_inout_alloc() : nullptr);
    if (!inputs || (withSource && !outputs))
        ThrowEngineError(TEngineError::Filter, "Cannot allocate the ends of " + what);
    // The text's open ends are joined to these entries through the labels "out" and "in".
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    if (outputs) {
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src_;
    }
    // Parsing consumes the lists and hands back what it did not link, so ownership passes through
    // raw pointers for the call.
    AVFilterInOut* ins = inputs.release();
    AVFilterInOut* outs = outputs.release();
    const int r = avfilter_graph_parse_ptr(graph_.get(), text.c_str(), &ins, &outs, nullptr);
    inputs.reset(ins); // what parsing left over is freed by its owners
    outputs.reset(outs);
    // Errors are checked only after the leftovers are owned again, so a throw cannot leak them.
    CheckFFmpeg(r, TEngineError::Filter, what);
    // Configuration negotiates formats and inserts any conversions; the Out accessors are
    // meaningful only after it succeeds.
    CheckFFmpeg(avfilter_graph_config(graph_.get(), nullptr), TEngineError::Filter, what);
}

void TFilterChain::Push(AVFrame* frame, bool take) {
    CheckFFmpeg(av_buffersrc_add_frame_flags(src_, frame, take ? 0 : AV_BUFFERSRC_FLAG_KEEP_REF),
                TEngineError::Filter, "Filter input");
}

// The PUSH flag makes the filters run at once, so the following Pulls can drain what they still
// hold.
void TFilterChain::Close(int64_t pts) {
    if (src_)
        CheckFFmpeg(av_buffersrc_close(src_, pts, AV_BUFFERSRC_FLAG_PUSH), TEngineError::Filter, "Filter");
}

int TFilterChain::Pull(AVFrame* frame) {
    // The sink moves its frame over whatever the caller's holds: a picture still held there
    // would never be freed.
    av_frame_unref(frame);
    const int r = av_buffersink_get_frame(sink_, frame);
    // These two codes are normal states for the caller's loop; every other negative code throws.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
        return r;
    CheckFFmpeg(r, TEngineError::Filter, "Filter output");
    return 0;
}

void TFilterChain::SetFrameSize(int samples) { av_buffersink_set_frame_size(sink_, static_cast<unsigned>(samples)); }

int TFilterChain::SendCommand(const std::string& target, const std::string& command, const std::string& arg) {
    // Before any Build there is no graph, so EINVAL is returned instead of passing null.
    if (!graph_)
        return AVERROR(EINVAL);
    // There is no reply buffer and the flags are 0, so only the status code comes back.
    return avfilter_graph_send_command(graph_.get(), target.c_str(), command.c_str(), arg.c_str(), nullptr, 0, 0);
}

// Each accessor reads the configured sink and needs a successful Build or BuildGenerator first.
AVRational TFilterChain::OutTimeBase() const { return av_buffersink_get_time_base(sink_); }
AVRational TFilterChain::OutFrameRate() const { return av_buffersink_get_frame_rate(sink_); }
AVRational TFilterChain::OutSampleAspect() const { return av_buffersink_get_sample_aspect_ratio(sink_); }
int TFilterChain::OutWidth() const { return av_buffersink_get_w(sink_); }
int TFilterChain::OutHeight() const { return av_buffersink_get_h(sink_); }
int TFilterChain::OutFormat() const { return av_buffersink_get_format(sink_); }
int TFilterChain::OutSampleRate() const { return av_buffersink_get_sample_rate(sink_); }

void TFilterChain::OutChannelLayout(AVChannelLayout* layout) const {
    CheckFFmpeg(av_buffersink_get_ch_layout(sink_, layout), TEngineError::Filter, "Audio layout");
}

} // namespace clivora::engine
