/*
 * Opens a script file as a media source. The script is evaluated to a clip, and the clip becomes a
 * libavfilter graph description. TScriptSource builds that graph with one buffer or abuffer source
 * per file stream, each fed by its own file reader, and with sinks at [vout] and [aout]. Read
 * pulls frames from the sinks, calls Feed to push decoded file frames in whenever a sink waits,
 * and returns video and audio in timestamp order. The constructor builds the whole graph to learn
 * the output formats, and the first Read may rebuild it without unused streams.
 */
#include "engine/script/ScriptSource.h"

#include "engine/FilterChain.h"
#include "engine/Logger.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptEvaluator.h"
#include "engine/script/ScriptGraph.h"

#include <algorithm>
#include <climits>
#include <unistd.h>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

namespace clivora::engine::script {
namespace {

// For example, "a/b.avs" gives "a", "/b.avs" gives "/", and "b.avs" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class TScriptSource final : public TMediaSource {
public:
    void SetFailure(std::string message) { failure_ = std::move(message); }
    std::string ScriptFailure() const override { return failure_; }

    // The full graph is built before streams_ is filled, because the sinks' time base, size and
    // formats are known only once the graph is configured.
    TScriptSource(const std::string& fileName, TClipPtr clip) : name_(fileName), clip_(std::move(clip)) {
        Build(true, true);
        if (clip_->HasVideo()) {
            TSourceStream s;
            s.Type = AVMEDIA_TYPE_VIDEO;
            s.TimeBase = av_buffersink_get_time_base(vsink_);
            s.FrameRate = clip_->FrameRate;
            s.SampleAspect = av_buffersink_get_sample_aspect_ratio(vsink_);
            CodecParametersPtr p(avcodec_parameters_alloc());
            p->codec_type = AVMEDIA_TYPE_VIDEO;
            p->codec_id = AV_CODEC_ID_RAWVIDEO;
            p->width = av_buffersink_get_w(vsink_);
            p->height = av_buffersink_get_h(vsink_);
            p->format = av_buffersink_get_format(vsink_);
            p->sample_aspect_ratio = s.SampleAspect;
            // params_ owns the codec parameters, and s.Params points into it for as long as the
            // source lives.
            s.Params = p.get();
            params_.push_back(std::move(p));
            streams_.push_back(s);
            // Video, when present, is stream 0 and audio follows it; Read maps sink index k back
            // to a stream with videoIndex_ and audioIndex_.
            videoIndex_ = 0;
        }
        if (clip_->HasAudio()) {
            TSourceStream s;
            s.Type = AVMEDIA_TYPE_AUDIO;
            s.TimeBase = av_buffersink_get_time_base(asink_);
            CodecParametersPtr p(avcodec_parameters_alloc());
            p->codec_type = AVMEDIA_TYPE_AUDIO;
            p->codec_id = AV_CODEC_ID_PCM_F32LE;
            p->sample_rate = av_buffersink_get_sample_rate(asink_);
            p->format = av_buffersink_get_format(asink_);
            av_buffersink_get_ch_layout(asink_, &p->ch_layout);
            s.Params = p.get();
            params_.push_back(std::move(p));
            audioIndex_ = static_cast<int>(streams_.size());
            streams_.push_back(s);
        }
    }

    std::vector<TSourceStream>& Streams() override { return streams_; }
    int64_t StartTime() const override { return 0; }
    int64_t Duration() const override { return clip_->DurationUs(); }
    std::string Describe() const override { return name_ + " (script)"; }
    TSubtitleLayers Subtitles() const override { return clip_->Subtitles; }

