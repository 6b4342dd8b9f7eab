#include "engine/Transcoder.h"

#include "engine/Encoder.h"
#include "engine/FilterChain.h"
#include "engine/FrameRateSync.h"
#include "engine/Logger.h"
#include "engine/MediaSource.h"
#include "engine/OutputMuxer.h"
#include "engine/PictureRegion.h"
#include "engine/SubtitleDrawer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/audio_fifo.h>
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

std::string LayoutText(const AVChannelLayout& layout) { return TChannelLayout(layout).Describe(); }

std::string RateText(AVRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

// hh:mm:ss.zzz of a time in µs, as the -ss option is written.
std::string ClockText(int64_t us) {
    const int64_t ms = us / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

// The stream the ffmpeg command picks by itself: the largest picture, the most channels.
int BestStream(const std::vector<TSourceStream>& streams, AVMediaType type) {
    int pick = -1;
    int64_t score = -1;
    for (size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].Type != type || !streams[i].Params) continue;
        const AVCodecParameters* p = streams[i].Params;
        const int64_t s =
            type == AVMEDIA_TYPE_VIDEO ? int64_t(p->width) * p->height : p->ch_layout.nb_channels;
        if (s > score) {
            score = s;
            pick = static_cast<int>(i);
        }
    }
    return pick;
}

struct AudioFifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;

// An encoder that takes a frame shorter than its frame size only as its very last one.
bool NeedsWholeFrames(const AVCodec* codec) {
    return !(codec->capabilities & (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME));
}

// ---------------------------------------------------------------------------------------------

struct TOutStream {
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    int Ordinal = 0; // n-th output stream of its type
    int Source = -1; // stream index in the current input
    int Slot = -1;   // place in the output file
    const AVCodec* Codec = nullptr;
    CodecContextPtr Enc;
    TFilterChain Chain;
    FramePtr Filtered; // reused for what the chain gives out
    // What the current chain was built for.
    int InW = 0, InH = 0, InFormat = -1, InRate = 0;
    TChannelLayout InLayout;
    AVRational InTimeBase{1, 1000000};
    bool Finished = false; // the chain reached its end (duration reached)
    bool Dropped = false;  // never opened before the header: left out of the file
    int64_t NextPtsUs = 0;
    int64_t RescaleLast = AV_NOPTS_VALUE; // sample-exact audio times (av_rescale_delta's memory)
    // Frame-rate keeping.
    TFrameRateSync Sync;
    AVRational SourceRate{0, 1};
    AVRational SourceTimeBase{1, 1000000};
    AVRational OutRate{25, 1};
    FramePtr LastFrame;
    int64_t FirstPts = AV_NOPTS_VALUE; // of the first picture sent, in encoder units
    // Hooks and preview.
    TPictureRegion HookRegions[THookRows::kMax]; // the parts handed to the hook, reused from picture to picture
    SwsPtr PreviewSws;
    bool HookStopped = false;
    bool PreviewOn = true;
    int64_t LastPreview = 0;
    int Frames = 0;
    // Joins only.
    int MemberFrames = 0;       // pictures of the current input that reached the encoder
    int FitW = 0, FitH = 0;     // the frame every input's picture is fitted into
    AVRational FitAspect{0, 1}; // and the shape it is shown in
    FramePtr Black;             // the picture of an input that has none
    AudioFifoPtr Fifo;          // sound on its way to whole encoder frames
    int64_t SoundQueued = 0;    // samples put on the output timeline so far (the fifo's end)
    int64_t SoundSent = 0;      // samples given to the encoder
    FramePtr HeldSound;         // the input's latest sound frame, fed when the next one comes
};

class TJob {
public:
    TJob(TFFEncoder& engine, TTaskObject& task) : eng_(engine), task_(task) {}
    TTranscodeResult Run();

private:
    void SelectStreams(TMediaSource& src, bool first);
    // take: this output is the frame's last user, so its reference may be taken over.
    void Feed(TOutStream& os, AVFrame* frame, const TSourceStream& ss, bool take = false);
    void BuildChain(TOutStream& os, const AVFrame* f, AVRational timeBase, const TSourceStream& ss);
    void OpenEncoder(TOutStream& os);
    AVRational OutputRate(const TOutStream& os, AVRational chainRate) const;
    void Drain(TOutStream& os, bool rebuilding = false);
    void Encode(TOutStream& os, AVFrame* f);
    void SyncVideo(TOutStream& os, AVFrame* f);
    void SendPicture(TOutStream& os, AVFrame* f, double time, double duration);
    void EncodeSound(TOutStream& os, AVFrame* f);
    // Joins: every input in its own place on one timeline.
    bool LaterInputHas(AVMediaType type) const;
    void OpenWithoutSource(TOutStream& os);
    void HoldSound(TOutStream& os, AVFrame* frame, const TSourceStream& ss);
    void EndInput(const std::vector<TSourceStream>& streams);
    void FillTo(TOutStream& os, int64_t untilUs);
    AVFrame* BlackPicture(TOutStream& os);
    void QueueSound(TOutStream& os, AVFrame* f);
    void WriteSilence(TOutStream& os, int64_t samples);
    void SendSound(TOutStream& os, bool flush);
    void ChooseFrame(TOutStream& os, const TFilterInput& input, const std::string& before);
    std::string FitFilter(const TOutStream& os) const;
    void Write(TOutStream& os, PacketPtr pkt);
    void TryHeader(bool force);
    void Finish(bool stopped);
    void VideoHook(TOutStream& os, FramePtr& frame);
    // Band number band (each keeps its own converters, so bands of different heights never
    // rebuild them picture after picture).
    void HookPart(TOutStream& os, int part, AVFrame* f, const THookRows::TBand& p);
    void PreviewStep(TOutStream& os, const AVFrame* f);
    void Progress(bool force);
    std::vector<std::pair<std::string, std::string>> MuxerOptions() const;
    uint32_t VideoTag() const;
    void LogConfiguration();
    // Stream copy: the input's packets go to the output as they are. True when stopped.
    bool CopyStreams();

    TFFEncoder& eng_;
    TTaskObject& task_;
    TOutputSettings out_;
    std::vector<TInputSettings> in_;
    std::unique_ptr<TOutputMuxer> mux_;
    const AVOutputFormat* of_ = nullptr;
    std::vector<std::unique_ptr<TOutStream>> os_;
    int inputIndex_ = 0;
    int64_t offsetUs_ = 0; // where the current input starts on the output timeline
    // The input's burnt-in subtitles, drawn on each picture as it leaves the chain (not in a
    // join: the engine joins files, which bring none).
    TSubtitleDrawer subtitles_;
    int64_t inputStartUs_ = 0;
    int64_t inputSkipUs_ = 0; // -ss of the current input
    int64_t inputEndUs_ = 0;  // latest end seen in the current input (output timeline)
    bool reachedStart_ = false; // something of the current input lasts past its -ss
    int64_t totalUs_ = 0;
    int64_t startedAt_ = 0;
    int64_t lastProgress_ = 0;
    int64_t pausedUs_ = 0;
    int64_t writtenUs_ = 0;
    int inputStreamCount_ = 0;
    float quality_ = 0; // the video encoder's last quantiser
    bool configurationLogged_ = false;
    bool join_ = false;           // several inputs, one after another
    std::string lastDecodeError_; // why the inputs' rejected packets were rejected
};

