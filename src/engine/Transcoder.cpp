#include "engine/Transcoder.h"

#include "engine/Encoder.h"
#include "engine/Logger.h"
#include "engine/MediaSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace clivora::engine {
namespace {

constexpr AVRational kMicro{1, 1000000};
// Packets held back until every stream's encoder is open and the header can be written.
constexpr size_t kMaxPendingPackets = 4096;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// The message is "<what><subject>: <cause>"; it is put together only on failure, because some
// checks run for every packet and frame.
void Check(int ret, std::string_view what, std::string_view subject = {}) {
    if (ret < 0) {
        // FFmpeg's own words, when it logged any, say more than the error code.
        const std::string detail = TFFLogger::LastThreadError();
        Fail(std::string(what) + std::string(subject) + ": " + (detail.empty() ? AvError(ret) : detail));
    }
}

int64_t NowMicro() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool HasOption(const AVClass* cls, const std::string& name, int flags = 0) {
    if (!cls)
        return false;
    return av_opt_find(&cls, name.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

// Is name an option of an encoder of this kind (generic codec option with the right media flag,
// or a private option of the codec)?
bool EncoderTakes(const AVCodec* codec, const std::string& name) {
    if (!codec)
        return false;
    const int media = codec->type == AVMEDIA_TYPE_VIDEO ? AV_OPT_FLAG_VIDEO_PARAM : AV_OPT_FLAG_AUDIO_PARAM;
    return HasOption(avcodec_get_class(), name, media | AV_OPT_FLAG_ENCODING_PARAM) ||
           HasOption(codec->priv_class, name);
}

bool MuxerTakes(const AVOutputFormat* of, const std::string& name) {
    return HasOption(avformat_get_class(), name) || (of && HasOption(of->priv_class, name));
}

// A named muxer must exist by that name; only without one does the file name decide.
const AVOutputFormat* FindMuxer(const std::string& format, const std::string& fileName) {
    if (!format.empty())
        return av_guess_format(format.c_str(), nullptr, nullptr);
    return av_guess_format(nullptr, fileName.c_str(), nullptr);
}

const AVCodec* FindEncoder(const std::string& name, const AVOutputFormat* of, const std::string& fileName,
                           AVMediaType type) {
    if (!name.empty())
        return avcodec_find_encoder_by_name(name.c_str());
    const AVCodecID id = av_guess_codec(of, nullptr, fileName.c_str(), nullptr, type);
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
}

std::string Join(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty())
            continue;
        if (!out.empty())
            out += sep;
        out += p;
    }
    return out;
}


// ---------------------------------------------------------------------------------------------

enum class TVsync { CFR, VSCFR, VFR, Passthrough };

struct TOutStream {
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    int Ordinal = 0;     // n-th output stream of its type
    int Source = -1;     // stream index in the current input
    const AVCodec* Codec = nullptr;
    CodecContextPtr Enc;
    AVStream* St = nullptr;
    FilterGraphPtr Graph;
    AVFilterContext* Src = nullptr;
    AVFilterContext* Sink = nullptr;
    // What the current graph was built for.
    int InW = 0, InH = 0, InFormat = -1, InRate = 0;
    AVChannelLayout InLayout{};
    bool Finished = false; // the graph reached its end (duration reached)
    bool Dropped = false;  // never opened before the header: left out of the file
    std::vector<PacketPtr> Pending;
    int64_t NextPtsUs = 0;
    // Frame-rate keeping.
    TVsync Vsync = TVsync::CFR;
    AVRational SourceRate{0, 1};
    AVRational SourceTimeBase{1, 1000000};
    AVRational OutRate{25, 1};
    int64_t SyncOpts = 0;
    FramePtr LastFrame;
    // Hooks and preview.
    SwsPtr HookSws;
    SwsPtr PreviewSws;
    bool HookStopped = false;
    bool PreviewOn = true;
    int64_t LastPreview = 0;
    int Frames = 0;
    ~TOutStream() { av_channel_layout_uninit(&InLayout); }
};

class TJob {
public:
    TJob(TFFEncoder& engine, TTaskObject& task) : eng_(engine), task_(task) {}
    TTranscodeResult Run();

private:
    void OpenOutput();
    void SelectStreams(TMediaSource& src, bool first);
    void Feed(TOutStream& os, AVFrame* frame, const TSourceStream& ss);
    void BuildGraph(TOutStream& os, const AVFrame* f, const TSourceStream& ss);
    void OpenEncoder(TOutStream& os);
    void AddStream(TOutStream& os);
    void Drain(TOutStream& os);
    void Encode(TOutStream& os, AVFrame* f);
    void SyncVideo(TOutStream& os, AVFrame* f);
    void Write(TOutStream& os, PacketPtr pkt);
    void MaybeWriteHeader(bool force);
    void Finish(bool stopped);
    void VideoHook(TOutStream& os, FramePtr& frame);
    void PreviewStep(TOutStream& os, const AVFrame* f);
    void Progress(bool force);
    void LogConfiguration();

