#include "engine/OutputMuxer.h"

#include "engine/Logger.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace clivora::engine {
namespace {

// Packets held back until every stream's encoder is open and the header can be written.
constexpr size_t kMaxHeldPackets = 4096;

} // namespace

// A named muxer must exist by that name; only without one does the file name decide.
const AVOutputFormat* TOutputMuxer::FindFormat(const std::string& format, const std::string& fileName) {
    if (!format.empty())
        return av_guess_format(format.c_str(), nullptr, nullptr);
    return av_guess_format(nullptr, fileName.c_str(), nullptr);
}

TOutputMuxer::TOutputMuxer(std::string fileName, const std::string& format) : fileName_(std::move(fileName)) {
    of_ = FindFormat(format, fileName_);
    if (!of_)
        ThrowEngineError(TEngineError::Option, format.empty() ? "Cannot find an output format for " + fileName_
                                                              : "Unknown output format: " + format);
}

TOutputMuxer::~TOutputMuxer() {
    if (!finished_)
        Abandon();
}

void TOutputMuxer::Open() {
    AVFormatContext* raw = nullptr;
    Check(avformat_alloc_output_context2(&raw, of_, nullptr, fileName_.c_str()), "Output ");
    oc_.reset(raw);
    oc_->max_delay = static_cast<int>(0.7 * AV_TIME_BASE);
    if (!(of_->flags & AVFMT_NOFILE))
        OpenFile();
}

// The one place the output file is created.
void TOutputMuxer::OpenFile() {
    struct stat st {};
    const bool existed = ::stat(fileName_.c_str(), &st) == 0;
    const int r = avio_open2(&oc_->pb, fileName_.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (r < 0)
        ThrowFFmpegError(r, TEngineError::Output, "Cannot create ", fileName_);
    // Only a file this muxer made may be removed again after a failure.
    created_ = !existed;
}

int TOutputMuxer::AddSlot() {
    slots_.emplace_back();
    return static_cast<int>(slots_.size()) - 1;
}

void TOutputMuxer::SlotReady(int slot, const AVCodecContext* enc, uint32_t codecTag) {
    TSlot& s = slots_.at(slot);
    s.Params.reset(avcodec_parameters_alloc());
    if (!s.Params)
        ThrowEngineError(TEngineError::Mux, "Cannot allocate stream parameters");
    Check(avcodec_parameters_from_context(s.Params.get(), enc), "Stream parameters of ");
    if (codecTag)
        s.Params->codec_tag = codecTag;
    s.TimeBase = enc->time_base;
    s.FrameRate = enc->framerate;
}

bool TOutputMuxer::SlotDropped(int slot) const { return slots_.at(slot).Dropped; }

int TOutputMuxer::ReadySlots() const {
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const TSlot& s) { return s.Params != nullptr; }));
}

bool TOutputMuxer::WriteHeaderIfReady(bool force) {
    if (headerWritten_)
        return true;
    const bool allReady = std::all_of(slots_.begin(), slots_.end(), [](const TSlot& s) { return s.Params || s.Dropped; });
    if (!allReady && !force && held_ < kMaxHeldPackets)
        return false;
    if (ReadySlots() == 0)
        ThrowEngineError(TEngineError::Mux, "No stream to write to " + fileName_);
    // Streams that never became ready are left out; the rest keep their order.
    for (TSlot& s : slots_) {
        if (!s.Params) {
            s.Dropped = true;
            continue;
        }
        s.Stream = avformat_new_stream(oc_.get(), nullptr);
        if (!s.Stream)
            ThrowEngineError(TEngineError::Mux, "Cannot add a stream to " + fileName_);
        Check(avcodec_parameters_copy(s.Stream->codecpar, s.Params.get()), "Stream parameters of ");
        s.Stream->time_base = s.TimeBase;
        if (s.Params->codec_type == AVMEDIA_TYPE_VIDEO) {
            s.Stream->sample_aspect_ratio = s.Params->sample_aspect_ratio;
            s.Stream->avg_frame_rate = s.FrameRate;
        }
    }
    TDictionary options;
    for (const auto& [name, value] : headerOptions_)
        options.Set(name, value);
    Check(avformat_write_header(oc_.get(), options.Address()), "Cannot write the header of ");
    headerWritten_ = true;
    for (TSlot& s : slots_) {
        for (auto& [packet, timeBase] : s.Held)
            Submit(s, packet.get(), timeBase);
        s.Held.clear();
    }
    held_ = 0;
    return true;
}

