#pragma once
// RAII owners for FFmpeg's C handles, so no logic code frees them by hand. Each owner belongs to
// whoever holds it; none is shared between threads.
#include "engine/BoundedFile.h"
#include "engine/EngineError.h"

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace clivora::engine {

struct InputFormatDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputFormatDeleter {
    void operator()(AVFormatContext* c) const {
        if (c && c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct DictDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
struct FilterInOutDeleter {
    void operator()(AVFilterInOut* i) const { avfilter_inout_free(&i); }
};
struct CodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutDeleter>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersDeleter>;

// A channel layout value (a custom-order layout owns a channel map).
class TChannelLayout {
public:
    TChannelLayout() = default;
    explicit TChannelLayout(const AVChannelLayout& other) { av_channel_layout_copy(&layout_, &other); }
    TChannelLayout(const TChannelLayout& other) : TChannelLayout(other.layout_) {}
    TChannelLayout& operator=(const TChannelLayout& other) {
        if (this != &other)
            av_channel_layout_copy(&layout_, &other.layout_); // uninits the old one first
        return *this;
    }
    ~TChannelLayout() { av_channel_layout_uninit(&layout_); }
    // The usual layout for a channel count.
    static TChannelLayout Default(int channels) {
        TChannelLayout l;
        av_channel_layout_default(&l.layout_, channels);
        return l;
    }
    const AVChannelLayout& Get() const { return layout_; }
    std::string Describe() const {
        char text[128] = {};
        av_channel_layout_describe(&layout_, text, sizeof text);
        return text;
    }

private:
    AVChannelLayout layout_{};
};

// An option dictionary handed to an FFmpeg call that takes AVDictionary** (and leaves in it the
// entries it did not use). Frees what is left.
class TDictionary {
public:
    TDictionary() = default;
    TDictionary(const TDictionary&) = delete;
    TDictionary& operator=(const TDictionary&) = delete;
    ~TDictionary() { av_dict_free(&dict_); }
    void Set(const std::string& key, const std::string& value) { av_dict_set(&dict_, key.c_str(), value.c_str(), 0); }
    void SetInt(const std::string& key, int64_t value) { av_dict_set_int(&dict_, key.c_str(), value, 0); }
    AVDictionary** Address() { return &dict_; }
    const AVDictionary* Get() const { return dict_; }
    // The entries left, one after another (nullptr after the last).
    const AVDictionaryEntry* Next(const AVDictionaryEntry* previous) const {
        return av_dict_get(dict_, "", previous, AV_DICT_IGNORE_SUFFIX);
    }

private:
    AVDictionary* dict_ = nullptr;
};

inline FramePtr MakeFrame() { return FramePtr(av_frame_alloc()); }
inline PacketPtr MakePacket() { return PacketPtr(av_packet_alloc()); }

// FFmpeg's text for an error code (ErrorText, under its older name).
inline std::string AvError(int code) { return ErrorText(code); }

// Opens a media file (in the named format when one is given) and reads its stream facts.
// Null with the reason in *error when that fails, also when the file is no regular file.
inline InputFormatPtr OpenInput(const std::string& fileName, const std::string& format, std::string* error) {
    const AVInputFormat* ifmt = nullptr;
    if (!format.empty() && !(ifmt = av_find_input_format(format.c_str()))) {
        *error = "Unknown input format: " + format;
        return nullptr;
    }
    // A pipe or a device given as a source would hold the open (or never end): only a regular
    // file is handed to a demuxer that reads a file.
    if (!ifmt || !(ifmt->flags & AVFMT_NOFILE)) {
        const TFileCheck check = CheckMediaSource(fileName);
        if (!check.Ok()) {
            *error = fileName + ": " + check.Reason;
            return nullptr;
        }
    }
    AVFormatContext* raw = nullptr;
    int ret = avformat_open_input(&raw, fileName.c_str(), ifmt, nullptr);
    if (ret < 0) {
        *error = fileName + ": " + AvError(ret);
        return nullptr;
    }
    InputFormatPtr ctx(raw);
    if ((ret = avformat_find_stream_info(ctx.get(), nullptr)) < 0) {
        *error = fileName + ": " + AvError(ret);
        return nullptr;
    }
    return ctx;
}

// Microseconds of a timestamp in the given time base.
inline int64_t ToMicro(int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, AVRational{1, 1000000}); }

} // namespace clivora::engine
