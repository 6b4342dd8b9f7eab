/*
 * Reads a picture subtitle stream, from a VobSub index or a media file, into memory. Each decoded
 * palette bitmap becomes straight-alpha BGRA with its canvas position and its display window in
 * milliseconds. OpenPictures finds the stream, opens its decoder and discards every other stream.
 * Read decodes every packet, sorts the events, clips each one to the next start and settles the
 * canvas size; At then finds the event on show by binary search. CheckVobSub checks the .sub file
 * and decodes until the first subtitle that has a rect.
 */
#include "engine/SubtitlePictures.h"

#include "engine/BoundedFile.h"
#include "engine/FFHandles.h"

#include <algorithm>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>

namespace clivora::engine {
namespace {

// A film's picture subtitles take some megabytes as pictures; far more is not a subtitle.
constexpr size_t kMaxBytes = size_t{256} << 20;

bool EndsWithIdx(const std::string& path) {
    // Case-insensitive, so ".IDX" and ".Idx" match too.
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".idx") == 0;
}

bool IsPictureCodec(AVCodecID id) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    // Only codecs that FFmpeg marks as bitmap subtitles count; text subtitle codecs are refused.
    return d && (d->props & AV_CODEC_PROP_BITMAP_SUB);
}

// The decoder for the file's picture subtitle stream (-1: the first); throws naming the file.
struct TOpened {
    InputFormatPtr Ctx;
    CodecContextPtr Dec;
    int Stream = -1;
};

TOpened OpenPictures(const std::string& path, int stream) {
    TOpened o;
    std::string error;
    // An .idx path forces the vobsub demuxer; any other path passes no format name.
    o.Ctx = OpenInput(path, EndsWithIdx(path) ? "vobsub" : "", &error);
    if (!o.Ctx) throw std::runtime_error("cannot read the subtitle pictures of " + error);
    // With -1 the first subtitle stream with a bitmap codec is taken.
    if (stream < 0) {
        for (unsigned i = 0; i < o.Ctx->nb_streams && stream < 0; ++i)
            if (o.Ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE &&
                IsPictureCodec(o.Ctx->streams[i]->codecpar->codec_id))
                stream = static_cast<int>(i);
    }
    // An index the caller gave is checked too: one out of range, or one that is not a picture
    // stream, throws.
    if (stream < 0 || stream >= static_cast<int>(o.Ctx->nb_streams) ||
        !IsPictureCodec(o.Ctx->streams[stream]->codecpar->codec_id))
        throw std::runtime_error("\"" + path + "\" holds no subtitle pictures");
    AVStream* st = o.Ctx->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) throw std::runtime_error("no decoder for the subtitle pictures of \"" + path + "\"");
    o.Dec.reset(avcodec_alloc_context3(codec));
    if (!o.Dec || avcodec_parameters_to_context(o.Dec.get(), st->codecpar) < 0)
        throw std::runtime_error("out of memory for the subtitle pictures of \"" + path + "\"");
    // Gives the decoder the stream's time base for the times of its packets.
    o.Dec->pkt_timebase = st->time_base;
    if (avcodec_open2(o.Dec.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot decode the subtitle pictures of \"" + path + "\"");
    // Every other stream is discarded, so the demuxer does not return their packets.
    for (unsigned i = 0; i < o.Ctx->nb_streams; ++i)
        o.Ctx->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    o.Stream = stream;
    return o;
}

} // namespace

std::string TSubtitlePictures::PicturesOf(const std::string& idxPath) {
    // Only an exact ".IDX" gives ".SUB"; any other case, such as ".Idx", pairs with ".sub".
    const std::string stem = idxPath.substr(0, idxPath.size() - 4);
    return stem + (idxPath.compare(idxPath.size() - 4, 4, ".IDX") == 0 ? ".SUB" : ".sub");
}

void TSubtitlePictures::CheckVobSub(const std::string& idxPath) {
    const std::string sub = PicturesOf(idxPath);
    // The demuxer opens the pictures itself, behind the index: checked here, a pipe or a device
    // in their place is refused instead of holding the open.
    if (const TFileCheck check = CheckRegularFile(sub); !check.Ok())
        throw std::runtime_error("cannot open the subtitle pictures \"" + sub + "\" that \"" + idxPath +
                                 "\" indexes: " + check.Reason);
    TOpened o = OpenPictures(idxPath, -1);
    PacketPtr pkt = MakePacket();
    // Decodes until one packet gives a subtitle with at least one rect; packets of other streams
    // are only released.
    while (av_read_frame(o.Ctx.get(), pkt.get()) >= 0) {
        AVSubtitle s{};
        int got = 0;
        const bool ours = pkt->stream_index == o.Stream;
        // -1 marks a packet of another stream as not decoded.
        const int r = ours ? avcodec_decode_subtitle2(o.Dec.get(), &s, &got, pkt.get()) : -1;
        av_packet_unref(pkt.get());
        if (r >= 0 && got) {
            const bool picture = s.num_rects > 0;
            avsubtitle_free(&s);
            if (picture) return;
        }
    }
    throw std::runtime_error("\"" + sub + "\" holds no subtitle picture that can be read");
}