TTranscodeResult TJob::Run() {
    TTranscodeResult result;
    TFFLogger::Instance().Install();
    TFFLogger::ClearThreadError();
    try {
        if (task_.Inputs.empty())
            ThrowEngineError(TEngineError::State, "The task has no input");
        for (const TInputOptions& in : task_.Inputs) {
            TInputSettings s;
            if (std::string err = ParseInputOptions(in.Options, s); !err.empty())
                ThrowEngineError(TEngineError::Option, err);
            in_.push_back(std::move(s));
        }
        if (std::string err = ParseOutputOptions(task_.Output.Options, out_); !err.empty())
            ThrowEngineError(TEngineError::Option, err);
        mux_ = std::make_unique<TOutputMuxer>(task_.Output.FileName, out_.Format, task_.Output.ReplaceExisting);
        of_ = mux_->Format();
        mux_->SetHeaderOptions(MuxerOptions());
        mux_->Open();
        startedAt_ = NowMicro();
        const size_t inputs = task_.Output.Join ? task_.Inputs.size() : 1;
        join_ = inputs > 1;
        // The whole length, for progress: the inputs, less their starts, cut to -t.
        // (The lengths were read when the inputs were added.)
        for (size_t i = 0; i < inputs && i < task_.InputDurations.size(); ++i) {
            const int64_t d = std::max<int64_t>(0, task_.InputDurations[i]);
            totalUs_ += std::max<int64_t>(0, d - in_[i].StartTime.value_or(0));
        }
        if (out_.Duration)
            totalUs_ = totalUs_ > 0 ? std::min(totalUs_, *out_.Duration) : *out_.Duration;

        const bool copying = out_.VideoCodec == "copy" || out_.AudioCodec == "copy";
        bool stopped = copying && CopyStreams();
        for (size_t i = 0; i < inputs && !stopped && !copying; ++i) {
            inputIndex_ = static_cast<int>(i);
            const std::string& name = task_.Inputs[i].FileName;
            std::unique_ptr<TMediaSource> src = OpenSource(name, in_[i]);
            inputStreamCount_ = static_cast<int>(src->Streams().size());
            SelectStreams(*src, i == 0);
            inputStartUs_ = src->StartTime();
            inputSkipUs_ = in_[i].StartTime.value_or(0);
            subtitles_ = join_ ? TSubtitleDrawer() : TSubtitleDrawer(src->Subtitles());
            inputEndUs_ = offsetUs_;
            reachedStart_ = false;
            if (join_)
                for (auto& os : os_)
                    if (os->Source < 0 && !os->Enc && !os->Dropped) OpenWithoutSource(*os);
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
                CheckFFmpeg(r, TEngineError::Decode, "Decoding ", name);
                const TSourceStream& ss = src->Streams()[sf.Stream];
                // The last output fed from the frame takes it over: a picture that only the
                // chain holds is drawn on and filtered in place rather than copied first.
                auto fed = [&](const auto& os) { return os->Source == sf.Stream && !os->Finished && !os->Dropped; };
                size_t last = os_.size();
                for (size_t i = 0; i < os_.size(); ++i)
                    if (fed(os_[i])) last = i;
                for (size_t i = 0; i < os_.size(); ++i) {
                    auto& os = os_[i];
                    if (fed(os)) {
                        if (join_ && os->Type == AVMEDIA_TYPE_AUDIO)
                            HoldSound(*os, sf.Frame.get(), ss);
                        else
                            Feed(*os, sf.Frame.get(), ss, i == last);
                    }
                }
                if (join_) // what this input lacks keeps pace with what it has
                    for (auto& os : os_)
                        if (os->Source < 0) FillTo(*os, inputEndUs_);
                if (std::all_of(os_.begin(), os_.end(), [](const auto& o) { return o->Finished || o->Dropped; }))
                    break; // every stream has reached its duration
                Progress(false);
            }
            if (src->DecodeErrors() > 0) {
                lastDecodeError_ = src->LastDecodeError();
                TFFLogger::Instance().Log(TLogLevel::llWarning,
                                          "Task " + std::to_string(task_.Index) + ": " +
                                              std::to_string(src->DecodeErrors()) + " packets of " + name +
                                              " could not be decoded and were skipped (" + lastDecodeError_ + ")");
            }
            // A start at or after the input's end leaves nothing to convert: an output with no
            // picture and no sound would be a failure that looks finished.
            if (!join_ && !stopped && inputSkipUs_ > 0 && !reachedStart_)
                ThrowEngineError(TEngineError::Decode, name + " ends before the start time " +
                                                           ClockText(inputSkipUs_) + ": nothing to convert");
            if (join_ && !stopped) EndInput(src->Streams());
            offsetUs_ = std::max(offsetUs_, inputEndUs_);
            if (join_ && out_.Duration && offsetUs_ >= *out_.Duration) break;
        }
        if (!copying) {
            Finish(stopped);
        } else if (stopped) {
            mux_->Abandon();
        } else {
            mux_->WriteHeaderIfReady(true);
            mux_->Finish();
            Progress(true);
        }
        result.Finished = !stopped;
        if (stopped)
            result.Code = TEngineError::Stopped;
        else
            result.OutputFileName = mux_->FileName();
    } catch (const std::exception& e) {
        const auto* typed = dynamic_cast<const TEngineException*>(&e);
        result.Code = typed ? typed->Code() : TEngineError::Internal;
        result.Error = e.what();
        if (!configurationLogged_ && of_)
            LogConfiguration(); // what was known, to go with the error
        TFFLogger::Instance().Log(TLogLevel::llError, "Task " + std::to_string(task_.Index) + " failed (" +
                                                          EngineErrorName(result.Code) + "): " + result.Error);
        // A failed task leaves no output that could pass for a finished one (and a full disk gets
        // its space back): the muxer removes the file it made.
        mux_.reset();
    }
    return result;
}

std::vector<std::pair<std::string, std::string>> TJob::MuxerOptions() const {
    std::vector<std::pair<std::string, std::string>> options;
    for (const TNamedOption& o : out_.Options)
        if ((o.Target == 'f' || o.Target == 0) && MuxerTakes(of_, o.Name))
            options.emplace_back(o.Name, o.Value);
    if (out_.MuxPreload > 0)
        options.emplace_back("preload", std::to_string(static_cast<int64_t>(out_.MuxPreload * AV_TIME_BASE)));
    return options;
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
    auto best = [&](AVMediaType type) { return BestStream(streams, type); };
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
                if (wantType(t)) {
                    if (const int s = best(t); s >= 0)
                        picked.emplace_back(t, s);
                    else if (join_ && LaterInputHas(t))
                        picked.emplace_back(t, -1); // a later input brings it; this one gets a stand-in
                }
        } else {
            for (const TStreamMap& m : out_.Maps) {
                if (m.File != 0)
                    ThrowEngineError(TEngineError::Option, "Invalid input file index in -map: " + std::to_string(m.File));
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
                ThrowEngineError(TEngineError::Option, "The -map options match no stream of " + src.Describe());
        }
        int ordinal[2] = {0, 0};
        for (auto [type, index] : picked) {
            auto os = std::make_unique<TOutStream>();
            os->Type = type;
            os->Ordinal = ordinal[type == AVMEDIA_TYPE_AUDIO]++;
            os->Source = index;
            os->Slot = mux_->AddSlot();
            os->Filtered = MakeFrame();
            const std::string& name = type == AVMEDIA_TYPE_VIDEO ? out_.VideoCodec : out_.AudioCodec;
            os->Codec = FindEncoder(name, of_, task_.Output.FileName, type);
            if (!os->Codec)
                ThrowEngineError(TEngineError::Option, name.empty() ? "No default encoder for this output format"
                                                                    : "Unknown encoder: " + name);
            os_.push_back(std::move(os));
        }
        if (os_.empty())
            ThrowEngineError(TEngineError::Option, "The output would hold no stream (" + src.Describe() + ")");
    } else {
        // A joined input feeds the same outputs: its n-th stream of each kind.
        for (auto& os : os_) {
            os->Source = os->Ordinal == 0 ? best(os->Type) : nth(os->Type, os->Ordinal);
            os->RescaleLast = AV_NOPTS_VALUE; // a new input, a new count
            os->MemberFrames = 0;
        }
    }
    for (auto& os : os_)
        if (os->Source >= 0)
            streams[os->Source].Used = true;
}

