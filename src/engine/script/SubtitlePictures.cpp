/*
 * Opens a VobSub index through libavformat, decodes its bitmap subtitle packets with libavcodec
 * and turns each one into a full-canvas RGBA frame stamped in milliseconds. Decode reads packets
 * until one picture decodes and queues it in ready_. When the previous picture's end time falls
 * before it, an empty frame is queued ahead of it. Next drains that queue and puts one empty frame
 * at 0 ms in front. clearAt_ carries the pending end time from one Decode call to the next.
 * OpenFile resets the queue and every flag, so Restart replays the file from its first picture.
 */
#include "engine/script/SubtitlePictures.h"

#include <cstring>
#include <stdexcept>

namespace clivora::engine::script {

std::shared_ptr<TSubtitlePictures> TSubtitlePictures::Open(const std::string& idxPath, int videoWidth,
                                                           int videoHeight) {
    std::shared_ptr<TSubtitlePictures> p(new TSubtitlePictures(idxPath));
    p->OpenFile();
    // When the index gives no frame size, the caller's video size is used, so pictures still land
    // on a canvas of known size.
    if (p->width_ <= 0 || p->height_ <= 0) {
        p->width_ = videoWidth;
        p->height_ = videoHeight;
    }
    return p;
}

void TSubtitlePictures::OpenFile() {
    std::string error;
    ctx_ = OpenInput(path_, "vobsub", &error);
    if (!ctx_) throw std::runtime_error("cannot read the VobSub subtitle " + error);
    // This takes the first subtitle stream as libavformat ranks them; Decode drops the packets of
    // every other stream.
    stream_ = av_find_best_stream(ctx_.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (stream_ < 0) throw std::runtime_error("\"" + path_ + "\" holds no subtitle pictures");
    const AVCodecParameters* par = ctx_->streams[stream_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) throw std::runtime_error("no decoder for the pictures of \"" + path_ + "\"");
    dec_.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec_.get(), par);
    // Packet times are read in the stream's time base, which Decode also uses to convert pts.
    dec_->pkt_timebase = ctx_->streams[stream_]->time_base;
    if (avcodec_open2(dec_.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot decode the pictures of \"" + path_ + "\"");
    // The decoder's size wins and the stream parameters are the fallback; both may stay 0, in
    // which case Open replaces them.
    width_ = dec_->width > 0 ? dec_->width : par->width;
    height_ = dec_->height > 0 ? dec_->height : par->height;
    packet_ = MakePacket();
    ready_.clear();
    startedBlank_ = false;
    end_ = false;
    clearAt_ = -1;
}

void TSubtitlePictures::Restart() {
    OpenFile();
}

FramePtr TSubtitlePictures::Canvas(int64_t pts) const {
    FramePtr f = MakeFrame();
    f->format = AV_PIX_FMT_RGBA;
    f->width = width_;
    f->height = height_;
    if (av_frame_get_buffer(f.get(), 0) < 0) throw std::runtime_error("out of memory for a subtitle picture");
    // Rows are cleared one at a time because linesize may be wider than width*4; all-zero RGBA is
    // fully transparent.
    for (int y = 0; y < height_; ++y)
        std::memset(f->data[0] + y * f->linesize[0], 0, static_cast<size_t>(width_) * 4);
    f->pts = pts;
    return f;
}

bool TSubtitlePictures::Decode() {
    while (av_read_frame(ctx_.get(), packet_.get()) >= 0) {
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_.get());
            continue;
        }
        AVSubtitle sub{};
        int got = 0;
        // A packet without a pts counts as starting at 0.
        const int64_t pts = packet_->pts == AV_NOPTS_VALUE
                                ? 0
                                : ToMicro(packet_->pts, ctx_->streams[stream_]->time_base) / 1000;
        const int r = avcodec_decode_subtitle2(dec_.get(), &sub, &got, packet_.get());
        av_packet_unref(packet_.get());
        if (r < 0 || !got) continue;
        // start_display_time is a millisecond offset from the packet's pts. For example, a picture
        // on show until 3000 followed by one at 5000 queues an empty frame at 3000 first. If the
        // next picture starts at or before 3000, no empty frame is queued and the new picture
        // simply replaces the old one.
        const int64_t start = pts + sub.start_display_time;
        // A picture shows until the next one, or its own end time when it gives one.
        if (clearAt_ >= 0 && clearAt_ < start) ready_.push_back(Canvas(clearAt_));
        FramePtr f = Canvas(start);
        for (unsigned i = 0; i < sub.num_rects; ++i) {
            const AVSubtitleRect* rect = sub.rects[i];
            // Only bitmap rects that carry both their index plane and their palette are drawn;
            // other rects are skipped.
            if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1]) continue;
            // data[1] holds the palette as 32-bit ARGB entries, indexed by each byte of data[0].
            const uint32_t* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
            for (int y = 0; y < rect->h; ++y) {
                const int dy = rect->y + y;
                // Pixels outside the canvas are clipped, so a rect that is larger than the canvas
                // or offset from it writes only the part that overlaps.
                if (dy < 0 || dy >= height_) continue;
                for (int x = 0; x < rect->w; ++x) {
                    const int dx = rect->x + x;
                    if (dx < 0 || dx >= width_) continue;
                    const uint32_t argb = palette[rect->data[0][y * rect->linesize[0] + x]];
                    uint8_t* px = f->data[0] + dy * f->linesize[0] + dx * 4;
                    // ARGB is reordered into the frame's RGBA byte order: red, green, blue, then
                    // alpha.
                    px[0] = (argb >> 16) & 0xff;
                    px[1] = (argb >> 8) & 0xff;
                    px[2] = argb & 0xff;
                    px[3] = (argb >> 24) & 0xff;
                }
            }
        }
        // An end time of UINT32_MAX, or one not after the start, leaves the picture on show until
        // the next one.
        clearAt_ = sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX
                       ? pts + sub.end_display_time
                       : -1;
        avsubtitle_free(&sub);
        ready_.push_back(std::move(f));
        // Each call yields one decoded picture; ready_ may now hold it plus an empty frame queued
        // before it.
        return true;
    }
    // At the end of the file, a picture still on show gets its closing empty frame.
    if (clearAt_ >= 0) {
        ready_.push_back(Canvas(clearAt_));
        clearAt_ = -1;
    }
    return false;
}

FramePtr TSubtitlePictures::Next() {
    // Decodes until a frame is queued or the file is exhausted; once end_ is set, no further reads
    // happen.
    while (ready_.empty() && !end_)
        end_ = !Decode();
    if (!startedBlank_) {
        startedBlank_ = true;
        // The first frame returned is an empty one at 0 unless the first picture itself starts at
        // 0 or earlier, so the overlay starts out transparent.
        if (ready_.empty() || ready_.front()->pts > 0)
            return Canvas(0); // nothing shows before the first subtitle
    }
    if (ready_.empty()) return nullptr;
    FramePtr f = std::move(ready_.front());
    ready_.pop_front();
    return f;
}

} // namespace clivora::engine::script