    TFFEncoder& eng_;
    TTaskObject& task_;
    TOutputSettings out_;
    std::vector<TInputSettings> in_;
    const AVOutputFormat* of_ = nullptr;
    OutputFormatPtr oc_;
    bool headerWritten_ = false;
    bool fileCreated_ = false;
    bool trailerTried_ = false; // a second av_write_trailer after a failed one crashes
    std::vector<std::unique_ptr<TOutStream>> os_;
    int inputIndex_ = 0;
    int64_t offsetUs_ = 0;    // where the current input starts on the output timeline
    int64_t inputStartUs_ = 0;
    int64_t inputSkipUs_ = 0; // -ss of the current input
    int64_t inputEndUs_ = 0;  // latest end seen in the current input (output timeline)
    int64_t totalUs_ = 0;
    int64_t startedAt_ = 0;
    int64_t lastProgress_ = 0;
    int64_t pausedUs_ = 0;
    int64_t writtenUs_ = 0;
    int inputStreamCount_ = 0;
    float quality_ = 0; // the video encoder's last quantiser
};

TTranscodeResult TJob::Run() {
    TTranscodeResult result;
    TFFLogger::Instance().Install();
    TFFLogger::ClearThreadError();
    try {
        if (task_.Inputs.empty())
            Fail("The task has no input");
        for (const TInputOptions& in : task_.Inputs) {
            TInputSettings s;
            if (std::string err = ParseInputOptions(in.Options, s); !err.empty())
                Fail(err);
            in_.push_back(std::move(s));
        }
        if (std::string err = ParseOutputOptions(task_.Output.Options, out_); !err.empty())
            Fail(err);
        OpenOutput();
        startedAt_ = NowMicro();
        const size_t inputs = task_.Output.Join ? task_.Inputs.size() : 1;
        // The whole length, for progress: the inputs, less their starts, cut to -t.
        // (The lengths were read when the inputs were added.)
        for (size_t i = 0; i < inputs && i < task_.InputDurations.size(); ++i) {
            const int64_t d = std::max<int64_t>(0, task_.InputDurations[i]);
            totalUs_ += std::max<int64_t>(0, d - in_[i].StartTime.value_or(0));
        }
        if (out_.Duration)
            totalUs_ = totalUs_ > 0 ? std::min(totalUs_, *out_.Duration) : *out_.Duration;

        bool stopped = false;
        for (size_t i = 0; i < inputs && !stopped; ++i) {
            inputIndex_ = static_cast<int>(i);
            std::unique_ptr<TMediaSource> src = OpenFileSource(task_.Inputs[i].FileName, in_[i]);
            inputStreamCount_ = static_cast<int>(src->Streams().size());
            SelectStreams(*src, i == 0);
            if (i == 0)
                LogConfiguration();
            inputStartUs_ = src->StartTime();
            inputSkipUs_ = in_[i].StartTime.value_or(0);
            inputEndUs_ = offsetUs_;
            TSourceFrame sf;
            for (;;) {
                if (eng_.StopRequested()) {
                    stopped = true;
                    break;
                }
                if (eng_.Paused()) {
                    const int64_t before = NowMicro();
                    eng_.WaitWhilePaused();
                    pausedUs_ += NowMicro() - before;
                    continue;
                }
                const int r = src->Read(sf);
                if (r == AVERROR_EOF)
                    break;
                Check(r, "Decoding ", task_.Inputs[i].FileName);
                const TSourceStream& ss = src->Streams()[sf.Stream];
                for (auto& os : os_)
                    if (os->Source == sf.Stream && !os->Finished && !os->Dropped)
                        Feed(*os, sf.Frame.get(), ss);
                if (std::all_of(os_.begin(), os_.end(), [](const auto& o) { return o->Finished || o->Dropped; }))
                    break; // every stream has reached its duration
                Progress(false);
            }
            offsetUs_ = std::max(offsetUs_, inputEndUs_);
        }
        Finish(stopped);
        result.Finished = !stopped;
    } catch (const std::exception& e) {
        result.Error = e.what();
        TFFLogger::Instance().Log(TLogLevel::llError, "Task " + std::to_string(task_.Index) + ": " + result.Error);
        // Close the file, then remove it when we made it: a failed task leaves no output that
        // could pass for a finished one (and a full disk gets its space back).
        if (oc_ && headerWritten_ && !trailerTried_) {
            trailerTried_ = true;
            av_write_trailer(oc_.get());
        }
        oc_.reset();
        if (fileCreated_)
            std::remove(task_.Output.FileName.c_str());
    }
    return result;
}

void TJob::OpenOutput() {
    const std::string& name = task_.Output.FileName;
    of_ = FindMuxer(out_.Format, name);
    if (!of_)
        Fail(out_.Format.empty() ? "Cannot find an output format for " + name : "Unknown output format: " + out_.Format);
    AVFormatContext* raw = nullptr;
    Check(avformat_alloc_output_context2(&raw, of_, nullptr, name.c_str()), "Output " + name);
    oc_.reset(raw);
    oc_->max_delay = static_cast<int>(0.7 * AV_TIME_BASE);
    if (!(of_->flags & AVFMT_NOFILE)) {
        struct stat st {};
        const bool existed = ::stat(name.c_str(), &st) == 0;
        Check(avio_open2(&oc_->pb, name.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr), name);
        // Only a regular file this task made may be removed again after a failure.
        fileCreated_ = !existed;
    }
}

void TJob::SelectStreams(TMediaSource& src, bool first) {
    std::vector<TSourceStream>& streams = src.Streams();
    auto nth = [&](AVMediaType type, int n) {
        int seen = 0;
        for (size_t i = 0; i < streams.size(); ++i)
            if (streams[i].Type == type && seen++ == n)
                return static_cast<int>(i);
        return -1;
    };
    // The stream the ffmpeg command picks by itself: the largest picture, the most channels.
    auto best = [&](AVMediaType type) {
        int pick = -1;
        int64_t score = -1;
        for (size_t i = 0; i < streams.size(); ++i) {
            if (streams[i].Type != type)
                continue;
            const AVCodecParameters* p = streams[i].Params;
            const int64_t s = type == AVMEDIA_TYPE_VIDEO ? int64_t(p->width) * p->height : p->ch_layout.nb_channels;
            if (s > score) {
                score = s;
                pick = static_cast<int>(i);
            }
        }
        return pick;
    };
    if (first) {
        std::vector<std::pair<AVMediaType, int>> picked; // type, source index
        auto wantType = [&](AVMediaType t) {
            if (t == AVMEDIA_TYPE_VIDEO)
                return !out_.VideoDisabled && (of_->video_codec != AV_CODEC_ID_NONE || !out_.VideoCodec.empty());
            if (t == AVMEDIA_TYPE_AUDIO)
                return !out_.AudioDisabled && (of_->audio_codec != AV_CODEC_ID_NONE || !out_.AudioCodec.empty());
            return false;
        };
        if (out_.Maps.empty()) {
            for (AVMediaType t : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO})
                if (wantType(t))
                    if (const int s = best(t); s >= 0)
                        picked.emplace_back(t, s);
        } else {
            for (const TStreamMap& m : out_.Maps) {
                if (m.File != 0)
                    Fail("Invalid input file index in -map: " + std::to_string(m.File));
                for (size_t i = 0; i < streams.size(); ++i) {
                    const AVMediaType t = streams[i].Type;
                    if (t != AVMEDIA_TYPE_VIDEO && t != AVMEDIA_TYPE_AUDIO)
                        continue; // subtitles and data are never copied
                    if (m.Type == 'v' && t != AVMEDIA_TYPE_VIDEO)
                        continue;
                    if (m.Type == 'a' && t != AVMEDIA_TYPE_AUDIO)
                        continue;
                    if (m.Index >= 0 && static_cast<int>(i) != nth(t, m.Index))
                        continue;
                    if (wantType(t))
                        picked.emplace_back(t, static_cast<int>(i));
                }
            }
            if (picked.empty())
                Fail("The -map options match no stream of " + src.Describe());
        }
        int ordinal[2] = {0, 0};
        for (auto [type, index] : picked) {
            auto os = std::make_unique<TOutStream>();
            os->Type = type;
            os->Ordinal = ordinal[type == AVMEDIA_TYPE_AUDIO]++;
            os->Source = index;
            const std::string& name = type == AVMEDIA_TYPE_VIDEO ? out_.VideoCodec : out_.AudioCodec;
            os->Codec = FindEncoder(name, of_, task_.Output.FileName, type);
            if (!os->Codec)
                Fail(name.empty() ? "No default encoder for this output format" : "Unknown encoder: " + name);
            os_.push_back(std::move(os));
        }
        if (os_.empty())
            Fail("The output would hold no stream (" + src.Describe() + ")");
    } else {
        // A joined input feeds the same outputs: its n-th stream of each kind.
        for (auto& os : os_) {
            os->Source = -1;
            const int s = os->Ordinal == 0 ? best(os->Type) : nth(os->Type, os->Ordinal);
            os->Source = s;
        }
    }
    for (auto& os : os_)
        if (os->Source >= 0)
            streams[os->Source].Used = true;
}