void TJob::Feed(TOutStream& os, AVFrame* frame, const TSourceStream& ss, bool take) {
    // One timeline for every input, from the output's start. Pictures count in microseconds;
    // sound counts in its own samples, sample-exactly as the ffmpeg command does: a millisecond
    // time base would make every frame's time jitter by up to half a millisecond, and a time
    // that jumps (a gap, a step back) is taken as it is.
    const int64_t shiftUs = inputStartUs_ + inputSkipUs_ - offsetUs_;
    AVRational tb = kMicro;
    if (os.Type == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0) {
        tb = AVRational{1, frame->sample_rate};
        if (os.Chain.Built() && av_cmp_q(tb, os.InTimeBase) != 0)
            os.RescaleLast = AV_NOPTS_VALUE; // the rate changed: counting starts again
        if (frame->pts == AV_NOPTS_VALUE)
            frame->pts = av_rescale_q(os.NextPtsUs, kMicro, tb);
        else
            frame->pts = av_rescale_delta(ss.TimeBase, frame->pts, tb, frame->nb_samples, &os.RescaleLast, tb) -
                         av_rescale_q(shiftUs, kMicro, tb);
        os.NextPtsUs = av_rescale_q(frame->pts + frame->nb_samples, tb, kMicro);
    } else {
        if (frame->pts == AV_NOPTS_VALUE)
            frame->pts = os.NextPtsUs;
        else
            frame->pts = ToMicro(frame->pts, ss.TimeBase) - shiftUs;
        const int64_t duration = ss.FrameRate.num > 0 ? av_rescale(1000000, ss.FrameRate.den, ss.FrameRate.num) : 0;
        os.NextPtsUs = frame->pts + duration;
    }
    inputEndUs_ = std::max(inputEndUs_, os.NextPtsUs);
    if (os.NextPtsUs > offsetUs_) reachedStart_ = true;

    FramePtr hooked;
    if (os.Type == AVMEDIA_TYPE_VIDEO && task_.Output.VideoInputHook && eng_.OnVideoInputHook && !os.HookStopped) {
        hooked = MakeFrame();
        if (!hooked) ThrowEngineError(TEngineError::Internal, "Out of memory for the hook picture");
        if (take)
            av_frame_move_ref(hooked.get(), frame);
        else
            CheckFFmpeg(av_frame_ref(hooked.get(), frame), TEngineError::Internal, "Hook picture");
        VideoHook(os, hooked);
        frame = hooked.get();
        take = true; // our own reference now
    }
    const bool changed =
        !os.Chain.Built() ||
        (os.Type == AVMEDIA_TYPE_VIDEO
             ? (frame->width != os.InW || frame->height != os.InH || frame->format != os.InFormat)
             : (frame->sample_rate != os.InRate || frame->format != os.InFormat ||
                av_channel_layout_compare(&frame->ch_layout, &os.InLayout.Get()) != 0));
    if (changed) {
        if (os.Chain.Built()) {
            // The picture or sound changed (a joined input, a stream that changes midway):
            // finish the old chain first.
            os.Chain.Close(av_rescale_q(frame->pts, tb, os.InTimeBase));
            Drain(os, true);
            os.Finished = false;
        }
        BuildChain(os, frame, tb, ss);
        if (!os.Enc)
            OpenEncoder(os);
        if (os.Dropped)
            return;
    }
    os.Chain.Push(frame, take);
    Drain(os);
}

// The frame's times are in timeBase: microseconds for pictures, samples for sound.
void TJob::BuildChain(TOutStream& os, const AVFrame* f, AVRational timeBase, const TSourceStream& ss) {
    std::vector<std::string> chain;
    const bool video = os.Type == AVMEDIA_TYPE_VIDEO;
    const bool skip = inputSkipUs_ > 0;
    TFilterInput input;
    if (video) {
        input = TFilterInput::Video(f, timeBase, ss.FrameRate.num > 0 ? ss.FrameRate : AVRational{25, 1}, ss.SampleAspect);
        if (!os.Enc) {
            os.SourceRate = ss.FrameRate;
            os.SourceTimeBase = ss.TimeBase;
            os.Sync = TFrameRateSync(TFrameRateSync::ModeFor(of_->name, of_->flags, inputStreamCount_));
        }
        if (skip)
            chain.push_back("trim=start=0");
        chain.push_back(out_.VideoFilter);
        if (join_) {
            // Every input is fitted into one frame with its own shape kept, black bars around.
            if (os.FitW <= 0) ChooseFrame(os, input, Join(chain, ","));
            chain.push_back(FitFilter(os));
        }
        if (os.Enc && join_) {
            chain.push_back(std::string("format=") + av_get_pix_fmt_name(os.Enc->pix_fmt));
        } else if (os.Enc) {
            // The picture changed midway: the encoder's picture is fixed.
            chain.push_back("scale=" + std::to_string(os.Enc->width) + ":" + std::to_string(os.Enc->height));
            chain.push_back(std::string("format=") + av_get_pix_fmt_name(os.Enc->pix_fmt));
        } else {
            if (out_.Width > 0 && out_.Height > 0 && !join_)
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
        if (join_) {
            // Pictures go to the output frames their times round to, so that each input's first
            // picture falls on the first frame after its start, whatever the inputs' rates.
            chain.push_back("fps=" + RateText(os.Enc ? os.Enc->framerate : OutputRate(os, AVRational{0, 1})));
        }
        if (out_.Duration) // a join's inputs share one timeline: its end, not each input's length
            chain.push_back((join_ ? "trim=end=" : "trim=duration=") + std::to_string(*out_.Duration) + "us");
        os.InW = f->width;
        os.InH = f->height;
        os.InFormat = f->format;
    } else {
        input = TFilterInput::Audio(f, timeBase);
        if (skip)
            chain.push_back("atrim=start=0");
        if (out_.Volume != 256)
            chain.push_back("volume=" + std::to_string(out_.Volume / 256.0));
        if (out_.AudioSync > 0)
            chain.push_back("aresample=async=" + std::to_string(out_.AudioSync));
        std::vector<std::string> constraints;
        if (os.Enc) {
            constraints.push_back(std::string("sample_fmts=") + av_get_sample_fmt_name(os.Enc->sample_fmt));
            constraints.push_back("sample_rates=" + std::to_string(os.Enc->sample_rate));
            constraints.push_back("channel_layouts=" + LayoutText(os.Enc->ch_layout));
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
                constraints.push_back("channel_layouts=" + TChannelLayout::Default(out_.Channels).Describe());
            } else if (os.Codec->ch_layouts) {
                std::vector<std::string> layouts;
                for (const AVChannelLayout* l = os.Codec->ch_layouts; l->nb_channels; ++l)
                    layouts.push_back(LayoutText(*l));
                constraints.push_back("channel_layouts=" + Join(layouts, "|"));
            }
        }
        if (!constraints.empty())
            chain.push_back("aformat=" + Join(constraints, ":"));
        if (out_.Duration)
            chain.push_back((join_ ? "atrim=end=" : "atrim=duration=") + std::to_string(*out_.Duration) +
                            "us");
        os.InRate = f->sample_rate;
        os.InFormat = f->format;
        os.InLayout = TChannelLayout(f->ch_layout);
    }
    os.InTimeBase = input.TimeBase;
    os.Chain.Build(input, Join(chain, ","), "flags=bicubic");
    if (os.Enc && !video && !os.Fifo && !(os.Codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
        os.Enc->frame_size > 0)
        os.Chain.SetFrameSize(os.Enc->frame_size);
    TFFLogger::Instance().Log(TLogLevel::llDebug, "Task " + std::to_string(task_.Index) + (video ? " video" : " audio") +
                                                      " filters: " + os.Chain.Description());
}

void TJob::OpenEncoder(TOutStream& os) {
    if (mux_->HeaderWritten()) {
        // Too late to add a stream to the file.
        os.Dropped = true;
        return;
    }
    os.Enc.reset(avcodec_alloc_context3(os.Codec));
    AVCodecContext* enc = os.Enc.get();
    if (!enc)
        ThrowEngineError(TEngineError::Encode, std::string("Cannot allocate encoder ") + os.Codec->name);
    const TFilterChain& chain = os.Chain;
    if (os.Type == AVMEDIA_TYPE_VIDEO) {
        enc->width = chain.OutWidth();
        enc->height = chain.OutHeight();
        enc->pix_fmt = static_cast<AVPixelFormat>(chain.OutFormat());
        enc->sample_aspect_ratio = chain.OutSampleAspect();
        if (!out_.Aspect.empty()) {
            AVRational dar{};
            if (av_parse_ratio(&dar, out_.Aspect.c_str(), 255, 0, nullptr) < 0 || dar.num <= 0 || dar.den <= 0)
                ThrowEngineError(TEngineError::Option, "Invalid aspect ratio: " + out_.Aspect);
            enc->sample_aspect_ratio = av_mul_q(dar, AVRational{enc->height, enc->width});
        }
        const AVRational rate = OutputRate(os, chain.OutFrameRate());
        enc->framerate = rate;
        enc->time_base = av_inv_q(rate);
        os.OutRate = rate;
    } else {
        enc->sample_fmt = static_cast<AVSampleFormat>(chain.OutFormat());
        enc->sample_rate = chain.OutSampleRate();
        chain.OutChannelLayout(&enc->ch_layout);
        enc->time_base = AVRational{1, enc->sample_rate};
    }
    if (of_->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    enc->thread_count = 0;
    TDictionary opts;
    const char kind = os.Type == AVMEDIA_TYPE_VIDEO ? 'v' : 'a';
    for (const TNamedOption& o : out_.Options)
        if ((o.Target == kind || o.Target == 0) && EncoderTakes(os.Codec, o.Name))
            opts.Set(o.Name, o.Value);
    CheckFFmpeg(avcodec_open2(enc, os.Codec, opts.Address()), TEngineError::Encode, "Cannot open encoder ",
                os.Codec->name);
    if (os.Type == AVMEDIA_TYPE_AUDIO && join_) {
        // A join's sound is laid out on the output timeline sample by sample and cut into
        // encoder frames there: a change of input then loses no samples.
        os.Fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 4096));
        if (!os.Fifo) ThrowEngineError(TEngineError::Internal, "Cannot allocate the sound queue");
    } else if (os.Type == AVMEDIA_TYPE_AUDIO &&
               !(os.Codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && enc->frame_size > 0) {
        os.Chain.SetFrameSize(enc->frame_size);
    }
    mux_->SlotReady(os.Slot, enc, os.Type == AVMEDIA_TYPE_VIDEO ? VideoTag() : 0);
    TryHeader(false);
}

// Frame rate: -r, else the source's, else what the filters say, else 25; then the nearest one
// the encoder supports.
AVRational TJob::OutputRate(const TOutStream& os, AVRational chainRate) const {
    AVRational rate{0, 1};
    if (!out_.FrameRate.empty()) av_parse_video_rate(&rate, out_.FrameRate.c_str());
    if (rate.num <= 0) rate = os.SourceRate;
    if (rate.num <= 0 || rate.den <= 0) rate = chainRate;
    if (rate.num <= 0 || rate.den <= 0) rate = {25, 1};
    if (os.Codec->supported_framerates)
        rate = os.Codec->supported_framerates[av_find_nearest_q_idx(rate, os.Codec->supported_framerates)];
    if (os.Codec->id == AV_CODEC_ID_MPEG4) av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    return rate;
}

uint32_t TJob::VideoTag() const {
    const std::string& t = out_.VideoTag;
    if (t.empty())
        return 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(t.c_str(), &end, 0);
    if (end && *end == 0)
        return static_cast<uint32_t>(n);
    return MKTAG(t.size() > 0 ? t[0] : ' ', t.size() > 1 ? t[1] : ' ', t.size() > 2 ? t[2] : ' ',
                 t.size() > 3 ? t[3] : ' ');
}

void TJob::TryHeader(bool force) {
    if (mux_->HeaderWritten() || !mux_->WriteHeaderIfReady(force))
        return;
    for (auto& os : os_)
        if (mux_->SlotDropped(os->Slot))
            os->Dropped = true;
    LogConfiguration();
}

void TJob::Drain(TOutStream& os, bool rebuilding) {
    AVFrame* f = os.Filtered.get();
    for (;;) {
        const int r = os.Chain.Pull(f);
        if (r == AVERROR(EAGAIN))
            return;
        if (r == AVERROR_EOF) {
            os.Finished = true;
            return;
        }
        if (!os.Enc)
            OpenEncoder(os);
        if (os.Dropped) {
            av_frame_unref(f);
            continue;
        }
        if (os.Type == AVMEDIA_TYPE_VIDEO) {
            // The input's own time: the output's, less where it started to read (-ss).
            if (!subtitles_.Empty())
                subtitles_.Draw(f, av_rescale_q(f->pts, os.Chain.OutTimeBase(), kMicro) + inputSkipUs_);
            SyncVideo(os, f);
            av_frame_unref(f);
            continue;
        }
        if (os.Fifo) {
            QueueSound(os, f);
            av_frame_unref(f);
            continue;
        }
        if (rebuilding && os.Enc->frame_size > 0 && f->nb_samples < os.Enc->frame_size && NeedsWholeFrames(os.Codec)) {
            // The old sound's last few samples: this encoder takes a short frame only at the very
            // end, so they go (the ffmpeg command drops them too).
            av_frame_unref(f);
            continue;
        }
        f->pts = av_rescale_q(f->pts, os.Chain.OutTimeBase(), os.Enc->time_base);
        EncodeSound(os, f);
        av_frame_unref(f);
    }
}

// Sound about to be encoded (times in the encoder's units) goes past the audio hook first.
void TJob::EncodeSound(TOutStream& os, AVFrame* f) {
    if (task_.Output.AudioOutputHook && eng_.OnOutputAudioHook) {
        const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format));
        const int size = f->nb_samples * f->ch_layout.nb_channels * bytes;
        std::lock_guard lock(eng_.AudioHookLock);
        eng_.OnOutputAudioHook(eng_, task_.Index, av_rescale_q(f->pts, os.Enc->time_base, kMicro), f, size,
                               f->sample_rate, f->ch_layout.nb_channels, f->format);
    }
    Encode(os, f);
}