    int Read(TSourceFrame& out) override {
        if (!started_) {
            started_ = true;
            // A stream the output does not use is left out of the graph, so it is not decoded.
            const bool video = videoIndex_ >= 0 && streams_[videoIndex_].Used;
            const bool audio = audioIndex_ >= 0 && streams_[audioIndex_].Used;
            // The graph is rebuilt only when a stream is dropped; when both are kept, the graph
            // from the constructor is used as is.
            if (video != (videoIndex_ >= 0) || audio != (audioIndex_ >= 0)) Build(video, audio);
            active_[0] = video;
            active_[1] = audio;
            if (!video && !audio) return AVERROR_EOF;
        }
        for (;;) {
            bool waiting = false;
            for (int k = 0; k < 2; ++k) {
                // A stream that already holds a pending frame is not pulled again until that frame
                // is returned, so at most one frame per stream waits here.
                if (!active_[k] || eof_[k] || pending_[k]) continue;
                FramePtr f = MakeFrame();
                const int r = av_buffersink_get_frame_flags(k == 0 ? vsink_ : asink_, f.get(), 0);
                if (r >= 0)
                    pending_[k] = std::move(f);
                else if (r == AVERROR_EOF)
                    eof_[k] = true;
                else if (r == AVERROR(EAGAIN))
                    waiting = true;
                else
                    ThrowFFmpegError(r, TEngineError::Filter, "Script ", name_);
            }
            // No frame is picked while any sink waits, because the frame it will give may be
            // earlier than the one already pending for the other stream.
            if (waiting) {
                if (!Feed())
                    ThrowEngineError(TEngineError::Filter,
                                     name_ + ": the script's filter graph stopped giving frames");
                continue;
            }
            int pick = -1;
            for (int k = 0; k < 2; ++k) {
                if (!pending_[k]) continue;
                // av_compare_ts compares across time bases. Video pts 2 at 1/25 is 0.08 s and
                // audio pts 3000 at 1/48000 is 0.0625 s, so the audio frame goes first.
                if (pick < 0 ||
                    av_compare_ts(pending_[k]->pts, TimeBaseOf(k), pending_[pick]->pts, TimeBaseOf(pick)) < 0)
                    pick = k;
            }
            // Nothing is pending and no sink waits, so both active streams have ended.
            if (pick < 0) return AVERROR_EOF;
            out.Stream = pick == 0 ? videoIndex_ : audioIndex_;
            out.Frame = std::move(pending_[pick]);
            return 0;
        }
    }

private:
    AVRational TimeBaseOf(int k) const { return av_buffersink_get_time_base(k == 0 ? vsink_ : asink_); }

