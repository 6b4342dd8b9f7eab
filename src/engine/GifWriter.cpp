/*
 * Writes one bitmap as a single-frame GIF. The BGRA pixels are copied into a frame and run through
 * a filter chain that builds a palette from this picture alone and maps the picture onto it with
 * dithering. The paletted result is encoded by the GIF encoder and muxed into path. Each failure
 * returns false with a reason in *error when it is given, and a file that fails after being opened
 * is removed.
 */
#include "engine/GifWriter.h"

#include "engine/EngineError.h"
#include "engine/FFHandles.h"
#include "engine/FilterChain.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

namespace clivora::engine {

namespace {

// This helper always returns false, so each caller can write return Fail(...).
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

} // namespace

bool SaveGifImage(const TBitmap& picture, const std::string& path, std::string* error) {
    if (!picture.Bits || picture.Width <= 0 || picture.Height <= 0)
        return Fail(error, "empty picture");
    FramePtr in(av_frame_alloc()), pal(av_frame_alloc());
    if (!in || !pal) return Fail(error, "out of memory");
    in->format = AV_PIX_FMT_BGRA;
    in->width = picture.Width;
    in->height = picture.Height;
    in->pts = 0;
    // Alignment 0 may give linesize greater than Width*4; the plane copy moves Width*4 bytes per
    // row between the two different strides.
    if (av_frame_get_buffer(in.get(), 0) < 0) return Fail(error, "out of memory");
    av_image_copy_plane(in->data[0], in->linesize[0], picture.Bits, picture.Stride, picture.Width * 4,
                        picture.Height);

    // One palette made from this picture, dithered: far better than a fixed palette.
    TFilterChain chain;
    int ret = 0;
    try {
        TFilterInput fi;
        fi.Type = AVMEDIA_TYPE_VIDEO;
        fi.Width = picture.Width;
        fi.Height = picture.Height;
        fi.PixelFormat = AV_PIX_FMT_BGRA;
        fi.SampleAspect = {1, 1};
        fi.FrameRate = {1, 1};
        // With time base 1/1 and pts 0, Close(1) ends the input one unit after the only frame, so
        // the filters flush and one Pull returns the result.
        fi.TimeBase = {1, 1};
        // split feeds the same picture to both palettegen and paletteuse; reserve_transparent=0
        // leaves every entry for colours.
        chain.Build(fi, "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                        "[b][p]paletteuse=dither=sierra2_4a");
        chain.Push(in.get());
        chain.Close(1);
        // Pull releases whatever pal held first; the frame it returns carries the paletted
        // picture.
        ret = chain.Pull(pal.get());
    } catch (const TEngineException& e) {
        return Fail(error, e.what());
    }
    // A negative code here is EAGAIN or EOF, meaning the chain gave no frame.
    if (ret < 0) return Fail(error, "the palette could not be made: " + ErrorText(ret));

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!codec) return Fail(error, "no GIF encoder");
    CodecContextPtr enc(avcodec_alloc_context3(codec));
    // The encoder takes its size and pixel format from the filtered frame, not from the bitmap.
    enc->width = pal->width;
    enc->height = pal->height;
    enc->pix_fmt = static_cast<AVPixelFormat>(pal->format);
    enc->time_base = {1, 1};
    if ((ret = avcodec_open2(enc.get(), codec, nullptr)) < 0)
        return Fail(error, "the GIF encoder refused the picture: " + ErrorText(ret));

    AVFormatContext* raw = nullptr;
    if ((ret = avformat_alloc_output_context2(&raw, nullptr, "gif", path.c_str())) < 0)
        return Fail(error, ErrorText(ret));
    OutputFormatPtr out(raw);
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    if (!st) return Fail(error, "out of memory");
    avcodec_parameters_from_context(st->codecpar, enc.get());
    st->time_base = enc->time_base;
    // A new file only: the caller chose a free name, and nothing is ever truncated here.
    if ((ret = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return Fail(error, path + ": " + ErrorText(ret));
    // Each later step runs only while ok holds, but avio_closep below still runs, so the file is
    // closed before any remove.
    bool ok = avformat_write_header(out.get(), nullptr) >= 0;
    PacketPtr pkt(av_packet_alloc());
    pal->pts = 0;
    // Sending null after the frame flushes the encoder, so the loop below drains every packet and
    // ends on EOF.
    ok = ok && avcodec_send_frame(enc.get(), pal.get()) >= 0 && avcodec_send_frame(enc.get(), nullptr) >= 0;
    while (ok && (ret = avcodec_receive_packet(enc.get(), pkt.get())) >= 0) {
        pkt->stream_index = st->index;
        // Packets are rescaled because writing the header may change the stream's time base.
        av_packet_rescale_ts(pkt.get(), enc->time_base, st->time_base);
        ok = av_interleaved_write_frame(out.get(), pkt.get()) >= 0;
    }
    ok = ok && av_write_trailer(out.get()) >= 0;
    const bool flushed = avio_closep(&out->pb) >= 0;
    if (!ok || !flushed) {
        std::remove(path.c_str());
        return Fail(error, path + ": the file could not be written");
    }
    return true;
}

} // namespace clivora::engine