// Constant or variable frame rate output the way the ffmpeg command does it: each filtered
// picture is dropped, sent once or repeated so that the output keeps its rate and stays in step.
void TJob::SyncVideo(TOutStream& os, AVFrame* f) {
    AVCodecContext* enc = os.Enc.get();
    const double time = TFrameRateSync::PictureTime(f->pts, os.Chain.OutTimeBase(), enc->time_base);
    // How long the picture lasts, in encoder units.
    double duration = 0;
    const AVRational chainRate = os.Chain.OutFrameRate();
    if (chainRate.num > 0 && chainRate.den > 0)
        duration = 1 / (av_q2d(chainRate) * av_q2d(enc->time_base));
    duration = std::min(duration, 1 / (av_q2d(os.OutRate) * av_q2d(enc->time_base)));
    if (out_.VideoFilter.empty() && !join_ && f->pkt_duration > 0) {
        const long d = lrint(f->pkt_duration * av_q2d(os.SourceTimeBase) / av_q2d(enc->time_base));
        if (d > 0)
            duration = d;
    }
    SendPicture(os, f, time, duration);
    ++os.MemberFrames;
    if (!os.LastFrame) os.LastFrame = MakeFrame();
    av_frame_unref(os.LastFrame.get());
    av_frame_ref(os.LastFrame.get(), f);
}

// time and duration in output frame units.
void TJob::SendPicture(TOutStream& os, AVFrame* f, double time, double duration) {
    const TSyncStep step = os.Sync.Next(time, duration);
    for (int64_t i = 0; i < step.Count; ++i) {
        const int64_t pts = step.FirstPts + i;
        if (os.FirstPts == AV_NOPTS_VALUE)
            os.FirstPts = join_ ? 0 : pts; // a join's length runs on the shared timeline
        // With -t no picture starts at or after the end, as with the ffmpeg command: keeping the
        // rate lets a picture or two more through the trim than the length has room for.
        if (out_.Duration && av_compare_ts(pts - os.FirstPts, os.Enc->time_base, *out_.Duration, kMicro) >= 0)
            return;
        AVFrame* pic = (i < step.Repeats && os.LastFrame && os.LastFrame->buf[0]) ? os.LastFrame.get() : f;
        pic->pts = pts;
        pic->pict_type = AV_PICTURE_TYPE_NONE;
        PreviewStep(os, pic);
        Encode(os, pic);
    }
}

bool TJob::LaterInputHas(AVMediaType type) const {
    for (size_t i = 1; i < task_.InputFacts.size() && i < task_.Inputs.size(); ++i)
        if (type == AVMEDIA_TYPE_VIDEO ? task_.InputFacts[i].Video : task_.InputFacts[i].Audio) return true;
    return false;
}