    void Build(bool video, bool audio) {
        // Resetting graph_ frees every filter in it, sinks and buffer sources included, so their
        // pointers are cleared before a new graph is made.
        graph_.reset();
        vsink_ = asink_ = nullptr;
        feeds_.clear();
        const TScriptGraph g = TScriptGraph::Build(*clip_, video, audio);
        description_ = g.Description;
        TFFLogger::Instance().Log(TLogLevel::llInfo, name_ + ": filter graph\n" + description_);
        graph_.reset(avfilter_graph_alloc());
        if (!graph_) ThrowEngineError(TEngineError::Filter, "Cannot allocate a filter graph");
        AVFilterInOut* ins = nullptr;  // the sinks the graph's open outputs feed
        AVFilterInOut* outs = nullptr; // the file sources that feed its open inputs
        // Entries are prepended; their order does not matter, because libavfilter matches them to
        // the description's labels by name.
        auto link = [](AVFilterInOut** list, const std::string& label, AVFilterContext* ctx) {
            AVFilterInOut* io = avfilter_inout_alloc();
            io->name = av_strdup(label.c_str());
            io->filter_ctx = ctx;
            io->pad_idx = 0;
            io->next = *list;
            *list = io;
        };
        if (g.HasVideo) {
            CheckFFmpeg(avfilter_graph_create_filter(&vsink_, avfilter_get_by_name("buffersink"), "vout",
                                                     nullptr, nullptr, graph_.get()),
                        TEngineError::Filter, "Video sink");
            link(&ins, "vout", vsink_);
        }
        if (g.HasAudio) {
            CheckFFmpeg(avfilter_graph_create_filter(&asink_, avfilter_get_by_name("abuffersink"), "aout",
                                                     nullptr, nullptr, graph_.get()),
                        TEngineError::Filter, "Audio sink");
            link(&ins, "aout", asink_);
        }
        feeds_.clear();
        for (size_t i = 0; i < g.Sources.size(); ++i) {
            const TStreamNode& node = *g.Sources[i];
            TFeed f;
            // Each source node gets a reader of its own, even when several nodes name the same
            // file.
            f.File = OpenFileSource(node.Path, {});
            std::vector<TSourceStream>& streams = f.File->Streams();
            if (node.StreamIndex < 0 || node.StreamIndex >= static_cast<int>(streams.size()))
                ThrowEngineError(TEngineError::OpenInput,
                                 node.Path + ": no stream " + std::to_string(node.StreamIndex));
            // Marks the one stream this node takes as wanted in that reader's stream list.
            streams[node.StreamIndex].Used = true;
            // The first frame tells the format the decoder really gives (it may differ from what
            // the file's header says); it goes into the graph first.
            TSourceFrame first;
            if (f.File->Read(first) != 0)
                ThrowEngineError(TEngineError::Decode, node.Path + ": stream " +
                                                           std::to_string(node.StreamIndex) +
                                                           " gives no frames");
            const TSourceStream& ss = streams[node.StreamIndex];
            f.TimeBase = ss.TimeBase;
            // A clip's frames count from 0: its first picture is at 0, its sound starts where the
            // file's time starts.
            f.Shift = node.Video && first.Frame->pts != AV_NOPTS_VALUE
                          ? first.Frame->pts
                          : av_rescale_q(node.StartUs, AVRational{1, 1000000}, ss.TimeBase);
            f.FrameRate = ss.FrameRate;
            f.First = std::move(first.Frame);
            const TFilterInput in =
                node.Video ? TFilterInput::Video(f.First.get(), ss.TimeBase, ss.FrameRate, ss.SampleAspect)
                           : TFilterInput::Audio(f.First.get(), ss.TimeBase);
            const std::string label = "src" + std::to_string(i);
            // The label src<i> matches the open input ScriptGraph wrote for Sources[i].
            CheckFFmpeg(avfilter_graph_create_filter(
                            &f.Src, avfilter_get_by_name(node.Video ? "buffer" : "abuffer"), label.c_str(),
                            BufferSourceArgs(in).c_str(), nullptr, graph_.get()),
                        TEngineError::Filter, "Script source ", node.Path);
            link(&outs, label, f.Src);
            feeds_.push_back(std::move(f));
        }
        // The owners hold both lists except during the parse call, which may change them.
        // Afterwards they take back whatever it leaves, so those entries are freed even when
        // CheckFFmpeg throws.
        FilterInOutPtr insOwner(ins), outsOwner(outs);
        ins = insOwner.release();
        outs = outsOwner.release();
        const int r = avfilter_graph_parse_ptr(graph_.get(), description_.c_str(), &ins, &outs, nullptr);
        insOwner.reset(ins);
        outsOwner.reset(outs);
        CheckFFmpeg(r, TEngineError::Filter, "Script ", name_);
        CheckFFmpeg(avfilter_graph_config(graph_.get(), nullptr), TEngineError::Filter, "Script ", name_);
        // Frames and end marks from the previous graph are dropped along with it.
        pending_[0].reset();
        pending_[1].reset();
        eof_[0] = eof_[1] = false;
    }

