/*
 * Runs a libavfilter graph that generates its own frames and reads it as a media source. The
 * constructor parses the graph, links a buffer sink to each open output, configures the graph and
 * turns each sink's negotiated format into a stream description. Read keeps at most one pending
 * frame per sink and hands out the earliest of them, so the streams interleave by time as a file's
 * would. sinks_ and streams_ are filled in the same order, so sink i feeds stream i. Frames from
 * streams the transcoder did not mark Used are pulled and dropped.
 */
#include "engine/MediaSource.h"

#include <algorithm>

extern "C" {
#include <libavfilter/buffersink.h>
}

namespace clivora::engine {
namespace {

// A common microsecond base, used only to compare frame times from sinks whose time bases differ.
constexpr AVRational kMicro{1, 1000000};

// A libavfilter graph that makes its own frames ("testsrc2=size=320x240", "sine[out1];
// testsrc[out0]"), read like a file: each open output is a stream, as the ffmpeg command's
// -f lavfi input makes them, without loading the input-device library for it.
class TLavfiSource final : public TMediaSource {
public:
    explicit TLavfiSource(const std::string& text) : text_(text) {
        const std::string what = "lavfi graph \"" + text + "\"";
        graph_.reset(avfilter_graph_alloc());
        if (!graph_)
            ThrowEngineError(TEngineError::OpenInput, "Cannot allocate the " + what);
        AVFilterInOut* ins = nullptr;
        AVFilterInOut* outs = nullptr;
        const int r = avfilter_graph_parse2(graph_.get(), text.c_str(), &ins, &outs);
        // Wrapped straight after parsing so that both lists are freed however the constructor
        // leaves, including through the throw on the parse result just below.
        FilterInOutPtr openInputs(ins), openOutputs(outs);
        CheckFFmpeg(r, TEngineError::OpenInput, "Reading the ", what);
        // An unlinked input would wait for frames from outside, and this source has nothing to
        // feed it, so such a graph is refused.
        if (openInputs)
            ThrowEngineError(TEngineError::OpenInput, "The " + what + " has an input nothing feeds");
        if (!openOutputs)
            ThrowEngineError(TEngineError::OpenInput, "The " + what + " has no output");
        for (AVFilterInOut* o = openOutputs.get(); o; o = o->next) {
            const AVMediaType type = avfilter_pad_get_type(o->filter_ctx->output_pads, o->pad_idx);
            if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
                ThrowEngineError(TEngineError::OpenInput, "The " + what + " has an output that is neither picture nor sound");
            TSink s;
            // Names run sink0, sink1, and so on, one per output, so each name is unique within the
            // graph.
            const std::string name = "sink" + std::to_string(sinks_.size());
            CheckFFmpeg(avfilter_graph_create_filter(&s.Filter,
                                                     avfilter_get_by_name(type == AVMEDIA_TYPE_VIDEO ? "buffersink"
                                                                                                     : "abuffersink"),
                                                     name.c_str(), nullptr, nullptr, graph_.get()),
                        TEngineError::OpenInput, "Output of the ", what);
            CheckFFmpeg(avfilter_link(o->filter_ctx, o->pad_idx, s.Filter, 0), TEngineError::OpenInput, "Output of the ",
                        what);
            sinks_.push_back(std::move(s));
        }
        // Configuration must follow the linking of every sink, because only then do the sinks know
        // the format, size, rates and time base the loop below reads from them.
        CheckFFmpeg(avfilter_graph_config(graph_.get(), nullptr), TEngineError::OpenInput, "Setting up the ", what);
        for (TSink& s : sinks_) {
            const AVFilterContext* k = s.Filter;
            // The sink owns the parameters and the stream only points at them, so the pointer
            // stays valid for as long as this source lives.
            s.Params.reset(avcodec_parameters_alloc());
            if (!s.Params)
                ThrowEngineError(TEngineError::OpenInput, "Cannot describe the " + what);
            AVCodecParameters* p = s.Params.get();
            TSourceStream ss;
            ss.Type = av_buffersink_get_type(k);
            ss.TimeBase = av_buffersink_get_time_base(k);
            p->codec_type = ss.Type;
            p->format = av_buffersink_get_format(k);
            if (ss.Type == AVMEDIA_TYPE_VIDEO) {
                p->codec_id = AV_CODEC_ID_RAWVIDEO;
                p->width = av_buffersink_get_w(k);
                p->height = av_buffersink_get_h(k);
                p->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(k);
                ss.FrameRate = av_buffersink_get_frame_rate(k);
                ss.SampleAspect = p->sample_aspect_ratio;
            } else {
                p->codec_id = AV_CODEC_ID_PCM_S16LE; // what the frames are is in format; the id only says "raw"
                p->sample_rate = av_buffersink_get_sample_rate(k);
                av_buffersink_get_ch_layout(k, &p->ch_layout);
            }
            ss.Params = p;
            streams_.push_back(ss);
        }
    }

