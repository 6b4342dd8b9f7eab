/*
 * Opens a media file, or evaluates a script, through FFmpeg and reports its format, container
 * metadata and per-stream facts. LoadFile refuses paths that are not regular files, then opens the
 * input and keeps the context only when it has at least one stream; the reason for any failure is
 * kept in lastErrMsg_. Every query reads the held context and gives empty, zero or -1 answers when
 * nothing is open or the stream index is out of range.
 */
#include "engine/Decoder.h"

#include "engine/BoundedFile.h"
#include "engine/Logger.h"
#include "engine/script/ScriptSource.h"

#include <sys/stat.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace clivora::engine {
namespace {

// A key the dictionary lacks gives an empty string.
std::string Meta(const AVDictionary* d, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
    return e ? e->value : "";
}

// A missing timestamp stays kNoTime instead of being scaled into a meaningless number.
int64_t Scaled(int64_t ts, AVRational tb) { return ts == AV_NOPTS_VALUE ? kNoTime : ToMicro(ts, tb); }

// What every stream's facts share.
template <class TInfo>
void FillCommon(TInfo& i, const AVStream* s) {
    i.Language = Meta(s->metadata, "language");
    i.CodecName = avcodec_get_name(s->codecpar->codec_id);
    // The raw values, in the stream's own time base, are kept beside the scaled ones.
    i.StartTime = s->start_time == AV_NOPTS_VALUE ? kNoTime : s->start_time;
    i.StartTimeScaled = Scaled(s->start_time, s->time_base);
    i.Duration = s->duration == AV_NOPTS_VALUE ? kNoTime : s->duration;
    i.DurationScaled = Scaled(s->duration, s->time_base);
    i.BitRate = s->codecpar->bit_rate;
}

} // namespace

TFFDecoder::~TFFDecoder() = default;

bool TFFDecoder::LoadFile(const std::string& fileName, const std::string& formatName) {
    TFFLogger::Instance().Install(); // probing makes FFmpeg talk: into the log, not the terminal
    // Closing first means a failed load leaves the decoder closed rather than still holding the
    // previous file.
    CloseFile();
    lastErrMsg_.clear();
    // A pipe, a device or a folder is refused for what it is: opened, a pipe would wait for a
    // writer and a device would never end.
    if (const TFileCheck check = CheckRegularFile(fileName); !check.Ok()) {
        // A missing file reads "No such file or directory"; other refusals keep the check's own
        // reason.
        lastErrMsg_ = fileName + ": " +
                      (check.Problem == TFileProblem::Missing ? std::string("No such file or directory") : check.Reason);
        return false;
    }
    // An explicit format beats the forced one; when both are empty the format is detected.
    const std::string fmt = !formatName.empty() ? formatName : forceFormat_;
    TInputSettings settings;
    settings.Format = fmt;
    // A script is evaluated: its result's size, rate, length and channels are what it holds.
    InputFormatPtr ctx = SourceKindOf(fileName, settings) == TSourceKind::Script
                             ? script::ProbeScript(fileName, &lastErrMsg_)
                             : OpenInput(fileName, fmt, &lastErrMsg_);
    if (!ctx)
        return false;
    // A context without streams is dropped on return, and the decoder stays closed.
    if (ctx->nb_streams == 0) {
        lastErrMsg_ = fileName + ": no audio or video stream";
        return false;
    }
    // Stored only now, so IsOpen is true only for a file that has at least one stream.
    ctx_ = std::move(ctx);
    fileName_ = fileName;
    return true;
}

void TFFDecoder::CloseFile() {
    ctx_.reset();
    fileName_.clear();
}

std::string TFFDecoder::FormatName() const {
    if (!ctx_)
        return "";
    // A single picture opens through an image pipe demuxer ("png_pipe"); callers know it as a
    // still image by the name "image2".
    const std::string name = ctx_->iformat->name;
    // "png_pipe" gives "image2"; the length test keeps a name that is only "_pipe" unchanged.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0)
        return "image2";
    return name;
}

std::string TFFDecoder::FormatLongName() const {
    return ctx_ && ctx_->iformat->long_name ? ctx_->iformat->long_name : "";
}

// 0 when nothing is open or the context has no I/O layer.
int64_t TFFDecoder::FileSize() const { return ctx_ && ctx_->pb ? avio_size(ctx_->pb) : 0; }