    // Gives the next frame to each file stream the graph waits on (when none says so, to the
    // first that has frames left). False when nothing was left.
    bool Feed() {
        bool fed = false;
        bool asked = false;
        // A positive count of failed requests means the graph asked this source for a frame it did
        // not have.
        for (const TFeed& f : feeds_)
            asked = asked || (!f.Ended && av_buffersrc_get_nb_failed_requests(f.Src) > 0);
        for (TFeed& f : feeds_) {
            // When some sources were asked, each of them gets one frame. When none were, only the
            // first source not yet ended gets one, through the break below.
            if (f.Ended || (asked && av_buffersrc_get_nb_failed_requests(f.Src) == 0)) continue;
            // The frame decoded during Build goes in first, before the reader is asked for more.
            FramePtr frame = std::move(f.First);
            if (!frame) {
                TSourceFrame sf;
                if (f.File->Read(sf) != 0) {
                    // Closing at NextPts gives the graph the end time of the last frame, so the
                    // stream's length includes that frame's duration.
                    CheckFFmpeg(av_buffersrc_close(f.Src, f.NextPts, 0), TEngineError::Filter,
                                "Script source");
                    f.Ended = true;
                    fed = true;
                    if (!asked) break;
                    continue;
                }
                frame = std::move(sf.Frame);
            }
            if (frame->pts != AV_NOPTS_VALUE) {
                // The shift is applied before NextPts is computed, so NextPts is in clip time too.
                frame->pts -= f.Shift;
                // Where this frame ends: the end of the stream when it is the last.
                int64_t length =
                    frame->nb_samples > 0
                        ? av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, f.TimeBase)
                        : frame->pkt_duration;
                // For audio, 1024 samples at 48000 Hz in time base 1/48000 give 1024. A video
                // frame with no packet duration falls back to one frame interval: at 25 fps in
                // time base 1/12800 that is 512.
                if (length <= 0 && f.FrameRate.num > 0)
                    length = av_rescale_q(1, av_inv_q(f.FrameRate), f.TimeBase);
                f.NextPts = frame->pts + std::max<int64_t>(length, 0);
            }
            CheckFFmpeg(av_buffersrc_add_frame_flags(f.Src, frame.get(), 0), TEngineError::Filter,
                        "Script source");
            fed = true;
            if (!asked) break;
        }
        // False only when every source had already ended before this call; Read then reports a
        // stalled graph.
        return fed;
    }

    std::string name_;
    std::string failure_;
    TClipPtr clip_;
    std::string description_;
    FilterGraphPtr graph_;
    AVFilterContext* vsink_ = nullptr; // owned by graph_
    AVFilterContext* asink_ = nullptr; // owned by graph_
    // One file stream feeding the graph: the engine's file source decodes it.
    struct TFeed {
        AVFilterContext* Src = nullptr; // owned by graph_
        std::unique_ptr<TMediaSource> File;
        AVRational TimeBase{1, 1000000};
        AVRational FrameRate{0, 1};
        int64_t Shift = 0;                // the file's start, in TimeBase: the clip starts at 0 there
        FramePtr First;                   // decoded while building, to learn the format
        int64_t NextPts = AV_NOPTS_VALUE; // where the last frame given ends
        bool Ended = false;
    };
    std::vector<TFeed> feeds_;
    std::vector<TSourceStream> streams_;
    std::vector<CodecParametersPtr> params_;
    int videoIndex_ = -1, audioIndex_ = -1;
    bool started_ = false;
    // active_, eof_ and pending_ use index 0 for video and 1 for audio, whatever the stream
    // numbers are.
    bool active_[2] = {false, false};
    bool eof_[2] = {false, false};
    FramePtr pending_[2];
};

} // namespace

std::string DefaultPluginFolder() {
    char buf[PATH_MAX] = {};
    // readlink adds no terminating zero, so the returned length n is used. On failure the plugin
    // folder is the relative "Plugins".
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "Plugins";
    return FolderOf(std::string(buf, static_cast<size_t>(n))) + "/Plugins";
}

