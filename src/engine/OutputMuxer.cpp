#include "engine/OutputMuxer.h"

#include "engine/Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace clivora::engine {
namespace {

// Packets held back until every stream's encoder is open and the header can be written.
constexpr size_t kMaxHeldPackets = 4096;

// The part files this process is writing, for RemoveAllPartFiles; every creation, publication
// and removal of one happens under the lock, so none is created or renamed behind its back.
struct TParts {
    std::mutex Lock;
    std::set<std::string> Names;
    bool Ending = false; // RemoveAllPartFiles ran: no more part files
};
TParts& Parts() {
    static TParts parts;
    return parts;
}

} // namespace

// A named muxer must exist by that name; only without one does the file name decide.
const AVOutputFormat* TOutputMuxer::FindFormat(const std::string& format, const std::string& fileName) {
    if (!format.empty())
        return av_guess_format(format.c_str(), nullptr, nullptr);
    return av_guess_format(nullptr, fileName.c_str(), nullptr);
}

TOutputMuxer::TOutputMuxer(std::string fileName, const std::string& format, bool replaceExisting)
    : fileName_(std::move(fileName)), replace_(replaceExisting) {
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

std::string TOutputMuxer::PartNameFor(const std::string& fileName, int attempt) {
    const size_t slash = fileName.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    std::string part = folder + "." + name + "." + std::to_string(::getpid());
    if (attempt > 0)
        part += "-" + std::to_string(attempt);
    return part + kPartSuffix;
}

std::string TOutputMuxer::NumberedName(const std::string& fileName, int n) {
    const size_t slash = fileName.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot <= start)
        dot = fileName.size(); // no extension (a leading dot names a hidden file, not one)
    return fileName.substr(0, dot) + "_" + std::to_string(n) + fileName.substr(dot);
}

// The one place the output file is created: exclusively, and never through a link.
void TOutputMuxer::OpenFile() {
    TParts& parts = Parts();
    std::lock_guard lock(parts.Lock);
    if (parts.Ending)
        ThrowEngineError(TEngineError::Output, "Cannot create " + fileName_ + ": the program is ending");
    for (int attempt = 0;; ++attempt) {
        partName_ = PartNameFor(fileName_, attempt);
        const int fd = ::open(partName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            created_ = true;
            parts.Names.insert(partName_);
            break;
        }
        if (errno != EEXIST || attempt >= 100)
            ThrowEngineError(TEngineError::Output,
                             "Cannot create " + fileName_ + ": " + ErrorText(AVERROR(errno)));
    }
    const int r = avio_open2(&oc_->pb, partName_.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (r < 0)
        ThrowFFmpegError(r, TEngineError::Output, "Cannot create ", fileName_);
}

namespace {

// Gives part the name target unless something (a file, a link, a folder) has it: 0, EEXIST, or
// another errno.
int RenameNoReplace(const std::string& part, const std::string& target) {
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that rename: a hard link is just as exclusive.
    if (::link(part.c_str(), target.c_str()) == 0) {
        ::unlink(part.c_str());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Nor hard links (FAT): look first, then rename; a small window, but the best there is.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(part.c_str(), target.c_str()) == 0 ? 0 : errno;
}

} // namespace

void TOutputMuxer::Publish() {
    if (!created_)
        return; // the muxer wrote its own files
    TParts& parts = Parts();
    std::lock_guard lock(parts.Lock);
    if (parts.Ending)
        ThrowEngineError(TEngineError::Output, "Cannot name " + fileName_ + ": the program is ending");
    if (replace_) {
        if (::rename(partName_.c_str(), fileName_.c_str()) != 0)
            ThrowEngineError(TEngineError::Output, "Cannot replace " + fileName_ + ": " + ErrorText(AVERROR(errno)));
    } else {
        // The name was free when it was chosen; if it has been taken since (another run, a link
        // someone left), the next numbered name is taken instead, as the program's rule does.
        std::string target = fileName_;
        for (int n = 1;; ++n) {
            const int r = RenameNoReplace(partName_, target);
            if (r == 0)
                break;
            if (r != EEXIST || n > 10000)
                ThrowEngineError(TEngineError::Output, "Cannot name " + target + ": " + ErrorText(AVERROR(r)));
            target = NumberedName(fileName_, n);
        }
        fileName_ = target;
    }
    created_ = false;
    parts.Names.erase(partName_);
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
    if (oc_->pb && (oc_->pb->error < 0 || avio_closep(&oc_->pb) < 0))
        ThrowEngineError(TEngineError::Output, "Cannot finish writing " + fileName_); // full disk at the last flush
    oc_.reset();
    Publish();
    finished_ = true;
}

void TOutputMuxer::Abandon() {
    oc_.reset(); // no trailer: the part file goes anyway
    if (created_) {
        TParts& parts = Parts();
        std::lock_guard lock(parts.Lock);
        if (parts.Names.erase(partName_)) // else RemoveAllPartFiles took it already
            std::remove(partName_.c_str());
        created_ = false;
    }
    finished_ = true;
}

void TOutputMuxer::RemoveAllPartFiles() {
    TParts& parts = Parts();
    std::lock_guard lock(parts.Lock);
    parts.Ending = true;
    for (const std::string& name : parts.Names)
        ::unlink(name.c_str());
    parts.Names.clear();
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