    std::vector<TSourceStream>& Streams() override { return streams_; }
    // A generated graph has no start time or length, so both report 0, which the interface treats
    // as unknown.
    int64_t StartTime() const override { return 0; }
    int64_t Duration() const override { return 0; }
    std::string Describe() const override { return text_ + " (lavfi)"; }

    int Read(TSourceFrame& out) override {
        for (;;) {
            // Each output's next frame waits; the earliest goes first, as the streams of a file.
            int pick = -1;
            int64_t earliest = INT64_MAX;
            for (size_t i = 0; i < sinks_.size(); ++i) {
                TSink& s = sinks_[i];
                if (s.Ended)
                    continue;
                // A sink is asked for a frame only when none is waiting, so each pass reads at
                // most one new frame per sink; the frame stays in Next until it is chosen.
                if (!s.Next) {
                    FramePtr f = MakeFrame();
                    const int r = av_buffersink_get_frame(s.Filter, f.get());
                    if (r == AVERROR_EOF) {
                        s.Ended = true;
                        continue;
                    }
                    CheckFFmpeg(r, TEngineError::Decode, "Reading the lavfi graph ", text_);
                    s.Next = std::move(f);
                }
                // A frame without a timestamp ranks as INT64_MIN, so it leaves before any timed
                // frame. For example, video pts 3 in 1/25 gives 120000 µs and audio pts 4410 in
                // 1/44100 gives 100000 µs, so the audio frame goes first. On equal times the lower
                // index wins, because the comparison is strict.
                const int64_t t = s.Next->pts == AV_NOPTS_VALUE ? INT64_MIN
                                                                  : av_rescale_q(s.Next->pts, streams_[i].TimeBase, kMicro);
                if (pick < 0 || t < earliest) {
                    pick = static_cast<int>(i);
                    earliest = t;
                }
            }
            // Every sink has reached its end.
            if (pick < 0)
                return AVERROR_EOF;
            // Next is emptied even when the frame is dropped, so the following pass pulls a fresh
            // frame from this sink.
            FramePtr f = std::move(sinks_[pick].Next);
            if (!streams_[pick].Used)
                continue; // an output nobody converts is drained all the same, so the graph goes on
            out.Stream = pick;
            out.Frame = std::move(f);
            return 0;
        }
    }

private:
    // Per-output state: the sink filter, the parameters its stream points to, one frame read
    // ahead, and whether the output has ended.
    struct TSink {
        AVFilterContext* Filter = nullptr; // owned by graph_
        CodecParametersPtr Params;
        FramePtr Next;
        bool Ended = false;
    };

    std::string text_;
    FilterGraphPtr graph_;
    std::vector<TSink> sinks_;
    std::vector<TSourceStream> streams_;
};

} // namespace

std::unique_ptr<TMediaSource> OpenLavfiSource(const std::string& graph) { return std::make_unique<TLavfiSource>(graph); }

} // namespace clivora::engine