// The first input lacks a stream that a later one brings: the encoder is opened now, for the
// picture or sound of the first input that has it (or what the options ask), so that the file
// holds the stream from its start and the stand-in fills the first input's length.
void TJob::OpenWithoutSource(TOutStream& os) {
    const TInputFacts* model = nullptr;
    for (const TInputFacts& f : task_.InputFacts)
        if (os.Type == AVMEDIA_TYPE_VIDEO ? f.Video : f.Audio) {
            model = &f;
            break;
        }
    FramePtr f = MakeFrame();
    TSourceStream ss;
    ss.Type = os.Type;
    if (os.Type == AVMEDIA_TYPE_VIDEO) {
        const bool sized = out_.Width > 0 && out_.Height > 0;
        f->format = AV_PIX_FMT_YUV420P;
        f->width = sized ? out_.Width : model && model->Width > 0 ? model->Width : 640;
        f->height = sized ? out_.Height : model && model->Height > 0 ? model->Height : 360;
        f->sample_aspect_ratio = !sized && model && model->AspectNum > 0
                                     ? AVRational{model->AspectNum, model->AspectDen}
                                     : AVRational{1, 1};
        ss.FrameRate =
            model && model->RateNum > 0 ? AVRational{model->RateNum, model->RateDen} : AVRational{25, 1};
        ss.SampleAspect = f->sample_aspect_ratio;
        BuildChain(os, f.get(), kMicro, ss);
    } else {
        f->format = AV_SAMPLE_FMT_FLTP;
        f->sample_rate = model && model->SampleRate > 0 ? model->SampleRate : 44100;
        av_channel_layout_default(&f->ch_layout, model && model->Channels > 0 ? model->Channels : 2);
        BuildChain(os, f.get(), AVRational{1, f->sample_rate}, ss);
    }
    OpenEncoder(os);
    os.Chain.Reset(); // the input that brings the stream builds its own
}

// A join keeps each input's sound one frame behind, so that its last frame is known as such.
void TJob::HoldSound(TOutStream& os, AVFrame* frame, const TSourceStream& ss) {
    FramePtr next(av_frame_clone(frame));
    if (!next) ThrowEngineError(TEngineError::Internal, "Cannot hold a sound frame");
    if (os.HeldSound) Feed(os, os.HeldSound.get(), ss);
    os.HeldSound = std::move(next);
}

// The end of a joined input: the chains give out what they hold, then every stream is brought
// to the input's end (the longest of its streams) so that the next input starts in step.
void TJob::EndInput(const std::vector<TSourceStream>& streams) {
    for (auto& os : os_) {
        if (!os->HeldSound) continue;
        AVFrame* f = os->HeldSound.get();
        // The last frame decodes whole, but its packet may say that only its start is sound (the
        // encoder's padding after it, as MP4 marks it): only that much belongs to the input.
        const TSourceStream& ss = streams[os->Source];
        if (f->pkt_duration > 0 && f->sample_rate > 0) {
            const int64_t n = av_rescale_q(f->pkt_duration, ss.TimeBase, AVRational{1, f->sample_rate});
            if (n > 0 && n < f->nb_samples) f->nb_samples = static_cast<int>(n);
        }
        if (!os->Finished && !os->Dropped) Feed(*os, f, ss);
        os->HeldSound.reset();
    }
    for (auto& os : os_) {
        if (os->Dropped || !os->Chain.Built()) continue;
        if (!os->Finished) {
            os->Chain.Close(av_rescale_q(os->NextPtsUs, kMicro, os->InTimeBase));
            Drain(*os);
        }
        os->Chain.Reset(); // the next input builds its own, for its own picture and sound
        os->Finished = false;
    }
    for (auto& os : os_)
        FillTo(*os, inputEndUs_);
}

// Brings a stream up to untilUs on the output timeline: silence for sound; for pictures the
// input's last one held, or black when the input has none.
void TJob::FillTo(TOutStream& os, int64_t untilUs) {
    if (os.Dropped || !os.Enc) return;
    if (out_.Duration) untilUs = std::min(untilUs, *out_.Duration);
    if (os.Type == AVMEDIA_TYPE_AUDIO) {
        const int64_t target = av_rescale_q(untilUs, kMicro, os.Enc->time_base);
        if (os.Fifo && target > os.SoundQueued) {
            WriteSilence(os, target - os.SoundQueued);
            SendSound(os, false);
        }
    } else {
        const int64_t end = av_rescale_q_rnd(untilUs, kMicro, os.Enc->time_base, AV_ROUND_NEAR_INF);
        if (os.Sync.NextPts() < end) {
            const bool held = os.Source >= 0 && os.MemberFrames > 0 && os.LastFrame && os.LastFrame->buf[0];
            AVFrame* pic = held ? os.LastFrame.get() : BlackPicture(os);
            for (int64_t n = os.Sync.NextPts(); n < end; ++n)
                SendPicture(os, pic, static_cast<double>(n), 1);
        }
    }
    os.NextPtsUs = std::max(os.NextPtsUs, untilUs);
}

AVFrame* TJob::BlackPicture(TOutStream& os) {
    if (os.Black) return os.Black.get();
    const AVCodecContext* enc = os.Enc.get();
    FramePtr f = MakeFrame();
    f->format = enc->pix_fmt;
    f->width = enc->width;
    f->height = enc->height;
    f->sample_aspect_ratio = enc->sample_aspect_ratio;
    CheckFFmpeg(av_frame_get_buffer(f.get(), 0), TEngineError::Internal, "Black picture");
    ptrdiff_t lines[4] = {};
    for (int i = 0; i < 4; ++i)
        lines[i] = f->linesize[i];
    if (av_image_fill_black(f->data, lines, enc->pix_fmt, enc->color_range, f->width, f->height) < 0)
        for (int i = 0; i < 4 && f->buf[i]; ++i) // a format it cannot fill (a palette): zeros
            std::memset(f->buf[i]->data, 0, f->buf[i]->size);
    os.Black = std::move(f);
    return os.Black.get();
}

// A filtered sound frame of a join (in the encoder's format) goes to its own place on the
// output timeline: a gap before it becomes silence, an overlap with what is queued is cut off.
void TJob::QueueSound(TOutStream& os, AVFrame* f) {
    const int64_t at = f->pts == AV_NOPTS_VALUE
                           ? os.SoundQueued
                           : av_rescale_q(f->pts, os.Chain.OutTimeBase(), os.Enc->time_base);
    const int64_t slack = std::max(1, os.Enc->sample_rate / 500); // 2 ms of timestamp jitter is no gap
    int64_t skip = 0;
    if (at > os.SoundQueued + slack)
        WriteSilence(os, at - os.SoundQueued);
    else if (at < os.SoundQueued - slack)
        skip = std::min<int64_t>(os.SoundQueued - at, f->nb_samples);
    const int n = f->nb_samples - static_cast<int>(skip);
    if (n > 0) {
        const auto fmt = static_cast<AVSampleFormat>(f->format);
        const int channels = f->ch_layout.nb_channels;
        const bool planar = av_sample_fmt_is_planar(fmt);
        const size_t step =
            static_cast<size_t>(skip) * av_get_bytes_per_sample(fmt) * (planar ? 1 : channels);
        std::vector<void*> planes(planar ? channels : 1);
        for (size_t i = 0; i < planes.size(); ++i)
            planes[i] = f->extended_data[i] + step;
        if (av_audio_fifo_write(os.Fifo.get(), planes.data(), n) < n)
            ThrowEngineError(TEngineError::Internal, "Cannot queue the sound");
        os.SoundQueued += n;
    }
    SendSound(os, false);
}

void TJob::WriteSilence(TOutStream& os, int64_t samples) {
    const AVCodecContext* enc = os.Enc.get();
    const int chunk = static_cast<int>(std::min<int64_t>(samples, 4096));
    if (chunk <= 0) return;
    FramePtr s = MakeFrame();
    s->format = enc->sample_fmt;
    s->nb_samples = chunk;
    s->sample_rate = enc->sample_rate;
    av_channel_layout_copy(&s->ch_layout, &enc->ch_layout);
    CheckFFmpeg(av_frame_get_buffer(s.get(), 0), TEngineError::Internal, "Silence");
    av_samples_set_silence(s->extended_data, 0, chunk, enc->ch_layout.nb_channels, enc->sample_fmt);
    while (samples > 0) {
        const int n = static_cast<int>(std::min<int64_t>(samples, chunk));
        if (av_audio_fifo_write(os.Fifo.get(), reinterpret_cast<void**>(s->extended_data), n) < n)
            ThrowEngineError(TEngineError::Internal, "Cannot queue the sound");
        os.SoundQueued += n;
        samples -= n;
        SendSound(os, false);
    }
}

