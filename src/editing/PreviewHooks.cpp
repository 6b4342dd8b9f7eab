/*
 * Changes the player's pictures and sound blocks in place. It can mirror or negate whole 32-bit
 * bitmaps, blend an image overlay, draw overlay text, brighten a luma plane to draw the crop
 * frame, and silence one channel of stereo sound. FrameToPicture maps a frame drawn in
 * preview-panel pixels into picture pixels, which is the rectangle BrightenCropFrame draws.
 * CropHandleSize picks the handle size there from the picture width. Each function uses only its
 * arguments and the blocks it is given.
 */
#include "editing/PreviewHooks.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace clivora {

void MirrorRows(engine::TBitmap& b) {
    for (int y = 0; y < b.Height; ++y) {
        // Stride is the row's length in bytes and is used instead of Width × 4. The ptrdiff_t cast
        // keeps y × Stride out of int arithmetic.
        auto* row = reinterpret_cast<uint32_t*>(b.Bits + static_cast<ptrdiff_t>(y) * b.Stride);
        // Reversing whole 32-bit words keeps each pixel's four bytes together; only the pixels'
        // order in the row changes.
        std::reverse(row, row + b.Width);
    }
}

void NegatePixels(engine::TBitmap& b) {
    // A pixel at a time: its four bytes in one word.
    for (int y = 0; y < b.Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(b.Bits + static_cast<ptrdiff_t>(y) * b.Stride);
        for (int x = 0; x < b.Width; ++x)
            row[x] = ~row[x];
    }
}

bool OverlayShownAt(int64_t start, int64_t end, int64_t position) {
    // Both ends are excluded: with start 1000 and end 2000, the overlay shows at 1001 but not at
    // 1000 or 2000.
    return start < position && position < end;
}

void BlendOverlay(engine::TBitmap& b, const QImage& overlay, int x, int y, uint32_t transparent, int alpha) {
    // Overlay pixels are read as QRgb words, so other depths draw nothing, as does a bitmap
    // without bits.
    if (!b.Bits || overlay.isNull() || overlay.depth() != 32) return;
    const int a = std::clamp(alpha, 0, 255);
    // transparent keeps red in its low byte, while QRgb keeps red in bits 16–23, so the channels
    // are taken out separately.
    const int tr = transparent & 0xFF, tg = (transparent >> 8) & 0xFF, tb = (transparent >> 16) & 0xFF;
    // Clipping example for an overlay 20 wide on a bitmap 100 wide: at x = -5 overlay columns
    // 5..19 land on 0..14, and at x = 90 only columns 0..9 are drawn.
    const int firstX = std::max(0, -x), lastX = std::min(overlay.width(), b.Width - x);
    const int firstY = std::max(0, -y), lastY = std::min(overlay.height(), b.Height - y);
    for (int oy = firstY; oy < lastY; ++oy) {
        const auto* src = reinterpret_cast<const QRgb*>(overlay.constScanLine(oy));
        uint8_t* dst = b.Bits + static_cast<ptrdiff_t>(y + oy) * b.Stride;
        for (int ox = firstX; ox < lastX; ++ox) {
            const QRgb p = src[ox];
            const int r = qRed(p), g = qGreen(p), bl = qBlue(p);
            // A pixel is skipped only when all three channels match; the overlay's own alpha byte
            // plays no part.
            if (r == tr && g == tg && bl == tb) continue;
            uint8_t* d = dst + static_cast<ptrdiff_t>(x + ox) * 4; // B, G, R, A
            // Integer division truncates: alpha 128 blending 255 over 0 gives 128 × 255 / 255 =
            // 128. The fourth byte of the bitmap is left unchanged.
            d[0] = static_cast<uint8_t>((a * bl + (255 - a) * d[0]) / 255);
            d[1] = static_cast<uint8_t>((a * g + (255 - a) * d[1]) / 255);
            d[2] = static_cast<uint8_t>((a * r + (255 - a) * d[2]) / 255);
        }
    }
}

QFont OverlayFont(const TFontSpec& spec) {
    QFont f(spec.Name);
    // A size of 0 or less keeps the font's default point size.
    if (spec.Size > 0) f.setPointSize(spec.Size);
    f.setBold(spec.Style & engine::fsBold);
    f.setItalic(spec.Style & engine::fsItalic);
    f.setUnderline(spec.Style & engine::fsUnderline);
    f.setStrikeOut(spec.Style & engine::fsStrikeOut);
    return f;
}

QSize OverlayTextSize(const QString& text, const QFont& font) {
    // A picture's metrics (96 dpi), not the screen's, as the text is drawn on a picture.
    QImage probe(1, 1, QImage::Format_RGB32);
    // Using a 1×1 image as the paint device gives an image's resolution rather than the screen's.
    return QFontMetrics(font, &probe).size(Qt::TextSingleLine, text);
}