std::shared_ptr<const TSubtitlePictures> TSubtitlePictures::Read(const std::string& path, int stream,
                                                                 int canvasWidth, int canvasHeight) {
    TOpened o = OpenPictures(path, stream);
    AVFormatContext* ctx = o.Ctx.get();
    AVCodecContext* dec = o.Dec.get();
    stream = o.Stream;
    AVStream* st = ctx->streams[stream];

    auto out = std::shared_ptr<TSubtitlePictures>(new TSubtitlePictures());
    std::vector<TEvent> events; // empty events stand for "nothing from here on"
    size_t bytes = 0;
    PacketPtr pkt = MakePacket();
    while (av_read_frame(ctx, pkt.get()) >= 0) {
        if (pkt->stream_index != stream) {
            av_packet_unref(pkt.get());
            continue;
        }
        // The packet's time in milliseconds; a packet without one counts from 0.
        const int64_t pts = pkt->pts == AV_NOPTS_VALUE ? 0 : ToMicro(pkt->pts, st->time_base) / 1000;
        AVSubtitle sub{};
        int got = 0;
        const int r = avcodec_decode_subtitle2(dec, &sub, &got, pkt.get());
        av_packet_unref(pkt.get());
        // Packets that fail to decode, or give no subtitle, are skipped rather than ending the
        // read.
        if (r < 0 || !got) continue;
        TEvent e;
        e.StartMs = pts + sub.start_display_time;
        // The end is kept only when it is after the start and not UINT32_MAX; otherwise EndMs
        // stays open until the next event clips it.
        if (sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX)
            e.EndMs = pts + sub.end_display_time;
        // An event with no usable rect is still kept here, so that its start can end the event
        // before it.
        for (unsigned i = 0; i < sub.num_rects; ++i) {
            const AVSubtitleRect* rect = sub.rects[i];
            // Only bitmap rects with both pixels and a palette, and a positive size, are used.
            if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1] || rect->w <= 0 ||
                rect->h <= 0)
                continue;
            TPicture p;
            p.X = rect->x;
            p.Y = rect->y;
            p.Width = rect->w;
            p.Height = rect->h;
            bytes += static_cast<size_t>(rect->w) * rect->h * 4;
            // The limit counts the BGRA size of all pictures together and is checked before each
            // allocation.
            if (bytes > kMaxBytes) {
                avsubtitle_free(&sub);
                throw std::runtime_error("the subtitle pictures of \"" + path + "\" take more than " +
                                         std::to_string(kMaxBytes >> 20) + " MB");
            }
            p.Bgra.resize(static_cast<size_t>(rect->w) * rect->h * 4);
            const auto* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
            for (int y = 0; y < rect->h; ++y)
                for (int x = 0; x < rect->w; ++x) {
                    // Each byte of data[0] indexes the palette in data[1]; rows step by linesize,
                    // which may be wider than w.
                    const uint32_t argb = palette[rect->data[0][y * rect->linesize[0] + x]];
                    uint8_t* px = &p.Bgra[(static_cast<size_t>(y) * rect->w + x) * 4];
                    px[0] = argb & 0xff;
                    px[1] = (argb >> 8) & 0xff;
                    px[2] = (argb >> 16) & 0xff;
                    px[3] = (argb >> 24) & 0xff;
                }
            e.Pictures.push_back(std::move(p));
        }
        avsubtitle_free(&sub);
        events.push_back(std::move(e));
    }
    // A stable sort keeps packet order among events that have the same start.
    std::stable_sort(events.begin(), events.end(),
                     [](const TEvent& a, const TEvent& b) { return a.StartMs < b.StartMs; });
    // A picture shows until its own end, or until the next one (or an empty one) takes its place.
    for (size_t i = 0; i < events.size(); ++i) {
        // Example: events at 1000 with no end and at 3000 make the first [1000, 3000). Empty
        // events and those clipped to no length are dropped only after they have clipped the one
        // before.
        if (i + 1 < events.size()) events[i].EndMs = std::min(events[i].EndMs, events[i + 1].StartMs);
        if (!events[i].Pictures.empty() && events[i].EndMs > events[i].StartMs)
            out->events_.push_back(std::move(events[i]));
    }
    // The canvas is the decoder's size, else the stream's, else the caller's.
    out->width_ = dec->width > 0 ? dec->width : st->codecpar->width > 0 ? st->codecpar->width : canvasWidth;
    out->height_ = dec->height > 0 ? dec->height : st->codecpar->height > 0 ? st->codecpar->height : canvasHeight;
    // A size more than twice the caller's canvas in either direction is replaced by the caller's;
    // the 64-bit products cannot overflow.
    if (canvasWidth > 0 && canvasHeight > 0 &&
        (out->width_ > 2 * int64_t{canvasWidth} || out->height_ > 2 * int64_t{canvasHeight})) {
        out->width_ = canvasWidth;
        out->height_ = canvasHeight;
    }
    if (out->width_ <= 0 || out->height_ <= 0)
        throw std::runtime_error("\"" + path + "\" does not say what picture size its subtitles were made for");
    return out;
}

const TSubtitlePictures::TEvent* TSubtitlePictures::At(int64_t ms) const {
    // Finds the last event that starts at or before ms; it is on show only while ms is before its
    // end. Example: with [1000, 3000) and [5000, 6000), ms 4000 finds the first and returns null.
    auto it = std::upper_bound(events_.begin(), events_.end(), ms,
                               [](int64_t t, const TEvent& e) { return t < e.StartMs; });
    if (it == events_.begin()) return nullptr;
    --it;
    return ms < it->EndMs ? &*it : nullptr;
}

} // namespace clivora::engine