// Encodes the queued sound in whole encoder frames; flush sends the rest as a last, short one.
void TJob::SendSound(TOutStream& os, bool flush) {
    const AVCodecContext* enc = os.Enc.get();
    const int size = enc->frame_size > 0 ? enc->frame_size : 1024;
    for (;;) {
        const int queued = av_audio_fifo_size(os.Fifo.get());
        if (queued <= 0 || (queued < size && !flush)) return;
        const int n = std::min(queued, size);
        FramePtr f = MakeFrame();
        f->format = enc->sample_fmt;
        f->nb_samples = n;
        f->sample_rate = enc->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &enc->ch_layout);
        CheckFFmpeg(av_frame_get_buffer(f.get(), 0), TEngineError::Internal, "Sound frame");
        if (av_audio_fifo_read(os.Fifo.get(), reinterpret_cast<void**>(f->extended_data), n) < n)
            ThrowEngineError(TEngineError::Internal, "Cannot read the queued sound");
        f->pts = os.SoundSent;
        os.SoundSent += n;
        EncodeSound(os, f.get());
    }
}

// The frame of a join: the size asked (else the first input's, after the filters), shown in
// the shape asked (else square pixels for an asked size, else the first input's shape).
void TJob::ChooseFrame(TOutStream& os, const TFilterInput& input, const std::string& before) {
    int w = out_.Width, h = out_.Height;
    AVRational shape{0, 1};
    if (!out_.Aspect.empty() && (av_parse_ratio(&shape, out_.Aspect.c_str(), 255, 0, nullptr) < 0 ||
                                 shape.num <= 0 || shape.den <= 0))
        ThrowEngineError(TEngineError::Option, "Invalid aspect ratio: " + out_.Aspect);
    if (w <= 0 || h <= 0) {
        TFilterChain probe;
        probe.Build(input, before, "flags=bicubic");
        w = probe.OutWidth();
        h = probe.OutHeight();
        AVRational sar = probe.OutSampleAspect();
        if (sar.num <= 0 || sar.den <= 0) sar = {1, 1};
        if (shape.num <= 0) shape = av_mul_q(AVRational{w, h}, sar);
    }
    if (shape.num <= 0) shape = AVRational{w, h};
    os.FitW = w;
    os.FitH = h;
    av_reduce(&os.FitAspect.num, &os.FitAspect.den, shape.num, shape.den, 1 << 20);
}

// Scales a picture, whatever its size and shape, to the largest that fits the frame in its
// own shape (even sizes, for subsampled colour), centres it on black and labels the pixels.
std::string TJob::FitFilter(const TOutStream& os) const {
    const double shape = av_q2d(os.FitAspect);
    AVRational sar = av_mul_q(os.FitAspect, AVRational{os.FitH, os.FitW});
    av_reduce(&sar.num, &sar.den, sar.num, sar.den, 1 << 20);
    char text[512];
    std::snprintf(text, sizeof text,
                  "scale=w='if(gte(dar,%.17g),%d,max(2,min(%d,2*trunc(%d*dar/%.17g/2+0.5))))'"
                  ":h='if(gte(dar,%.17g),max(2,min(%d,2*trunc(%d*%.17g/dar/2+0.5))),%d)',"
                  "pad=%d:%d:(ow-iw)/2:(oh-ih)/2:black,setsar=%d/%d",
                  shape, os.FitW, os.FitW, os.FitW, shape, shape, os.FitH, os.FitH, shape, os.FitH, os.FitW,
                  os.FitH, sar.num, sar.den);
    return text;
}