QSize DrawOverlayText(engine::TBitmap& b, const QString& text, const QFont& font, QColor color, int x,
                      int y) {
    if (!b.Bits || text.isEmpty()) return {};
    // The painter works on the player's own pixels: no copy.
    QImage canvas(b.Bits, b.Width, b.Height, b.Stride, QImage::Format_RGB32);
    QPainter p(&canvas);
    p.setFont(font);
    p.setPen(color);
    // The text is measured before drawing, so the rectangle fits the text and the caller learns
    // the area covered.
    const QSize size = p.fontMetrics().size(Qt::TextSingleLine, text);
    p.drawText(QRect(QPoint(x, y), size), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    return size;
}

int CropHandleSize(int w) {
    // Examples: width 1200 gives 10, 800 gives 8, 700 gives 6, and 600 gives 4, because 600 is not
    // above 600.
    if (w > 1000) return 10;
    if (w >= 800) return 8;
    if (w > 600) return 6;
    return 4;
}

TEdgeRect FrameToPicture(const TFrameRect& f, const TEdgeRect& d, int w, int h) {
    // An empty display rectangle would divide by zero, so an empty result comes back instead.
    if (d.Width() <= 0 || d.Height() <= 0) return {};
    // The offset inside the shown video is scaled by picture size over display size, with a 64-bit
    // product. Example: with d.Left = 100, d.Width() = 400 and w = 1920, panel x 300 maps to 200 ×
    // 1920 / 400 = 960.
    auto x = [&](int v) { return static_cast<int>(static_cast<int64_t>(v - d.Left) * w / d.Width()); };
    auto y = [&](int v) { return static_cast<int>(static_cast<int64_t>(v - d.Top) * h / d.Height()); };
    // Right and Bottom come from Left + Width and Top + Height, so they are one past the frame.
    return {x(f.Left), y(f.Top), x(f.Left + f.Width), y(f.Top + f.Height)};
}

namespace {

// Adds amount to the bytes [from, to) of row, limited to the picture's width and to 255.
void Brighten(uint8_t* row, int w, int from, int to, int amount) {
    // Clamping cuts negative starts and ends beyond w; a range that ends up reversed brightens
    // nothing.
    from = std::max(from, 0);
    to = std::min(to, w);
    for (int i = from; i < to; ++i)
        row[i] = static_cast<uint8_t>(std::min(255, row[i] + amount));
}

} // namespace

void BrightenCropFrame(uint8_t* plane, int linesize, int w, int h, const TEdgeRect& r) {
    // This also rejects a reversed or zero-size r.
    if (!plane || w <= 0 || h <= 0 || r.Left >= r.Right || r.Top >= r.Bottom) return;
    constexpr int kOutside = 76, kBorder = 152, kHandle = 178, kBand = 3;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = plane + static_cast<ptrdiff_t>(y) * linesize;
        if (y < r.Top || y >= r.Bottom) {
            Brighten(row, w, 0, w, kOutside);
            continue;
        }
        Brighten(row, w, 0, r.Left, kOutside);
        Brighten(row, w, r.Right, w, kOutside);
        // The first and last kBand rows of r are brightened across r's width to form the
        // horizontal edges; the rows between get only the side bands.
        if (y < r.Top + kBand || y >= r.Bottom - kBand) {
            Brighten(row, w, r.Left, r.Right, kBorder); // top or bottom band
        } else {
            // Capping leftEnd at r.Right and starting the right band no earlier than leftEnd keeps
            // the bands from overlapping when r is under six pixels wide. Example: Left 0, Right 4
            // gives bands 0..2 and 3.
            const int leftEnd = std::min(r.Left + kBand, r.Right);
            Brighten(row, w, r.Left, leftEnd, kBorder);
            Brighten(row, w, std::max(r.Right - kBand, leftEnd), r.Right, kBorder);
        }
    }
    const int m = CropHandleSize(w);
    // The middle handles sit 6 pixels left of and above the centre.
    const int cx = r.Left + (r.Right - r.Left) / 2 - 6, cy = r.Top + (r.Bottom - r.Top) / 2 - 6;
    // Handles sit just inside the 3-pixel border. Example: for r = (0, 0, 200, 100) and w = 640, m
    // is 6, so the bottom handles cover rows 91..96 and the right handles columns 191..196.
    const int top = r.Top + kBand, bottom = r.Bottom - m - kBand;
    const int left = r.Left + kBand, right = r.Right - m - kBand;
    // Each pair is {row, column} of a handle's top-left corner: the four corners and the four edge
    // middles.
    const int corners[8][2] = {{top, left}, {top, cx},      {top, right}, {cy, left},
                               {cy, right}, {bottom, left}, {bottom, cx}, {bottom, right}};
    for (const auto& c : corners)
        for (int y = std::max(c[0], 0); y < std::min(c[0] + m, h); ++y)
            Brighten(plane + static_cast<ptrdiff_t>(y) * linesize, w, c[1], c[1] + m, kHandle);
}

void KeepOneChannel(uint8_t* samples, int bytes, int channels, int item) {
    if (!samples || channels != 2 || (item != 1 && item != 2)) return;
    // bytes / 4 gives the number of frames, each holding two 2-byte samples; a trailing partial
    // frame is left alone.
    const int pairs = bytes / 2 / 2;
    const int silenced = item == 1 ? 1 : 0; // Left Channel: the right sample of each pair
    const int16_t zero = 0;
    for (int i = 0; i < pairs; ++i)
        std::memcpy(samples + (static_cast<ptrdiff_t>(i) * 2 + silenced) * 2, &zero, 2);
}

} // namespace clivora
