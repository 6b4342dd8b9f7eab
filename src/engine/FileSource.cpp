#include "engine/Logger.h"
#include "engine/MediaSource.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace clivora::engine {
namespace {

// After the input's end, a decoder that keeps failing this often while it is flushed is taken as
// drained (each failed call gives up one buffered packet, so this is only a safety net).
constexpr int kMaxFlushFailures = 1000;

class TFileSource final : public TMediaSource {
public:
    TFileSource(const std::string& fileName, const TInputSettings& s) : name_(fileName) {
        std::string error;
        if (!(ctx_ = OpenInput(fileName, s.Format, &error)))
            ThrowEngineError(s.Format.empty() || av_find_input_format(s.Format.c_str()) ? TEngineError::OpenInput
                                                                                         : TEngineError::Option,
                             error);
        if (ctx_->nb_streams == 0)
            ThrowEngineError(TEngineError::OpenInput, fileName + ": no audio or video stream");
        streams_.resize(ctx_->nb_streams);
        decoders_.resize(ctx_->nb_streams);
        drained_.assign(ctx_->nb_streams, false);
        for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
            AVStream* st = ctx_->streams[i];
            TSourceStream& ss = streams_[i];
            ss.Type = st->codecpar->codec_type;
            if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
                ss.Type = AVMEDIA_TYPE_ATTACHMENT; // cover art is not a video stream to convert
            ss.TimeBase = st->time_base;
            ss.Params = st->codecpar;
            ss.FrameRate = av_guess_frame_rate(ctx_.get(), st, nullptr);
            ss.SampleAspect = av_guess_sample_aspect_ratio(ctx_.get(), st, nullptr);
        }
        videoDecoder_ = s.VideoDecoder;
        audioDecoder_ = s.AudioDecoder;
        decoderOptions_ = s.DecoderOptions;
        start_ = ctx_->start_time == AV_NOPTS_VALUE ? 0 : ctx_->start_time;
        packet_ = MakePacket();
        if (s.StartTime && *s.StartTime > 0)
            SeekBefore(start_ + *s.StartTime);
    }

    std::vector<TSourceStream>& Streams() override { return streams_; }
    int64_t StartTime() const override { return start_; }
    int64_t Duration() const override { return ctx_->duration == AV_NOPTS_VALUE ? 0 : ctx_->duration; }
    std::string Describe() const override { return name_ + " (" + ctx_->iformat->name + ")"; }
    int64_t DecodeErrors() const override { return decodeErrors_; }
    std::string LastDecodeError() const override { return lastDecodeError_; }