void TJob::Encode(TOutStream& os, AVFrame* f) {
    int r = avcodec_send_frame(os.Enc.get(), f);
    if (r == AVERROR_EOF)
        return;
    CheckFFmpeg(r, TEngineError::Encode, "Encoding with ", os.Codec->name);
    if (f && os.Type == AVMEDIA_TYPE_VIDEO)
        ++os.Frames;
    for (;;) {
        PacketPtr pkt = MakePacket();
        r = avcodec_receive_packet(os.Enc.get(), pkt.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        CheckFFmpeg(r, TEngineError::Encode, "Encoding with ", os.Codec->name);
        Write(os, std::move(pkt));
    }
}

bool TJob::CopyStreams() {
    const TInputSettings& in = in_[0];
    const std::string& name = task_.Inputs[0].FileName;
    if (join_) ThrowEngineError(TEngineError::Option, "Joined inputs cannot be stream copied");
    if (SourceKindOf(name, in) != TSourceKind::File)
        ThrowEngineError(TEngineError::Option, "Only the streams of a media file can be copied: " + name);
    // What needs decoded pictures or sound cannot be done to copied packets; it is refused
    // rather than left undone.
    if (!out_.VideoFilter.empty())
        ThrowEngineError(TEngineError::Option, "A video filter cannot be applied to a stream that is copied");
    if (out_.Volume != 256 || task_.Output.AudioOutputHook)
        ThrowEngineError(TEngineError::Option, "The sound cannot be changed in a stream that is copied");
    if (task_.Output.VideoInputHook)
        ThrowEngineError(TEngineError::Option, "Overlays cannot be drawn on a stream that is copied");

    std::string error;
    InputFormatPtr ctx = OpenInput(name, in.Format, &error);
    if (!ctx) ThrowEngineError(TEngineError::OpenInput, error);
    std::vector<TSourceStream> streams(ctx->nb_streams);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        streams[i].Type = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ? AVMEDIA_TYPE_ATTACHMENT
                                                                          : st->codecpar->codec_type;
        streams[i].Params = st->codecpar;
    }
    // The streams the ffmpeg command would take: the -map ones, else the largest picture and the
    // most channels.
    const bool wantV = !out_.VideoDisabled, wantA = !out_.AudioDisabled;
    std::vector<int> picked;
    if (out_.Maps.empty()) {
        if (const int v = BestStream(streams, AVMEDIA_TYPE_VIDEO); wantV && v >= 0) picked.push_back(v);
        if (const int a = BestStream(streams, AVMEDIA_TYPE_AUDIO); wantA && a >= 0) picked.push_back(a);
    } else {
        for (const TStreamMap& m : out_.Maps) {
            if (m.File != 0)
                ThrowEngineError(TEngineError::Option,
                                 "Invalid input file index in -map: " + std::to_string(m.File));
            int seen[2] = {0, 0};
            for (size_t i = 0; i < streams.size(); ++i) {
                const AVMediaType t = streams[i].Type;
                if (t != AVMEDIA_TYPE_VIDEO && t != AVMEDIA_TYPE_AUDIO) continue;
                const int nth = seen[t == AVMEDIA_TYPE_AUDIO]++;
                if ((m.Type == 'v' && t != AVMEDIA_TYPE_VIDEO) ||
                    (m.Type == 'a' && t != AVMEDIA_TYPE_AUDIO) || (m.Index >= 0 && nth != m.Index) ||
                    (t == AVMEDIA_TYPE_VIDEO ? !wantV : !wantA))
                    continue;
                picked.push_back(static_cast<int>(i));
            }
        }
    }
    if (picked.empty())
        ThrowEngineError(TEngineError::Option, "The output would hold no stream (" + name + ")");

    struct TCopied {
        int Slot = -1;
        AVRational TimeBase{1, 1000000};
        bool Started = false, Ended = false;
    };
    std::vector<TCopied> copied(streams.size());
    std::vector<bool> used(streams.size(), false);
    std::string described;
    for (const int i : picked) {
        const AVStream* st = ctx->streams[i];
        const bool video = streams[i].Type == AVMEDIA_TYPE_VIDEO;
        if ((video ? out_.VideoCodec : out_.AudioCodec) != "copy")
            ThrowEngineError(TEngineError::Option,
                             std::string("The ") + (video ? "video" : "audio") +
                                 " would be converted while the other stream is copied: "
                                 "copy both (-c:v copy -c:a copy) or neither");
        const AVCodecID id = st->codecpar->codec_id;
        if (avformat_query_codec(of_, id, FF_COMPLIANCE_NORMAL) == 0)
            ThrowEngineError(TEngineError::Option, std::string("The ") + of_->name +
                                                       " format cannot hold the " + avcodec_get_name(id) +
                                                       " " + (video ? "video" : "audio") + " of " + name +
                                                       " without converting it");
        CodecContextPtr par(avcodec_alloc_context3(nullptr));
        if (!par) ThrowEngineError(TEngineError::Internal, "Cannot allocate stream parameters");
        CheckFFmpeg(avcodec_parameters_to_context(par.get(), st->codecpar), TEngineError::Internal,
                    "Stream parameters of ", name);
        par->time_base = st->time_base;
        par->framerate =
            video ? av_guess_frame_rate(ctx.get(), const_cast<AVStream*>(st), nullptr) : AVRational{0, 1};
        // The source's tag goes along only when it means the same codec in the new container.
        unsigned int tag = 0;
        if (of_->codec_tag && av_codec_get_id(of_->codec_tag, st->codecpar->codec_tag) != id &&
            av_codec_get_tag2(of_->codec_tag, id, &tag))
            par->codec_tag = 0;
        copied[i].Slot = mux_->AddSlot();
        copied[i].TimeBase = st->time_base;
        mux_->SlotReady(copied[i].Slot, par.get(), video ? VideoTag() : 0);
        used[i] = true;
        described += std::string("\n  ") + (video ? "video" : "audio") + " stream " + std::to_string(i) +
                     " (" + avcodec_get_name(id) + ") copied";
    }
    configurationLogged_ = true;
    TFFLogger::Instance().Log(
        TLogLevel::llInfo, "Task " + std::to_string(task_.Index) + " starts:\n  input: " + name +
                               "\n  output: " + task_.Output.FileName + "  options:" + task_.Output.Options +
                               "\n  muxer: " + of_->name + described);

    // Times start at the input's start, less -ss; -t ends each stream.
    const int64_t start = ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time;
    const int64_t skip = in.StartTime.value_or(0);
    if (skip > 0 && avformat_seek_file(ctx.get(), -1, INT64_MIN, start + skip, start + skip, 0) < 0)
        av_log(nullptr, AV_LOG_WARNING, "%s: could not seek to the start time\n", name.c_str());
    mux_->WriteHeaderIfReady(true); // every stream is known already
    PacketPtr pkt = MakePacket();
    for (;;) {
        if (eng_.StopRequested()) return true;
        if (eng_.Paused()) {
            const int64_t before = NowMicro();
            eng_.WaitWhilePaused();
            pausedUs_ += NowMicro() - before;
            continue;
        }
        const int r = av_read_frame(ctx.get(), pkt.get());
        if (r == AVERROR_EOF) break;
        if (r < 0) {
            // As when decoding: a read error ends the input, and what came before is kept.
            av_log(nullptr, AV_LOG_WARNING, "%s: %s; treating it as the end\n", name.c_str(),
                   ErrorText(r).c_str());
            TFFLogger::ClearThreadError();
            break;
        }
        const int i = pkt->stream_index;
        if (i < 0 || i >= static_cast<int>(used.size()) || !used[i] || copied[i].Ended) {
            av_packet_unref(pkt.get());
            continue;
        }
        TCopied& c = copied[i];
        const bool video = streams[i].Type == AVMEDIA_TYPE_VIDEO;
        const int64_t shift = av_rescale_q(start + skip, kMicro, c.TimeBase);
        const int64_t at = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        const int64_t atUs = at == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ToMicro(at - shift, c.TimeBase);
        if (out_.Duration && atUs != AV_NOPTS_VALUE && atUs >= *out_.Duration) {
            c.Ended = true;
            av_packet_unref(pkt.get());
            if (std::all_of(picked.begin(), picked.end(), [&](int k) { return copied[k].Ended; })) break;
            continue;
        }
        // A picture stream starts at a key frame (nothing could decode what comes before it). After
        // -ss that is the key frame before the start, with its packets before the start at times
        // below zero, as the ffmpeg command copies them.
        if (!c.Started && video && !(pkt->flags & AV_PKT_FLAG_KEY)) {
            av_packet_unref(pkt.get());
            continue;
        }
        c.Started = true;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= shift;
        pkt->pos = -1;
        if (pkt->pts != AV_NOPTS_VALUE)
            writtenUs_ = std::max(writtenUs_, ToMicro(pkt->pts + pkt->duration, c.TimeBase));
        PacketPtr out = MakePacket();
        av_packet_move_ref(out.get(), pkt.get());
        mux_->Write(c.Slot, std::move(out), c.TimeBase);
        Progress(false);
    }
    return false;
}

void TJob::Write(TOutStream& os, PacketPtr pkt) {
    if (os.Type == AVMEDIA_TYPE_VIDEO) {
        size_t size = 0;
        if (const uint8_t* q = av_packet_get_side_data(pkt.get(), AV_PKT_DATA_QUALITY_STATS, &size); q && size >= 4)
            quality_ = static_cast<float>(AV_RL32(q)) / FF_QP2LAMBDA;
    }
    if (pkt->pts != AV_NOPTS_VALUE)
        writtenUs_ = std::max(writtenUs_, av_rescale_q(pkt->pts + pkt->duration, os.Enc->time_base, kMicro));
    mux_->Write(os.Slot, std::move(pkt), os.Enc->time_base);
    if (!mux_->HeaderWritten())
        TryHeader(false);
}

void TJob::Finish(bool stopped) {
    if (stopped) {
        // A stopped task is no finished output: what was written goes, and no file that could
        // pass for a whole conversion is left under the output's name.
        mux_->Abandon();
        return;
    }
    // Flush the chains and the encoders.
    for (auto& os : os_) {
        if (!os->Chain.Built() || os->Dropped)
            continue;
        if (!os->Finished) {
            // The end time lets the rate filter keep the last picture for its full duration.
            os->Chain.Close(av_rescale_q(os->NextPtsUs, kMicro, os->InTimeBase));
            Drain(*os);
        }
    }
    for (auto& os : os_)
        if (os->Fifo && !os->Dropped) SendSound(*os, true);
    if (!mux_->HeaderWritten()) {
        if (std::none_of(os_.begin(), os_.end(), [](const auto& o) { return o->Enc != nullptr; }))
            ThrowEngineError(TEngineError::Decode,
                             "Nothing was decoded from " + task_.Inputs[0].FileName +
                                 (lastDecodeError_.empty() ? std::string() : ": " + lastDecodeError_));
        TryHeader(true);
    }
    for (auto& os : os_)
        if (os->Enc && !os->Dropped)
            Encode(*os, nullptr);
    mux_->Finish();
    Progress(true);
}

void TJob::VideoHook(TOutStream& os, FramePtr& frame) {
    AVFrame* f = frame.get();
    THookRows rows;
    if (eng_.OnVideoHookRows)
        rows = eng_.OnVideoHookRows(eng_, task_.Index, f->pts, f->width, f->height);
    else
        rows.Add(0, f->height);
    THookRows::TBand parts[THookRows::kMax];
    int count = 0;
    for (int i = 0; i < rows.Count && i < THookRows::kMax; ++i) {
        const THookRows::TBand p = TPictureRegion::Aligned(f, rows.Bands[i]);
        if (p.First < p.Last && p.Left < p.Right)
            parts[count++] = p;
    }
    // Parts that touch become one (their bounding box), again until none do: every pixel is
    // converted and drawn once, and an overlay drawn into a part it does not reach is clipped.
    for (bool joined = true; joined;) {
        joined = false;
        for (int a = 0; a < count && !joined; ++a)
            for (int b = a + 1; b < count && !joined; ++b) {
                THookRows::TBand& p = parts[a];
                const THookRows::TBand& q = parts[b];
                if (p.First < q.Last && q.First < p.Last && p.Left < q.Right && q.Left < p.Right) {
                    p = {std::min(p.First, q.First), std::max(p.Last, q.Last), std::min(p.Left, q.Left),
                         std::max(p.Right, q.Right)};
                    parts[b] = parts[--count];
                    joined = true;
                }
            }
    }
    if (count == 0) return; // nothing to draw on this picture: it goes on untouched
    // Only the parts drawn on go to BGRA and back, into the picture itself: the rest keeps its
    // pixels and the chain keeps its format.
    CheckFFmpeg(av_frame_make_writable(f), TEngineError::Internal, "Hook picture");
    for (int b = 0; b < count && !os.HookStopped; ++b)
        HookPart(os, b, f, parts[b]);
}

