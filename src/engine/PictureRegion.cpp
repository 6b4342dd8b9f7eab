/*
 * Converts one rectangle of a decoded frame to BGRA and back, touching only that rectangle's
 * bytes. Aligned rounds and clips the asked rectangle. Load must then be given that band: it
 * records it, converts it into the reused bitmap and prepares the reverse converter. Store writes
 * the bitmap back through the same plane offsets, which Planes computes from the band Load
 * recorded. So Store depends on a Load on a frame of the same format and size.
 */
#include "engine/PictureRegion.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace clivora::engine {

// Example for yuv420p on 100x100 with First 5, Last 11, Left 40, Right 70: alignY is 2 and alignX
// is 32, giving First 4, Last 12, Left 32, Right 96.
TPictureRegion::TBand TPictureRegion::Aligned(const AVFrame* f, TBand p) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    // The vertical chroma subsampling, so the band starts and ends on a whole chroma row; 1 when
    // the format has no descriptor.
    const int alignY = desc ? 1 << desc->log2_chroma_h : 1;
    // Palette, bit-packed and hardware formats cannot be cut sideways, so they take the full
    // width; so does an unknown format.
    const bool columns =
        desc && !(desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL));
    // At least 32 pixels, or more when chroma is subsampled more widely.
    const int alignX = std::max(32, desc ? 1 << desc->log2_chroma_w : 1);
    p.First = std::max(p.First, 0) / alignY * alignY;
    p.Last = std::min(f->height, (std::min(p.Last, f->height) + alignY - 1) / alignY * alignY);
    p.Left = columns ? std::clamp(p.Left, 0, f->width) / alignX * alignX : 0;
    // Widened to 64 bits so that adding alignX - 1 cannot overflow when Right is near the int
    // limit.
    p.Right = columns ? static_cast<int>(std::min<int64_t>(
                            f->width, (std::min(p.Right, f->width) + int64_t{alignX} - 1) / alignX * alignX))
                      : f->width;
    // A band with no columns is made empty by its rows as well, so callers test only First >=
    // Last.
    if (p.Left >= p.Right) p.First = p.Last;
    return p;
}

// Points each plane at the band's top-left sample but keeps the frame's stride, so the converter
// walks the band inside the frame's own rows.
void TPictureRegion::Planes(const AVFrame* f, uint8_t* planes[4], int strides[4]) const {
    const auto fmt = static_cast<AVPixelFormat>(f->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(fmt);
    const int planeCount = av_pix_fmt_count_planes(fmt);
    for (int i = 0; i < planeCount && i < 4; ++i) {
        // Only planes 1 and 2 of non-RGB formats are subsampled; the alpha plane and planar RGB
        // keep full resolution.
        const bool chroma = desc && (i == 1 || i == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int shift = chroma ? desc->log2_chroma_h : 0;
        // av_image_get_linesize gives the bytes that Left pixels occupy in plane i, which accounts
        // for that plane's subsampling and sample size; a negative result is treated as 0 below.
        const int left = band_.Left ? av_image_get_linesize(fmt, band_.Left, i) : 0; // bytes before column Left
        planes[i] = f->data[i] + static_cast<ptrdiff_t>(band_.First >> shift) * f->linesize[i] + std::max(left, 0);
        strides[i] = f->linesize[i];
    }
}

TBitmap& TPictureRegion::Load(const AVFrame* f, const TBand& band) {
    band_ = band;
    const auto fmt = static_cast<AVPixelFormat>(f->format);
    const int rows = band.Last - band.First, width = band.Right - band.Left;
    // The bitmap only grows, each side to the largest seen, so bands of different sizes from frame
    // to frame do not reallocate it.
    if (!bitmap_.Bits || bitmap_.Width < width || bitmap_.Height < rows)
        bitmap_ = TBitmap::Make(std::max(width, bitmap_.Width), std::max(rows, bitmap_.Height));
    // The cached context is returned unchanged when size and format match, so per-frame setup is
    // cheap; release hands the old context to the call, which reuses or frees it.
    to_.reset(sws_getCachedContext(to_.release(), width, rows, fmt, width, rows, AV_PIX_FMT_BGRA,
                                   SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    back_.reset(sws_getCachedContext(back_.release(), width, rows, AV_PIX_FMT_BGRA, width, rows, fmt,
                                     SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!to_ || !back_) ThrowEngineError(TEngineError::Filter, "Cannot convert the picture to draw on it");
    uint8_t* planes[4] = {};
    int strides[4] = {};
    Planes(f, planes, strides);
    uint8_t* bgra[4] = {bitmap_.Bits, nullptr, nullptr, nullptr};
    int bgraStride[4] = {bitmap_.Stride, 0, 0, 0};
    sws_scale(to_.get(), planes, strides, 0, rows, bgra, bgraStride);
    return bitmap_;
}

void TPictureRegion::Store(AVFrame* f) {
    uint8_t* planes[4] = {};
    int strides[4] = {};
    Planes(f, planes, strides);
    const uint8_t* bgra[4] = {bitmap_.Bits, nullptr, nullptr, nullptr};
    const int bgraStride[4] = {bitmap_.Stride, 0, 0, 0};
    // Uses the band and the back_ converter from the last Load, so f must have the format and size
    // that Load read.
    sws_scale(back_.get(), bgra, bgraStride, 0, band_.Last - band_.First, planes, strides);
}

} // namespace clivora::engine