    int Read(TSourceFrame& out) override {
        for (;;) {
            // Frames waiting in a decoder come first.
            for (size_t i = 0; i < decoders_.size(); ++i) {
                AVCodecContext* dec = decoders_[i].get();
                if (!dec || drained_[i])
                    continue;
                FramePtr f = MakeFrame();
                const int r = avcodec_receive_frame(dec, f.get());
                if (r == 0) {
                    out.Stream = static_cast<int>(i);
                    out.Frame = std::move(f);
                    if (out.Frame->pts == AV_NOPTS_VALUE)
                        out.Frame->pts = out.Frame->best_effort_timestamp;
                    return 0;
                }
                if (r == AVERROR_EOF) {
                    drained_[i] = true;
                } else if (r != AVERROR(EAGAIN)) {
                    // The frame of a damaged packet is lost; the decoder goes on with the next.
                    Rejected(static_cast<int>(i), r);
                    if (eof_ && ++flushFailures_ > kMaxFlushFailures)
                        drained_[i] = true;
                }
            }
            if (eof_) {
                if (AllDrained())
                    return AVERROR_EOF;
                continue; // a flushed decoder still has frames
            }
            if (!held_) {
                const int r = av_read_frame(ctx_.get(), packet_.get());
                if (r < 0) {
                    // A read error ends the input like its end would (a truncated file converts
                    // what it has), as with the ffmpeg command.
                    if (r != AVERROR_EOF)
                        av_log(nullptr, AV_LOG_WARNING, "%s: %s; treating it as the end\n", name_.c_str(),
                               ErrorText(r).c_str());
                    TFFLogger::ClearThreadError(); // forgiven: it must not explain a later failure
                    eof_ = true;
                    // A decoder that refuses the flush has nothing more to give.
                    for (size_t i = 0; i < decoders_.size(); ++i)
                        if (decoders_[i] && avcodec_send_packet(decoders_[i].get(), nullptr) < 0)
                            drained_[i] = true;
                    continue;
                }
                const int idx = packet_->stream_index;
                if (idx < 0 || idx >= static_cast<int>(streams_.size()) || !streams_[idx].Used) {
                    av_packet_unref(packet_.get());
                    continue;
                }
            }
            const int idx = packet_->stream_index;
            const int r = avcodec_send_packet(Decoder(idx), packet_.get());
            if (r == AVERROR(EAGAIN) && !held_) {
                held_ = true; // the decoder's frames first, then this packet again
                continue;
            }
            held_ = false;
            av_packet_unref(packet_.get());
            if (r < 0)
                Rejected(idx, r); // a damaged packet costs itself only, as with the ffmpeg command
        }
    }

private:
    // Lands on the key frame before ts (µs); the frames before ts are trimmed later. A demuxer
    // without an index (MPEG-TS, MPEG-PS) searches by timestamps and can land past that key
    // frame, so the pictures up to the next one would be lost: such a landing is tried again
    // further back until the first key frame read is not after ts.
    void SeekBefore(int64_t ts) {
        const int video = av_find_best_stream(ctx_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        int64_t back = 0;
        for (int attempt = 0;; ++attempt) {
            const int64_t at = ts - back;
            if (at <= start_ || attempt == 8) {
                // From the beginning: nothing is lost, the trim drops what comes before ts.
                avformat_seek_file(ctx_.get(), -1, INT64_MIN, INT64_MIN, INT64_MIN, 0);
                return;
            }
            if (avformat_seek_file(ctx_.get(), -1, INT64_MIN, at, at, 0) < 0) {
                av_log(nullptr, AV_LOG_WARNING, "%s: could not seek to the start time\n", name_.c_str());
                return;
            }
            if (video < 0 || (ctx_->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return;
            const int64_t key = FirstKeyTime(video);
            // The same seek lands in the same place again, with nothing read yet.
            avformat_seek_file(ctx_.get(), -1, INT64_MIN, at, at, 0);
            if (key == AV_NOPTS_VALUE || key <= ts)
                return;
            back = back == 0 ? 1000000 : back * 2;
        }
    }

    // The time (µs) of the first key frame of a stream from where the input stands;
    // AV_NOPTS_VALUE when none comes soon.
    int64_t FirstKeyTime(int stream) {
        constexpr int kMaxPackets = 5000;
        for (int i = 0; i < kMaxPackets; ++i) {
            if (av_read_frame(ctx_.get(), packet_.get()) < 0)
                return AV_NOPTS_VALUE;
            const bool key = packet_->stream_index == stream && (packet_->flags & AV_PKT_FLAG_KEY);
            const int64_t t = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
            const AVRational tb = ctx_->streams[packet_->stream_index]->time_base;
            av_packet_unref(packet_.get());
            if (key && t != AV_NOPTS_VALUE)
                return av_rescale_q(t, tb, AVRational{1, AV_TIME_BASE});
        }
        return AV_NOPTS_VALUE;
    }

    bool AllDrained() const {
        for (size_t i = 0; i < decoders_.size(); ++i)
            if (decoders_[i] && !drained_[i])
                return false;
        return true;
    }

    // Logs a packet or frame the decoder refused, the way the ffmpeg command does, and goes on.
    void Rejected(int stream, int code) {
        const std::string said = TFFLogger::LastThreadError();
        lastDecodeError_ = said.empty() ? ErrorText(code) : said;
        ++decodeErrors_;
        TFFLogger::Instance().Log(TLogLevel::llError, "Error while decoding stream #" + std::to_string(stream) + " of " +
                                                          name_ + ": " + ErrorText(code));
        TFFLogger::ClearThreadError(); // forgiven: it must not explain a later failure
    }

    AVCodecContext* Decoder(int idx) {
        if (decoders_[idx])
            return decoders_[idx].get();
        AVStream* st = ctx_->streams[idx];
        const std::string& wanted = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? videoDecoder_ : audioDecoder_;
        const AVCodec* codec = wanted.empty() ? avcodec_find_decoder(st->codecpar->codec_id)
                                              : avcodec_find_decoder_by_name(wanted.c_str());
        if (!codec) {
            if (wanted.empty())
                ThrowEngineError(TEngineError::Decode, "No decoder for stream " + std::to_string(idx) + " (" +
                                                           avcodec_get_name(st->codecpar->codec_id) + ") of " + name_);
            ThrowEngineError(TEngineError::Option, "Unknown decoder: " + wanted);
        }
        CodecContextPtr dec(avcodec_alloc_context3(codec));
        if (!dec)
            ThrowEngineError(TEngineError::Decode, std::string("Cannot allocate decoder ") + codec->name);
        avcodec_parameters_to_context(dec.get(), st->codecpar);
        dec->pkt_timebase = st->time_base;
        dec->thread_count = 0; // let FFmpeg choose, as the command does
        TDictionary opts;
        for (const auto& [k, v] : decoderOptions_)
            opts.Set(k, v);
        const int r = avcodec_open2(dec.get(), codec, opts.Address());
        if (r < 0)
            ThrowFFmpegError(r, TEngineError::Decode, std::string("Cannot open decoder ") + codec->name);
        // Options the decoder left over must at least be the demuxer's.
        for (const AVDictionaryEntry* e = nullptr; (e = opts.Next(e));)
            if (!av_opt_find(ctx_.get(), e->key, nullptr, 0, AV_OPT_SEARCH_CHILDREN))
                ThrowEngineError(TEngineError::Option, std::string("Unknown input option -") + e->key);
        decoders_[idx] = std::move(dec);
        return decoders_[idx].get();
    }

    std::string name_;
    InputFormatPtr ctx_;
    std::vector<TSourceStream> streams_;
    std::vector<CodecContextPtr> decoders_;
    std::vector<bool> drained_;
    std::string videoDecoder_, audioDecoder_;
    std::vector<std::pair<std::string, std::string>> decoderOptions_;
    PacketPtr packet_;
    bool held_ = false; // packet_ waits for its decoder to give out frames first
    int64_t start_ = 0;
    bool eof_ = false;
    int flushFailures_ = 0;
    int64_t decodeErrors_ = 0;
    std::string lastDecodeError_;
};

} // namespace

std::unique_ptr<TMediaSource> OpenFileSource(const std::string& fileName, const TInputSettings& settings) {
    return std::make_unique<TFileSource>(fileName, settings);
}

} // namespace clivora::engine