void TJob::HookPart(TOutStream& os, int part, AVFrame* f, const THookRows::TBand& p) {
    TPictureRegion& region = os.HookRegions[part];
    THookInfo info;
    info.TaskIndex = task_.Index;
    info.Bitmap = region.Load(f, p);
    info.Bitmap.Width = p.Right - p.Left;
    info.Bitmap.Height = p.Last - p.First;
    info.OriginX = p.Left;
    info.OriginY = p.First;
    info.FrameNumber = os.Frames;
    info.PTS = f->pts; // microseconds on the output timeline
    {
        std::lock_guard lock(eng_.VideoHookLock);
        eng_.OnVideoInputHook(eng_, info);
    }
    if (info.StopHook)
        os.HookStopped = true;
    if (info.Update)
        region.Store(f);
}

void TJob::PreviewStep(TOutStream& os, const AVFrame* f) {
    if (!task_.Preview || !eng_.PreviewSink || !os.PreviewOn)
        return;
    const int64_t now = NowMicro();
    if (os.LastPreview != 0 && now - os.LastPreview <= static_cast<int64_t>(task_.PreviewInterval))
        return;
    os.LastPreview = now;
    int w = f->width, h = f->height;
    if (eng_.PreviewMaxWidth > 0 && eng_.PreviewMaxHeight > 0 &&
        (w > eng_.PreviewMaxWidth || h > eng_.PreviewMaxHeight)) {
        const double scale = std::min(static_cast<double>(eng_.PreviewMaxWidth) / w,
                                      static_cast<double>(eng_.PreviewMaxHeight) / h);
        w = std::max(1, static_cast<int>(std::lround(w * scale)));
        h = std::max(1, static_cast<int>(std::lround(h * scale)));
    }
    TBitmap bmp = TBitmap::Make(w, h);
    os.PreviewSws.reset(sws_getCachedContext(os.PreviewSws.release(), f->width, f->height,
                                             static_cast<AVPixelFormat>(f->format), w, h, AV_PIX_FMT_BGRA,
                                             SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    if (!os.PreviewSws) {
        TFFLogger::Instance().Log(TLogLevel::llError, "Preview: cannot convert the picture");
        os.PreviewOn = false;
        return;
    }
    uint8_t* dst[4] = {bmp.Bits, nullptr, nullptr, nullptr};
    int stride[4] = {bmp.Stride, 0, 0, 0};
    sws_scale(os.PreviewSws.get(), f->data, f->linesize, 0, f->height, dst, stride);
    std::lock_guard lock(TFFEncoder::PreviewLock());
    task_.PreviewStamp = now;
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
    p.CurrentSize = mux_ ? mux_->Size() : 0;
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

// HandBrake-style: the whole job as it was resolved, once the encoders are open (or, for a task
// that fails before, as far as it got).
void TJob::LogConfiguration() {
    configurationLogged_ = true;
    TFFLogger& log = TFFLogger::Instance();
    if (!log.Wants(TLogLevel::llInfo))
        return;
    std::string text = "Task " + std::to_string(task_.Index) + " starts:";
    for (size_t i = 0; i < task_.Inputs.size(); ++i)
        text += "\n  input " + std::to_string(i) + ": " + task_.Inputs[i].FileName + "  options:" + task_.Inputs[i].Options;
    text += "\n  output: " + task_.Output.FileName + "  options:" + task_.Output.Options;
    text += std::string("\n  muxer: ") + of_->name;
    for (const auto& os : os_) {
        const bool video = os->Type == AVMEDIA_TYPE_VIDEO;
        text += std::string("\n  ") + (video ? "video" : "audio") + " encoder: " + os->Codec->name + " from stream " +
                std::to_string(os->Source);
        const AVCodecContext* enc = os->Enc.get();
        if (os->Dropped) {
            text += ", left out (nothing decoded in time)";
        } else if (!enc) {
            text += ", not opened";
        } else if (video) {
            const char* pix = av_get_pix_fmt_name(enc->pix_fmt);
            text += ": " + std::to_string(enc->width) + "x" + std::to_string(enc->height) + " " + (pix ? pix : "?") +
                    ", " + RateText(enc->framerate) + " fps, aspect " + RateText(enc->sample_aspect_ratio);
        } else {
            const char* fmt = av_get_sample_fmt_name(enc->sample_fmt);
            text += ": " + std::to_string(enc->sample_rate) + " Hz " + LayoutText(enc->ch_layout) + " " +
                    (fmt ? fmt : "?") + ", frame size " + std::to_string(enc->frame_size);
        }
        if (enc && enc->bit_rate > 0)
            text += ", " + std::to_string(enc->bit_rate / 1000) + " kbit/s";
    }
    if (task_.Output.Join)
        text += "\n  the inputs are joined";
    log.Log(TLogLevel::llInfo, text);
}

} // namespace

TTranscodeResult RunTask(TFFEncoder& engine, TTaskObject& task) { return TJob(engine, task).Run(); }

TInputFacts ReadInputFacts(TMediaSource& source) {
    TInputFacts facts;
    const std::vector<TSourceStream>& streams = source.Streams();
    if (const int v = BestStream(streams, AVMEDIA_TYPE_VIDEO); v >= 0) {
        const TSourceStream& ss = streams[v];
        facts.Video = true;
        facts.Width = ss.Params->width;
        facts.Height = ss.Params->height;
        facts.AspectNum = ss.SampleAspect.num;
        facts.AspectDen = ss.SampleAspect.den;
        facts.RateNum = ss.FrameRate.num;
        facts.RateDen = ss.FrameRate.den;
    }
    if (const int a = BestStream(streams, AVMEDIA_TYPE_AUDIO); a >= 0) {
        facts.Audio = true;
        facts.SampleRate = streams[a].Params->sample_rate;
        facts.Channels = streams[a].Params->ch_layout.nb_channels;
    }
    return facts;
}

std::string ValidateOutput(const std::string& fileName, const TOutputSettings& s) {
    const AVOutputFormat* of = TOutputMuxer::FindFormat(s.Format, fileName);
    if (!of)
        return s.Format.empty() ? "Cannot find an output format for " + fileName : "Unknown output format: " + s.Format;
    const AVCodec* venc = nullptr;
    const AVCodec* aenc = nullptr;
    const bool copyV = s.VideoCodec == "copy", copyA = s.AudioCodec == "copy";
    if (copyV && !s.VideoFilter.empty())
        return "A video filter cannot be applied to a stream that is copied (-c:v copy)";
    if (!s.VideoDisabled && !copyV && (of->video_codec != AV_CODEC_ID_NONE || !s.VideoCodec.empty())) {
        venc = FindEncoder(s.VideoCodec, of, fileName, AVMEDIA_TYPE_VIDEO);
        if (!venc || venc->type != AVMEDIA_TYPE_VIDEO)
            return "Unknown encoder: " + (s.VideoCodec.empty() ? std::string("(default video)") : s.VideoCodec);
    }
    if (!s.AudioDisabled && !copyA && (of->audio_codec != AV_CODEC_ID_NONE || !s.AudioCodec.empty())) {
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
        // Parsing creates every filter with its options: an unknown name or option fails here.
        FilterGraphPtr graph(avfilter_graph_alloc());
        AVFilterInOut* ins = nullptr;
        AVFilterInOut* outs = nullptr;
        const int r = avfilter_graph_parse2(graph.get(), s.VideoFilter.c_str(), &ins, &outs);
        FilterInOutPtr openInputs(ins), openOutputs(outs);
        if (r < 0)
            return "Invalid video filter \"" + s.VideoFilter + "\": " + ErrorText(r);
    }
    return {};
}

} // namespace clivora::engine