void TJob::Feed(TOutStream& os, AVFrame* frame, const TSourceStream& ss) {
    // One timeline for every input: microseconds from the output's start.
    if (frame->pts == AV_NOPTS_VALUE)
        frame->pts = os.NextPtsUs;
    else
        frame->pts = ToMicro(frame->pts, ss.TimeBase) - inputStartUs_ - inputSkipUs_ + offsetUs_;
    frame->time_base = kMicro;
    int64_t duration = 0;
    if (os.Type == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0)
        duration = av_rescale(frame->nb_samples, 1000000, frame->sample_rate);
    else if (ss.FrameRate.num > 0)
        duration = av_rescale(1000000, ss.FrameRate.den, ss.FrameRate.num);
    os.NextPtsUs = frame->pts + duration;
    inputEndUs_ = std::max(inputEndUs_, os.NextPtsUs);

    FramePtr hooked;
    if (os.Type == AVMEDIA_TYPE_VIDEO && task_.Output.VideoInputHook && eng_.OnVideoInputHook && !os.HookStopped) {
        hooked = FramePtr(av_frame_clone(frame));
        VideoHook(os, hooked);
        frame = hooked.get();
    }
    const bool changed =
        !os.Graph ||
        (os.Type == AVMEDIA_TYPE_VIDEO
             ? (frame->width != os.InW || frame->height != os.InH || frame->format != os.InFormat)
             : (frame->sample_rate != os.InRate || frame->format != os.InFormat ||
                av_channel_layout_compare(&frame->ch_layout, &os.InLayout) != 0));
    if (changed) {
        if (os.Graph) {
            // The picture or sound changed (a joined input): finish the old graph first.
            Check(av_buffersrc_close(os.Src, frame->pts, AV_BUFFERSRC_FLAG_PUSH), "Filter");
            Drain(os);
            os.Finished = false;
        }
        BuildGraph(os, frame, ss);
        if (!os.Enc)
            OpenEncoder(os);
        if (os.Dropped)
            return;
    }
    Check(av_buffersrc_add_frame_flags(os.Src, frame, AV_BUFFERSRC_FLAG_KEEP_REF), "Filter input");
    Drain(os);
}