TClipPtr EvaluateScriptFile(const std::string& fileName, const std::string& pluginFolder, std::string* caught) {
    // The evaluator is given the script's own folder along with the plugin folder.
    TScriptEvaluator ev(FolderOf(fileName), pluginFolder);
    try {
        TClipPtr clip = ev.RunFile(fileName);
        // Only the first error the evaluator reports as caught is passed on; an empty string means
        // there was none.
        if (caught) *caught = ev.CaughtErrors().empty() ? std::string() : ev.CaughtErrors().front();
        return clip;
    } catch (const TScriptError& e) {
        // Script errors become OpenInput engine errors located in the file; any other exception
        // passes through unchanged.
        ThrowEngineError(TEngineError::OpenInput, e.Located(fileName));
    }
}

InputFormatPtr ProbeScript(const std::string& fileName, std::string* error, const std::string& pluginFolder) {
    TClipPtr clip;
    try {
        // The whole script is evaluated just to describe it. Any failure, script or engine,
        // becomes the error text and a null result.
        clip = EvaluateScriptFile(fileName, pluginFolder);
    } catch (const std::exception& e) {
        *error = e.what();
        return nullptr;
    }
    // A format of its own: nothing to close, nothing to read.
    static const AVInputFormat scriptFormat = [] {
        AVInputFormat f{};
        f.name = "avs";
        f.long_name = "frame server script";
        f.flags = AVFMT_NOFILE;
        return f;
    }();
    InputFormatPtr ctx(avformat_alloc_context());
    if (!ctx) {
        *error = fileName + ": out of memory";
        return nullptr;
    }
    ctx->iformat = &scriptFormat;
    ctx->start_time = 0;
    ctx->duration = clip->DurationUs();
    if (clip->HasVideo()) {
        AVStream* st = avformat_new_stream(ctx.get(), nullptr);
        // Video time counts frames: the time base is one over the frame rate, so the duration and
        // nb_frames are both FrameCount.
        st->time_base = av_inv_q(clip->FrameRate);
        st->avg_frame_rate = st->r_frame_rate = clip->FrameRate;
        st->duration = st->nb_frames = clip->FrameCount;
        st->start_time = 0;
        st->sample_aspect_ratio = clip->SampleAspect;
        AVCodecParameters* p = st->codecpar;
        p->codec_type = AVMEDIA_TYPE_VIDEO;
        p->codec_id = AV_CODEC_ID_RAWVIDEO;
        p->width = clip->Width;
        p->height = clip->Height;
        // The graph ends in a format filter for this pixel format whenever the format has a name,
        // so the source's sink reports the same format.
        p->format = clip->PixelFormat;
        p->sample_aspect_ratio = clip->SampleAspect;
    }
    if (clip->HasAudio()) {
        AVStream* st = avformat_new_stream(ctx.get(), nullptr);
        // Audio time counts samples: the time base is one sample, so the duration is SampleCount.
        st->time_base = AVRational{1, clip->SampleRate};
        st->duration = clip->SampleCount;
        st->start_time = 0;
        AVCodecParameters* p = st->codecpar;
        p->codec_type = AVMEDIA_TYPE_AUDIO;
        p->codec_id = AV_CODEC_ID_PCM_F32LE;
        p->sample_rate = clip->SampleRate;
        p->format = AV_SAMPLE_FMT_FLT;
        // The clip gives only a channel count here, so the default layout for that count is used.
        av_channel_layout_default(&p->ch_layout, clip->Channels);
    }
    return ctx;
}

std::unique_ptr<TMediaSource> OpenScriptSource(const std::string& fileName, const TInputSettings& settings,
                                               const std::string& pluginFolder) {
    std::string caught;
    // The script is evaluated again here, independently of any earlier ProbeScript call.
    TClipPtr clip = EvaluateScriptFile(fileName, pluginFolder, &caught);
    auto source = std::make_unique<TScriptSource>(fileName, std::move(clip));
    // The caught message is kept for ScriptFailure; it is empty when the script caught nothing.
    source->SetFailure(std::move(caught));
    return source;
}

} // namespace clivora::engine::script