void TOutputMuxer::Write(int slot, PacketPtr packet, AVRational timeBase) {
    TSlot& s = slots_.at(slot);
    if (s.Dropped)
        return;
    if (!headerWritten_) {
        s.Held.emplace_back(std::move(packet), timeBase);
        ++held_;
        return;
    }
    Submit(s, packet.get(), timeBase);
}

void TOutputMuxer::Submit(TSlot& s, AVPacket* packet, AVRational timeBase) {
    packet->stream_index = s.Stream->index;
    av_packet_rescale_ts(packet, timeBase, s.Stream->time_base);
    Mend(s, packet);
    Check(av_interleaved_write_frame(oc_.get(), packet), "Writing ");
}

// As the ffmpeg command does before its muxer: a packet decoded after the one it depends on gets
// a time between its neighbours, and a time that does not increase is moved just past the last
// one, so that one odd packet costs a little timing instead of the conversion.
void TOutputMuxer::Mend(TSlot& s, AVPacket* p) {
    if (of_->flags & AVFMT_NOTIMESTAMPS) {
        s.LastDts = p->dts;
        return;
    }
    if (p->dts != AV_NOPTS_VALUE && p->pts != AV_NOPTS_VALUE && p->dts > p->pts) {
        const int64_t next = s.LastDts == AV_NOPTS_VALUE ? std::min(p->pts, p->dts) : s.LastDts + 1;
        const int64_t median = p->pts + p->dts + next - std::min({p->pts, p->dts, next}) - std::max({p->pts, p->dts, next});
        av_log(oc_.get(), AV_LOG_WARNING, "Invalid DTS: %lld PTS: %lld in output stream %d, replacing by guess\n",
               static_cast<long long>(p->dts), static_cast<long long>(p->pts), p->stream_index);
        p->pts = p->dts = median;
    }
    const AVMediaType type = s.Stream->codecpar->codec_type;
    if ((type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_SUBTITLE) &&
        p->dts != AV_NOPTS_VALUE && s.LastDts != AV_NOPTS_VALUE) {
        const int64_t least = s.LastDts + !(of_->flags & AVFMT_TS_NONSTRICT);
        if (p->dts < least) {
            const int level = least - p->dts > 2 || type == AVMEDIA_TYPE_VIDEO ? AV_LOG_WARNING : AV_LOG_DEBUG;
            av_log(oc_.get(), level,
                   "Non-monotonous DTS in output stream %d; previous: %lld, current: %lld; changing to %lld\n",
                   p->stream_index, static_cast<long long>(s.LastDts), static_cast<long long>(p->dts),
                   static_cast<long long>(least));
            if (p->pts >= p->dts)
                p->pts = std::max(p->pts, least);
            p->dts = least;
        }
    }
    s.LastDts = p->dts;
}

void TOutputMuxer::Finish() {
    if (!headerWritten_)
        ThrowEngineError(TEngineError::Mux, "Nothing was written to " + fileName_);
    trailerTried_ = true;
    Check(av_write_trailer(oc_.get()), "Finishing ");
    finalSize_ = Size();
    oc_.reset(); // closes the file
    finished_ = true;
}

void TOutputMuxer::Abandon() {
    if (oc_ && headerWritten_ && !trailerTried_) {
        // Closed properly, the partial file is at least readable if it must stay.
        trailerTried_ = true;
        av_write_trailer(oc_.get());
    }
    oc_.reset();
    if (created_) {
        std::remove(fileName_.c_str());
        created_ = false;
    }
    finished_ = true;
}

int64_t TOutputMuxer::Size() const { return oc_ && oc_->pb ? avio_tell(oc_->pb) : finalSize_; }

void TOutputMuxer::Check(int ret, const char* what) {
    if (ret >= 0)
        return;
    // A write the file refused (full disk, read-only medium) is the output's fault, not the muxer's.
    const bool fileFailed = oc_ && oc_->pb && oc_->pb->error < 0;
    ThrowFFmpegError(ret, fileFailed ? TEngineError::Output : TEngineError::Mux, what, fileName_);
}

} // namespace clivora::engine