TFileStreamInfo TFFDecoder::FileStreamInfo() const {
    TFileStreamInfo i;
    if (!ctx_)
        return i;
    i.StartTime = ctx_->start_time == AV_NOPTS_VALUE ? kNoTime : ctx_->start_time;
    i.Duration = ctx_->duration == AV_NOPTS_VALUE ? kNoTime : ctx_->duration;
    i.BitRate = ctx_->bit_rate;
    const AVDictionary* m = ctx_->metadata;
    i.Year = Meta(m, "date");
    i.Track = Meta(m, "track");
    i.Title = Meta(m, "title");
    i.Author = Meta(m, "artist");
    // "artist" is preferred; "author" is the fallback.
    if (i.Author.empty())
        i.Author = Meta(m, "author");
    i.Copyright = Meta(m, "copyright");
    i.Comment = Meta(m, "comment");
    i.Album = Meta(m, "album");
    i.Genre = Meta(m, "genre");
    return i;
}

const AVStream* TFFDecoder::Stream(int index) const {
    if (!ctx_ || index < 0 || index >= static_cast<int>(ctx_->nb_streams))
        return nullptr;
    return ctx_->streams[index];
}

TVideoStreamInfo TFFDecoder::VideoStreamInfo(int index) const {
    TVideoStreamInfo v;
    const AVStream* s = Stream(index);
    if (!s || s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return v;
    const AVCodecParameters* p = s->codecpar;
    FillCommon(v, s);
    v.Width = p->width;
    v.Height = p->height;
    // An unknown or invalid sample aspect ratio becomes 1:1, square pixels.
    AVRational sar = av_guess_sample_aspect_ratio(ctx_.get(), const_cast<AVStream*>(s), nullptr);
    if (sar.num <= 0 || sar.den <= 0)
        sar = {1, 1};
    v.SAR = {sar.num, sar.den};
    v.SampleAspectRatio = static_cast<float>(av_q2d(sar));
    AVRational dar{};
    // Example: 720 by 576 with SAR 16:15 gives 11520 / 8640, reduced to 4:3; both terms are kept
    // within 1024 * 1024.
    if (p->width > 0 && p->height > 0)
        av_reduce(&dar.num, &dar.den, static_cast<int64_t>(p->width) * sar.num,
                  static_cast<int64_t>(p->height) * sar.den, 1024 * 1024);
    // Without a size the ratio stays 0/0: stored as 0/1, with DisplayAspectRatio 0.
    v.DAR = {dar.num, dar.den == 0 ? 1 : dar.den};
    v.DisplayAspectRatio = dar.den ? static_cast<float>(av_q2d(dar)) : 0.f;
    const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format));
    v.PixFmt = pix ? pix : "";
    AVRational fr = av_guess_frame_rate(ctx_.get(), const_cast<AVStream*>(s), nullptr);
    v.FrameRate = {fr.num, fr.den == 0 ? 1 : fr.den};
    // Left at 0/1 when the container gives no usable average.
    if (s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0)
        v.AvgFrameRate = {s->avg_frame_rate.num, s->avg_frame_rate.den};
    return v;
}

TAudioStreamInfo TFFDecoder::AudioStreamInfo(int index) const {
    TAudioStreamInfo a;
    const AVStream* s = Stream(index);
    if (!s || s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return a;
    const AVCodecParameters* p = s->codecpar;
    FillCommon(a, s);
    a.Channels = p->ch_layout.nb_channels;
    a.SampleRate = p->sample_rate;
    const char* fmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(p->format));
    a.SampleFormat = fmt ? fmt : "";
    return a;
}

bool TFFDecoder::IsAudioStream(int i) const {
    const AVStream* s = Stream(i);
    return s && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

bool TFFDecoder::IsVideoStream(int i) const {
    const AVStream* s = Stream(i);
    return s && s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

int TFFDecoder::StreamCount() const { return ctx_ ? static_cast<int>(ctx_->nb_streams) : 0; }

int TFFDecoder::CountOf(AVMediaType type) const {
    int n = 0;
    for (int i = 0; i < StreamCount(); ++i)
        if (ctx_->streams[i]->codecpar->codec_type == type)
            ++n;
    return n;
}

int TFFDecoder::VideoStreamCount() const { return CountOf(AVMEDIA_TYPE_VIDEO); }
int TFFDecoder::AudioStreamCount() const { return CountOf(AVMEDIA_TYPE_AUDIO); }
int TFFDecoder::SubtitleStreamCount() const { return CountOf(AVMEDIA_TYPE_SUBTITLE); }

int TFFDecoder::FirstVideoStreamIndex() const {
    // Attached pictures such as cover art are skipped, so an audio file with only a cover gives
    // -1.
    for (int i = 0; i < StreamCount(); ++i)
        if (IsVideoStream(i) && !(ctx_->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return i;
    return -1;
}

int TFFDecoder::FirstAudioStreamIndex() const {
    for (int i = 0; i < StreamCount(); ++i)
        if (IsAudioStream(i))
            return i;
    return -1;
}

} // namespace clivora::engine