void TJob::BuildGraph(TOutStream& os, const AVFrame* f, const TSourceStream& ss) {
    os.Graph.reset(avfilter_graph_alloc());
    AVFilterGraph* g = os.Graph.get();
    g->scale_sws_opts = av_strdup("flags=bicubic");
    char args[512];
    std::vector<std::string> chain;
    const bool video = os.Type == AVMEDIA_TYPE_VIDEO;
    const bool skip = inputSkipUs_ > 0;
    if (video) {
        const AVRational sar = f->sample_aspect_ratio.num ? f->sample_aspect_ratio
                                                          : (ss.SampleAspect.num ? ss.SampleAspect : AVRational{0, 1});
        const AVRational fr = ss.FrameRate.num > 0 ? ss.FrameRate : AVRational{25, 1};
        if (!os.Enc) {
            os.SourceRate = ss.FrameRate;
            os.SourceTimeBase = ss.TimeBase;
            // As the command decides: AVI and variable-rate muxers keep the times, the others
            // keep a constant rate (strictly so when the input holds this one stream).
            if (!std::strcmp(of_->name, "avi"))
                os.Vsync = TVsync::VFR;
            else if (of_->flags & AVFMT_VARIABLE_FPS)
                os.Vsync = (of_->flags & AVFMT_NOTIMESTAMPS) ? TVsync::Passthrough : TVsync::VFR;
            else
                os.Vsync = inputStreamCount_ == 1 ? TVsync::VSCFR : TVsync::CFR;
        }
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=%d/%d:frame_rate=%d/%d",
                      f->width, f->height, f->format, sar.num, sar.den ? sar.den : 1, fr.num, fr.den);
        Check(avfilter_graph_create_filter(&os.Src, avfilter_get_by_name("buffer"), "in", args, nullptr, g), "Video source");
        Check(avfilter_graph_create_filter(&os.Sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, g),
              "Video sink");
        if (skip)
            chain.push_back("trim=start=0");
        chain.push_back(out_.VideoFilter);
        if (os.Enc) {
            // A later input of a join: the encoder's picture is fixed.
            chain.push_back("scale=" + std::to_string(os.Enc->width) + ":" + std::to_string(os.Enc->height));
            chain.push_back(std::string("format=") + av_get_pix_fmt_name(os.Enc->pix_fmt));
        } else {
            if (out_.Width > 0 && out_.Height > 0)
                chain.push_back("scale=" + std::to_string(out_.Width) + ":" + std::to_string(out_.Height));
            if (!out_.PixelFormat.empty())
                chain.push_back("format=" + out_.PixelFormat);
            else if (os.Codec->pix_fmts) {
                std::vector<std::string> fmts;
                for (const AVPixelFormat* p = os.Codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
                    fmts.push_back(av_get_pix_fmt_name(*p));
                chain.push_back("format=" + Join(fmts, "|"));
            }
        }
        if (out_.Duration)
            chain.push_back("trim=duration=" + std::to_string(*out_.Duration) + "us");
        os.InW = f->width;
        os.InH = f->height;
        os.InFormat = f->format;
    } else {
        char layout[128] = {};
        AVChannelLayout in{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels == 0)
            av_channel_layout_default(&in, std::max(1, f->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&in, &f->ch_layout);
        av_channel_layout_describe(&in, layout, sizeof layout);
        std::snprintf(args, sizeof args, "time_base=1/1000000:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                      f->sample_rate, av_get_sample_fmt_name(static_cast<AVSampleFormat>(f->format)), layout);
        av_channel_layout_uninit(&in);
        Check(avfilter_graph_create_filter(&os.Src, avfilter_get_by_name("abuffer"), "in", args, nullptr, g), "Audio source");
        Check(avfilter_graph_create_filter(&os.Sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, g),
              "Audio sink");
        if (skip)
            chain.push_back("atrim=start=0");
        if (out_.Volume != 256)
            chain.push_back("volume=" + std::to_string(out_.Volume / 256.0));
        if (out_.AudioSync > 0)
            chain.push_back("aresample=async=" + std::to_string(out_.AudioSync));
        std::vector<std::string> constraints;
        if (os.Enc) {
            char encLayout[128] = {};
            av_channel_layout_describe(&os.Enc->ch_layout, encLayout, sizeof encLayout);
            constraints.push_back(std::string("sample_fmts=") + av_get_sample_fmt_name(os.Enc->sample_fmt));
            constraints.push_back("sample_rates=" + std::to_string(os.Enc->sample_rate));
            constraints.push_back(std::string("channel_layouts=") + encLayout);
        } else {
            if (!out_.SampleFormat.empty())
                constraints.push_back("sample_fmts=" + out_.SampleFormat);
            else if (os.Codec->sample_fmts) {
                std::vector<std::string> fmts;
                for (const AVSampleFormat* p = os.Codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
                    fmts.push_back(av_get_sample_fmt_name(*p));
                constraints.push_back("sample_fmts=" + Join(fmts, "|"));
            }
            if (out_.SampleRate > 0)
                constraints.push_back("sample_rates=" + std::to_string(out_.SampleRate));
            else if (os.Codec->supported_samplerates) {
                std::vector<std::string> rates;
                for (const int* r = os.Codec->supported_samplerates; *r; ++r)
                    rates.push_back(std::to_string(*r));
                constraints.push_back("sample_rates=" + Join(rates, "|"));
            }
            if (out_.Channels > 0) {
                AVChannelLayout want{};
                av_channel_layout_default(&want, out_.Channels);
                char w[128] = {};
                av_channel_layout_describe(&want, w, sizeof w);
                constraints.push_back(std::string("channel_layouts=") + w);
            } else if (os.Codec->ch_layouts) {
                std::vector<std::string> layouts;
                for (const AVChannelLayout* l = os.Codec->ch_layouts; l->nb_channels; ++l) {
                    char w[128] = {};
                    av_channel_layout_describe(l, w, sizeof w);
                    layouts.push_back(w);
                }
                constraints.push_back("channel_layouts=" + Join(layouts, "|"));
            }
        }
        if (!constraints.empty())
            chain.push_back("aformat=" + Join(constraints, ":"));
        if (out_.Duration)
            chain.push_back("atrim=duration=" + std::to_string(*out_.Duration) + "us");
        os.InRate = f->sample_rate;
        os.InFormat = f->format;
        av_channel_layout_uninit(&os.InLayout);
        av_channel_layout_copy(&os.InLayout, &f->ch_layout);
    }
    std::string desc = Join(chain, ",");
    if (desc.empty())
        desc = video ? "null" : "anull";
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = os.Src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = os.Sink;
    const int r = avfilter_graph_parse_ptr(g, desc.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    Check(r, "Filter chain \"" + desc + "\"");
    Check(avfilter_graph_config(g, nullptr), "Filter chain \"" + desc + "\"");
    if (os.Enc && os.Type == AVMEDIA_TYPE_AUDIO && !(os.Codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
        os.Enc->frame_size > 0)
        av_buffersink_set_frame_size(os.Sink, os.Enc->frame_size);
    TFFLogger::Instance().Log(TLogLevel::llDebug, "Task " + std::to_string(task_.Index) + (video ? " video" : " audio") +
                                                      " filters: " + desc);
}

void TJob::OpenEncoder(TOutStream& os) {
    if (headerWritten_) {
        // Too late to add a stream to the file.
        os.Dropped = true;
        return;
    }
    os.Enc.reset(avcodec_alloc_context3(os.Codec));
    AVCodecContext* enc = os.Enc.get();
    AVFilterContext* sink = os.Sink;
    if (os.Type == AVMEDIA_TYPE_VIDEO) {
        enc->width = av_buffersink_get_w(sink);
        enc->height = av_buffersink_get_h(sink);
        enc->pix_fmt = static_cast<AVPixelFormat>(av_buffersink_get_format(sink));
        enc->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(sink);
        if (!out_.Aspect.empty()) {
            AVRational dar{};
            if (av_parse_ratio(&dar, out_.Aspect.c_str(), 255, 0, nullptr) < 0 || dar.num <= 0 || dar.den <= 0)
                Fail("Invalid aspect ratio: " + out_.Aspect);
            enc->sample_aspect_ratio = av_mul_q(dar, AVRational{enc->height, enc->width});
        }
        // Frame rate: -r, else the source's, else what the filters say, else 25; then the
        // nearest one the encoder supports.
        AVRational rate{0, 1};
        if (!out_.FrameRate.empty())
            av_parse_video_rate(&rate, out_.FrameRate.c_str());
        if (rate.num <= 0)
            rate = os.SourceRate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = av_buffersink_get_frame_rate(sink);
        if (rate.num <= 0 || rate.den <= 0)
            rate = {25, 1};
        if (os.Codec->supported_framerates)
            rate = os.Codec->supported_framerates[av_find_nearest_q_idx(rate, os.Codec->supported_framerates)];
        if (os.Codec->id == AV_CODEC_ID_MPEG4)
            av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
        enc->framerate = rate;
        enc->time_base = av_inv_q(rate);
        os.OutRate = rate;
    } else {
        enc->sample_fmt = static_cast<AVSampleFormat>(av_buffersink_get_format(sink));
        enc->sample_rate = av_buffersink_get_sample_rate(sink);
        Check(av_buffersink_get_ch_layout(sink, &enc->ch_layout), "Audio layout");
        enc->time_base = AVRational{1, enc->sample_rate};
    }
    if (of_->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    enc->thread_count = 0;
    AVDictionary* opts = nullptr;
    const char kind = os.Type == AVMEDIA_TYPE_VIDEO ? 'v' : 'a';
    for (const TNamedOption& o : out_.Options)
        if ((o.Target == kind || o.Target == 0) && EncoderTakes(os.Codec, o.Name))
            av_dict_set(&opts, o.Name.c_str(), o.Value.c_str(), 0);
    const int r = avcodec_open2(enc, os.Codec, &opts);
    av_dict_free(&opts);
    Check(r, std::string("Cannot open encoder ") + os.Codec->name);
    if (os.Type == AVMEDIA_TYPE_AUDIO && !(os.Codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
        enc->frame_size > 0)
        av_buffersink_set_frame_size(sink, enc->frame_size);
    MaybeWriteHeader(false);
}

void TJob::AddStream(TOutStream& os) {
    AVCodecContext* enc = os.Enc.get();
    os.St = avformat_new_stream(oc_.get(), nullptr);
    if (!os.St)
        Fail("Cannot add a stream to the output");
    Check(avcodec_parameters_from_context(os.St->codecpar, enc), "Stream parameters");
    os.St->time_base = enc->time_base;
    if (os.Type != AVMEDIA_TYPE_VIDEO)
        return;
    os.St->sample_aspect_ratio = enc->sample_aspect_ratio;
    os.St->avg_frame_rate = enc->framerate;
    if (!out_.VideoTag.empty()) {
        const std::string& t = out_.VideoTag;
        char* end = nullptr;
        const unsigned long n = std::strtoul(t.c_str(), &end, 0);
        os.St->codecpar->codec_tag =
            (end && *end == 0) ? static_cast<uint32_t>(n)
                               : MKTAG(t.size() > 0 ? t[0] : ' ', t.size() > 1 ? t[1] : ' ', t.size() > 2 ? t[2] : ' ',
                                       t.size() > 3 ? t[3] : ' ');
    }
}

void TJob::MaybeWriteHeader(bool force) {
    if (headerWritten_)
        return;
    size_t pending = 0;
    for (const auto& os : os_)
        pending += os->Pending.size();
    const bool allOpen = std::all_of(os_.begin(), os_.end(), [](const auto& o) { return o->Enc || o->Dropped; });
    if (!allOpen && !force && pending < kMaxPendingPackets)
        return;
    // Streams that never produced anything are left out; the rest keep their order.
    for (auto& os : os_) {
        if (!os->Enc)
            os->Dropped = true;
        else
            AddStream(*os);
    }
    if (oc_->nb_streams == 0)
        Fail("Nothing was decoded from the input");
    AVDictionary* opts = nullptr;
    for (const TNamedOption& o : out_.Options)
        if ((o.Target == 'f' || o.Target == 0) && MuxerTakes(of_, o.Name))
            av_dict_set(&opts, o.Name.c_str(), o.Value.c_str(), 0);
    if (out_.MuxPreload > 0)
        av_dict_set_int(&opts, "preload", static_cast<int64_t>(out_.MuxPreload * AV_TIME_BASE), 0);
    const int r = avformat_write_header(oc_.get(), &opts);
    av_dict_free(&opts);
    Check(r, "Cannot write the header of " + task_.Output.FileName);
    headerWritten_ = true;
    for (auto& os : os_) {
        std::vector<PacketPtr> held = std::move(os->Pending);
        for (PacketPtr& p : held) {
            p->stream_index = os->St->index;
            av_packet_rescale_ts(p.get(), os->Enc->time_base, os->St->time_base);
            Check(av_interleaved_write_frame(oc_.get(), p.get()), "Writing ", task_.Output.FileName);
        }
    }
}

void TJob::Drain(TOutStream& os) {
    FramePtr f = MakeFrame();
    for (;;) {
        const int r = av_buffersink_get_frame(os.Sink, f.get());
        if (r == AVERROR(EAGAIN))
            return;
        if (r == AVERROR_EOF) {
            os.Finished = true;
            return;
        }
        Check(r, "Filter output");
        if (!os.Enc)
            OpenEncoder(os);
        if (os.Dropped) {
            av_frame_unref(f.get());
            continue;
        }
        if (os.Type == AVMEDIA_TYPE_VIDEO) {
            SyncVideo(os, f.get());
            av_frame_unref(f.get());
            continue;
        }
        f->pts = av_rescale_q(f->pts, av_buffersink_get_time_base(os.Sink), os.Enc->time_base);
        if (task_.Output.AudioOutputHook && eng_.OnOutputAudioHook) {
            const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format));
            const int size = f->nb_samples * f->ch_layout.nb_channels * bytes;
            std::lock_guard lock(eng_.AudioHookLock);
            eng_.OnOutputAudioHook(eng_, task_.Index, av_rescale_q(f->pts, os.Enc->time_base, kMicro), f.get(), size,
                                   f->sample_rate, f->ch_layout.nb_channels, f->format);
        }
        Encode(os, f.get());
        av_frame_unref(f.get());
    }
}

// Constant or variable frame rate output the way the ffmpeg command does it: each filtered
// picture is dropped, sent once or repeated so that the output keeps its rate and stays in step.
void TJob::SyncVideo(TOutStream& os, AVFrame* f) {
    AVCodecContext* enc = os.Enc.get();
    const AVRational sinkTb = av_buffersink_get_time_base(os.Sink);
    // The picture's time in encoder units, with the fraction kept.
    AVRational fine = enc->time_base;
    const int extra = av_clip(29 - av_log2(fine.den), 0, 16);
    fine.den <<= extra;
    double syncIpts = static_cast<double>(av_rescale_q(f->pts, sinkTb, fine)) / (1 << extra);
    syncIpts += (syncIpts > 0 ? 1.0 : syncIpts < 0 ? -1.0 : 0.0) / (1 << 17);
    // How long the picture lasts, in encoder units.
    double duration = 0;
    const AVRational sinkRate = av_buffersink_get_frame_rate(os.Sink);
    if (sinkRate.num > 0 && sinkRate.den > 0)
        duration = 1 / (av_q2d(sinkRate) * av_q2d(enc->time_base));
    duration = std::min(duration, 1 / (av_q2d(os.OutRate) * av_q2d(enc->time_base)));
    if (out_.VideoFilter.empty() && f->pkt_duration > 0) {
        const long d = lrint(f->pkt_duration * av_q2d(os.SourceTimeBase) / av_q2d(enc->time_base));
        if (d > 0)
            duration = d;
    }
    double delta0 = syncIpts - os.SyncOpts;
    double delta = delta0 + duration;
    int64_t nbFrames = 1, nb0Frames = 0;
    if (delta0 < 0 && delta > 0 && os.Vsync != TVsync::Passthrough) {
        syncIpts = static_cast<double>(os.SyncOpts);
        duration += delta0;
        delta0 = 0;
    }
    switch (os.Vsync) {
    case TVsync::VSCFR:
        if (os.Frames == 0 && delta0 >= 0.5) {
            delta = duration;
            delta0 = 0;
            os.SyncOpts = llrint(syncIpts);
        }
        [[fallthrough]];
    case TVsync::CFR:
        if (delta < -1.1)
            nbFrames = 0;
        else if (delta > 1.1) {
            nbFrames = llrint(delta);
            if (delta0 > 1.1)
                nb0Frames = llrint(delta0 - 0.6);
        }
        break;
    case TVsync::VFR:
        if (delta <= -0.6)
            nbFrames = 0;
        else if (delta > 0.6)
            os.SyncOpts = llrint(syncIpts);
        break;
    case TVsync::Passthrough:
        os.SyncOpts = llrint(syncIpts);
        break;
    }
    nb0Frames = std::min(nb0Frames, nbFrames);
    for (int64_t i = 0; i < nbFrames; ++i) {
        AVFrame* pic = (i < nb0Frames && os.LastFrame && os.LastFrame->buf[0]) ? os.LastFrame.get() : f;
        pic->pts = os.SyncOpts;
        pic->pict_type = AV_PICTURE_TYPE_NONE;
        PreviewStep(os, pic);
        Encode(os, pic);
        ++os.SyncOpts;
    }
    if (!os.LastFrame)
        os.LastFrame = MakeFrame();
    av_frame_unref(os.LastFrame.get());
    av_frame_ref(os.LastFrame.get(), f);
}

void TJob::Encode(TOutStream& os, AVFrame* f) {
    int r = avcodec_send_frame(os.Enc.get(), f);
    if (r == AVERROR_EOF)
        return;
    Check(r, "Encoding with ", os.Codec->name);
    if (f && os.Type == AVMEDIA_TYPE_VIDEO)
        ++os.Frames;
    for (;;) {
        PacketPtr pkt = MakePacket();
        r = avcodec_receive_packet(os.Enc.get(), pkt.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        Check(r, "Encoding with ", os.Codec->name);
        Write(os, std::move(pkt));
    }
}

void TJob::Write(TOutStream& os, PacketPtr pkt) {
    if (os.Type == AVMEDIA_TYPE_VIDEO) {
        size_t size = 0;
        if (const uint8_t* q = av_packet_get_side_data(pkt.get(), AV_PKT_DATA_QUALITY_STATS, &size); q && size >= 4)
            quality_ = static_cast<float>(AV_RL32(q)) / FF_QP2LAMBDA;
    }
    if (pkt->pts != AV_NOPTS_VALUE)
        writtenUs_ = std::max(writtenUs_, av_rescale_q(pkt->pts + pkt->duration, os.Enc->time_base, kMicro));
    if (!headerWritten_) {
        os.Pending.push_back(std::move(pkt));
        MaybeWriteHeader(false);
        return;
    }
    pkt->stream_index = os.St->index;
    av_packet_rescale_ts(pkt.get(), os.Enc->time_base, os.St->time_base);
    Check(av_interleaved_write_frame(oc_.get(), pkt.get()), "Writing ", task_.Output.FileName);
}

void TJob::Finish(bool stopped) {
    if (stopped && !headerWritten_ && std::none_of(os_.begin(), os_.end(), [](const auto& o) { return o->Enc != nullptr; })) {
        // Stopped before anything was decoded: there is nothing to finish, which is no error,
        // and the empty file this task made goes.
        oc_.reset();
        if (fileCreated_)
            std::remove(task_.Output.FileName.c_str());
        return;
    }
    // Flush the graphs and the encoders, also after a stop: the file stays well-formed.
    for (auto& os : os_) {
        if (!os->Graph || os->Dropped)
            continue;
        if (!os->Finished && !stopped) {
            // The end time lets the rate filter keep the last picture for its full duration.
            Check(av_buffersrc_close(os->Src, os->NextPtsUs, AV_BUFFERSRC_FLAG_PUSH), "Filter");
            Drain(*os);
        }
    }
    if (!headerWritten_)
        MaybeWriteHeader(true);
    for (auto& os : os_)
        if (os->Enc && !os->Dropped)
            Encode(*os, nullptr);
    trailerTried_ = true;
    Check(av_write_trailer(oc_.get()), "Finishing " + task_.Output.FileName);
    Progress(true);
    oc_.reset(); // closes the file
}

void TJob::VideoHook(TOutStream& os, FramePtr& frame) {
    AVFrame* src = frame.get();
    FramePtr bgra = MakeFrame();
    bgra->format = AV_PIX_FMT_BGRA;
    bgra->width = src->width;
    bgra->height = src->height;
    Check(av_frame_get_buffer(bgra.get(), 32), "Hook picture");
    os.HookSws.reset(sws_getCachedContext(os.HookSws.release(), src->width, src->height,
                                          static_cast<AVPixelFormat>(src->format), src->width, src->height,
                                          AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!os.HookSws)
        Fail("Cannot convert the picture for the video hook");
    sws_scale(os.HookSws.get(), src->data, src->linesize, 0, src->height, bgra->data, bgra->linesize);
    av_frame_copy_props(bgra.get(), src);
    THookInfo info;
    info.TaskIndex = task_.Index;
    info.Bitmap.Width = bgra->width;
    info.Bitmap.Height = bgra->height;
    info.Bitmap.Stride = bgra->linesize[0];
    info.Bitmap.Bits = bgra->data[0];
    info.FrameNumber = os.Frames;
    info.PTS = src->pts; // microseconds on the output timeline
    {
        std::lock_guard lock(eng_.VideoHookLock);
        eng_.OnVideoInputHook(eng_, info);
    }
    if (info.StopHook)
        os.HookStopped = true;
    frame = std::move(bgra); // the hook's picture is what gets converted
}

void TJob::PreviewStep(TOutStream& os, const AVFrame* f) {
    if (!task_.Preview || !eng_.PreviewSink || !os.PreviewOn)
        return;
    const int64_t now = NowMicro();
    if (os.LastPreview != 0 && now - os.LastPreview <= static_cast<int64_t>(task_.PreviewInterval))
        return;
    os.LastPreview = now;
    TBitmap bmp = TBitmap::Make(f->width, f->height);
    os.PreviewSws.reset(sws_getCachedContext(os.PreviewSws.release(), f->width, f->height,
                                             static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                             AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    if (!os.PreviewSws) {
        TFFLogger::Instance().Log(TLogLevel::llError, "Preview: cannot convert the picture");
        os.PreviewOn = false;
        return;
    }
    uint8_t* dst[4] = {bmp.Bits, nullptr, nullptr, nullptr};
    int stride[4] = {bmp.Stride, 0, 0, 0};
    sws_scale(os.PreviewSws.get(), f->data, f->linesize, 0, f->height, dst, stride);
    std::lock_guard lock(TFFEncoder::PreviewLock());
    if (!eng_.PreviewSink(eng_, task_.Index, bmp, os.Frames, av_rescale_q(f->pts, os.Enc->time_base, kMicro)))
        os.PreviewOn = false;
}

void TJob::Progress(bool force) {
    const int64_t now = NowMicro();
    if (!force && now - lastProgress_ < static_cast<int64_t>(eng_.ProgressInterval) * 1000)
        return;
    lastProgress_ = now;
    TProgressInfo p;
    p.TaskIndex = task_.Index;
    p.FileIndex = inputIndex_;
    for (const auto& os : os_)
        if (os->Type == AVMEDIA_TYPE_VIDEO && os->Ordinal == 0)
            p.FrameNumber = os->Frames;
    const double seconds = std::max<int64_t>(1, now - startedAt_ - pausedUs_) / 1e6;
    p.FPS = static_cast<int32_t>(p.FrameNumber / seconds + 0.5);
    p.CurrentSize = oc_ && oc_->pb ? avio_tell(oc_->pb) : 0;
    p.CurrentDuration = writtenUs_;
    p.TotalDuration = totalUs_;
    p.Quality = quality_;
    p.BitRate = writtenUs_ > 0 ? static_cast<float>(p.CurrentSize * 8.0 / (writtenUs_ / 1e6) / 1000.0) : 0.f;
    TFFEncoder* eng = &eng_;
    eng_.Post([eng, p] {
        if (eng->OnProgress)
            eng->OnProgress(*eng, p);
    });
}

void TJob::LogConfiguration() {
    std::string text = "Task " + std::to_string(task_.Index) + " starts:";
    for (size_t i = 0; i < task_.Inputs.size(); ++i)
        text += "\n  input " + std::to_string(i) + ": " + task_.Inputs[i].FileName + "  options:" + task_.Inputs[i].Options;
    text += "\n  output: " + task_.Output.FileName + "  options:" + task_.Output.Options;
    text += std::string("\n  muxer: ") + of_->name;
    for (const auto& os : os_)
        text += std::string("\n  ") + (os->Type == AVMEDIA_TYPE_VIDEO ? "video" : "audio") + " encoder: " +
                os->Codec->name + " from stream " + std::to_string(os->Source);
    if (task_.Output.Join)
        text += "\n  the inputs are joined";
    TFFLogger::Instance().Log(TLogLevel::llInfo, text);
}

} // namespace

TTranscodeResult RunTask(TFFEncoder& engine, TTaskObject& task) { return TJob(engine, task).Run(); }

std::string ValidateOutput(const std::string& fileName, const TOutputSettings& s) {
    const AVOutputFormat* of = FindMuxer(s.Format, fileName);
    if (!of)
        return s.Format.empty() ? "Cannot find an output format for " + fileName : "Unknown output format: " + s.Format;
    const AVCodec* venc = nullptr;
    const AVCodec* aenc = nullptr;
    if (!s.VideoDisabled && (of->video_codec != AV_CODEC_ID_NONE || !s.VideoCodec.empty())) {
        venc = FindEncoder(s.VideoCodec, of, fileName, AVMEDIA_TYPE_VIDEO);
        if (!venc || venc->type != AVMEDIA_TYPE_VIDEO)
            return "Unknown encoder: " + (s.VideoCodec.empty() ? std::string("(default video)") : s.VideoCodec);
    }
    if (!s.AudioDisabled && (of->audio_codec != AV_CODEC_ID_NONE || !s.AudioCodec.empty())) {
        aenc = FindEncoder(s.AudioCodec, of, fileName, AVMEDIA_TYPE_AUDIO);
        if (!aenc || aenc->type != AVMEDIA_TYPE_AUDIO)
            return "Unknown encoder: " + (s.AudioCodec.empty() ? std::string("(default audio)") : s.AudioCodec);
    }
    for (const TNamedOption& o : s.Options) {
        bool known = false;
        if (o.Target == 'f')
            known = MuxerTakes(of, o.Name);
        else if (o.Target == 'v')
            known = !venc || EncoderTakes(venc, o.Name);
        else if (o.Target == 'a')
            known = !aenc || EncoderTakes(aenc, o.Name);
        else
            known = EncoderTakes(venc, o.Name) || EncoderTakes(aenc, o.Name) || MuxerTakes(of, o.Name) ||
                    HasOption(avcodec_get_class(), o.Name, AV_OPT_FLAG_ENCODING_PARAM);
        if (!known)
            return "Unknown option -" + o.Name + (o.Target == 'v' ? ":v" : o.Target == 'a' ? ":a" : "");
    }
    if (!s.PixelFormat.empty() && av_get_pix_fmt(s.PixelFormat.c_str()) == AV_PIX_FMT_NONE)
        return "Unknown pixel format: " + s.PixelFormat;
    if (!s.SampleFormat.empty() && av_get_sample_fmt(s.SampleFormat.c_str()) == AV_SAMPLE_FMT_NONE)
        return "Unknown sample format: " + s.SampleFormat;
    if (!s.VideoFilter.empty()) {
        AVFilterGraph* g = avfilter_graph_alloc();
        AVFilterInOut* ins = nullptr;
        AVFilterInOut* outs = nullptr;
        const int r = avfilter_graph_parse2(g, s.VideoFilter.c_str(), &ins, &outs);
        avfilter_inout_free(&ins);
        avfilter_inout_free(&outs);
        avfilter_graph_free(&g);
        if (r < 0)
            return "Invalid video filter \"" + s.VideoFilter + "\": " + AvError(r);
    }
    return {};
}

} // namespace clivora::engine
