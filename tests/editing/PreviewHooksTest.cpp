// What the edit preview does to the player's pictures and sound: the filter text, the mirror and
// negation, the overlays and their time windows, the crop frame drawn into the luma plane, and
// the channel choice. Small pictures and blocks, in place.
#include "editing/PreviewHooks.h"
#include "BitmapUtil.h"
#include "editing/PictureAdjust.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <vector>

using namespace clivora;
using engine::TBitmap;

using test::At;
using test::Filled;

TEST(PreviewHooks, FilterText) {
    EXPECT_EQ(PreviewFilterText(0, 1, 0, 0), "hue=b=0.00:s=1.00:H=0.00");
    EXPECT_EQ(PreviewFilterText(SliderBrightness(25), 1, 0, 1), "hue=b=2.50:s=1.00:H=0.00, transpose=1");
    EXPECT_EQ(PreviewFilterText(-10, 0.5f, SliderHue(-50), 2), "hue=b=-10.00:s=0.50:H=-1.57, transpose=2");
}

TEST(PreviewHooks, MirrorAndNegateInPlace) {
    TBitmap b = TBitmap::Make(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            reinterpret_cast<uint32_t*>(b.Bits + y * b.Stride)[x] = 0xFF000000u | (y << 8) | x;
    uint8_t* before = b.Bits;
    MirrorRows(b);
    EXPECT_EQ(b.Bits, before);
    EXPECT_EQ(At(b, 0, 0), 0xFF000002u);
    EXPECT_EQ(At(b, 2, 0), 0xFF000000u);
    EXPECT_EQ(At(b, 1, 1), 0xFF000101u);
    EXPECT_EQ(At(b, 0, 1), 0xFF000102u);
    NegatePixels(b);
    EXPECT_EQ(At(b, 0, 0), 0x00FFFFFDu); // all four bytes, alpha too
    EXPECT_EQ(At(b, 2, 1), 0x00FFFEFFu);
}

TEST(PreviewHooks, OverlaysShowStrictlyInsideTheirTimes) {
    constexpr int64_t s = 1000000;
    struct Case {
        int64_t position;
        bool shown;
    } cases[] = {{5 * s - 1, false}, {5 * s, false},  {5 * s + 1, true}, {7 * s, true},
                 {10 * s - 1, true}, {10 * s, false}, {11 * s, false}};
    for (const Case& c : cases)
        EXPECT_EQ(OverlayShownAt(5 * s, 10 * s, c.position), c.shown) << c.position;
}

TEST(PreviewHooks, ImageOverlayBlendsSkipsTheTransparentColourAndClipsToThePicture) {
    // A 2×2 overlay: white (the transparent colour), red, green, blue.
    QImage overlay(2, 2, QImage::Format_RGB32);
    overlay.setPixel(0, 0, qRgb(255, 255, 255));
    overlay.setPixel(1, 0, qRgb(255, 0, 0));
    overlay.setPixel(0, 1, qRgb(0, 255, 0));
    overlay.setPixel(1, 1, qRgb(0, 0, 255));
    const uint32_t white = 0x00FFFFFF, grey = 0xFF646464;

    TBitmap b = Filled(4, 4, grey);
    BlendOverlay(b, overlay, 1, 1, white, 255);
    EXPECT_EQ(At(b, 1, 1), grey); // transparent: untouched
    EXPECT_EQ(At(b, 2, 1), 0xFFFF0000u);
    EXPECT_EQ(At(b, 1, 2), 0xFF00FF00u);
    EXPECT_EQ(At(b, 2, 2), 0xFF0000FFu);
    EXPECT_EQ(At(b, 0, 0), grey);
    EXPECT_EQ(At(b, 3, 3), grey);

    // Half opacity: (128 × 255 + 127 × 100) div 255 = 177 and (127 × 100) div 255 = 49.
    b = Filled(4, 4, grey);
    BlendOverlay(b, overlay, 0, 0, white, 128);
    EXPECT_EQ(At(b, 1, 0), 0xFFB13131u);
    // A transparent colour of the task's own choice (red) lets white through.
    b = Filled(4, 4, grey);
    BlendOverlay(b, overlay, 0, 0, 0x000000FF, 255);
    EXPECT_EQ(At(b, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(b, 1, 0), grey);

    // Partly off the picture on each side, or wholly: exactly the pixels under the overlay's
    // coloured part change.
    struct Place {
        int x, y;
    } places[] = {{-1, -1}, {3, 3}, {3, -1}, {-1, 3}, {-2, 0}, {4, 0}, {0, -2}};
    for (const Place& p : places) {
        b = Filled(4, 4, grey);
        BlendOverlay(b, overlay, p.x, p.y, white, 255);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int ox = x - p.x, oy = y - p.y;
                const bool under = ox >= 0 && ox < 2 && oy >= 0 && oy < 2 && !(ox == 0 && oy == 0);
                EXPECT_EQ(At(b, x, y) != grey, under) << p.x << ',' << p.y << " at " << x << ',' << y;
            }
    }
    EXPECT_EQ(At(b, 0, 0), grey);
    b = Filled(4, 4, grey);
    BlendOverlay(b, overlay, -1, -1, white, 255);
    EXPECT_EQ(At(b, 0, 0), 0xFF0000FFu); // the overlay's bottom-right pixel, blue
}

TEST(PreviewHooks, TextOverlayIsDrawnInItsBoxOnly) {
    TBitmap b = Filled(120, 60, 0xFF000000);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    const QSize size = DrawOverlayText(b, QStringLiteral("Hi"), font, QColor(255, 255, 0), 30, 10);
    ASSERT_GT(size.width(), 0);
    EXPECT_EQ(size, OverlayTextSize(QStringLiteral("Hi"), font));
    int yellow = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint32_t p = At(b, x, y) & 0xFFFFFF;
            const bool inBox = x >= 30 && x < 30 + size.width() && y >= 10 && y < 10 + size.height();
            if (p != 0 && !inBox) ++outside;
            if (p == 0xFFFF00) ++yellow;
        }
    EXPECT_GT(yellow, 10);
    EXPECT_EQ(outside, 0);
}

TEST(PreviewHooks, CropHandleSizeByWidth) {
    struct Case {
        int width, side;
    } cases[] = {{1920, 10}, {1280, 10}, {1001, 10}, {1000, 8}, {800, 8},
                 {799, 6},   {720, 6},   {601, 6},   {600, 4},  {320, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(CropHandleSize(c.width), c.side) << c.width;
}

TEST(PreviewHooks, CropFrameIsBrightenedIntoTheLumaPlane) {
    // 60×40 of luma 50, lines padded to 64; the frame from (10, 5) to (50, 35). The handles are
    // 4 pixels on a picture this narrow.
    constexpr int w = 60, h = 40, line = 64;
    std::vector<uint8_t> plane(line * h, 50);
    BrightenCropFrame(plane.data(), line, w, h, TEdgeRect{10, 5, 50, 35});
    auto at = [&](int x, int y) { return int(plane[y * line + x]); };
    struct Case {
        int x, y, luma;
        const char* what;
    } cases[] = {
        {0, 0, 126, "outside: +76"},
        {55, 10, 126, "right of the frame"},
        {15, 37, 126, "below it"},
        {10, 5, 202, "border: +152"},
        {49, 34, 202, "bottom-right corner"},
        {12, 20, 202, "left band"},
        {47, 20, 202, "right band"},
        {13, 8, 228, "top-left handle: +178"},
        {16, 11, 228, "its far corner"},
        {17, 12, 50, "past it"},
        {30, 20, 50, "inside: unchanged"},
        {43, 28, 228, "bottom-right handle"},
        {46, 31, 228, "3 px from the corner"},
        {46, 32, 202, "bottom band"},
        {47, 31, 202, "right band"},
        {24, 8, 228, "top middle: 10 + 40 div 2 − 6"},
        {28, 8, 50, "beside it"},
        {13, 14, 228, "left middle: 5 + 30 div 2 − 6"},
        {13, 18, 50, "below it"},
        {60, 0, 50, "the line's padding is not the picture's"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(at(c.x, c.y), c.luma) << c.x << ',' << c.y << ' ' << c.what;

    // Brightening stops at 255.
    std::vector<uint8_t> bright(line * h, 240);
    BrightenCropFrame(bright.data(), line, w, h, TEdgeRect{10, 5, 50, 35});
    EXPECT_EQ(bright[0], 255);
    EXPECT_EQ(bright[5 * line + 10], 255);

    // An empty frame draws nothing; one around the whole picture neither.
    for (const TEdgeRect& r :
         {TEdgeRect{20, 10, 20, 20}, TEdgeRect{30, 10, 20, 20}, TEdgeRect{-10, -10, 70, 50}}) {
        std::vector<uint8_t> same(line * h, 50);
        BrightenCropFrame(same.data(), line, w, h, r);
        EXPECT_EQ(same, std::vector<uint8_t>(line * h, 50)) << r.Left << ',' << r.Top;
    }
    // Partly off the picture: drawn inside it only.
    std::vector<uint8_t> partly(line * h, 50);
    BrightenCropFrame(partly.data(), line, w, h, TEdgeRect{-10, 10, 20, 50});
    auto p = [&](int x, int y) { return int(partly[y * line + x]); };
    EXPECT_EQ(p(5, 5), 126);   // above the frame
    EXPECT_EQ(p(0, 10), 202);  // its top band, cut at the picture's left
    EXPECT_EQ(p(18, 20), 202); // its right band
    EXPECT_EQ(p(13, 24), 228); // its right middle handle
    EXPECT_EQ(p(10, 20), 50);
    EXPECT_EQ(p(25, 20), 126);
    EXPECT_EQ(p(10, 39), 50); // the bottom band lies below the picture
}

TEST(PreviewHooks, FrameMapsToPicturePixels) {
    // A 1920×1080 picture shown 640×360 at (10, 20): the display-to-picture rule, truncating.
    const TEdgeRect shown{10, 20, 650, 380};
    EXPECT_EQ(FrameToPicture({10, 20, 640, 360}, shown, 1920, 1080), (TEdgeRect{0, 0, 1920, 1080}));
    EXPECT_EQ(FrameToPicture({43, 21, 573, 100}, shown, 1920, 1080), (TEdgeRect{99, 3, 1818, 303}));
    EXPECT_EQ(FrameToPicture({43, 21, 573, 100}, TEdgeRect{}, 1920, 1080), TEdgeRect{});
}

TEST(PreviewHooks, ChannelChoiceSilencesTheOtherSideOfStereoOnly) {
    const std::vector<int16_t> stereo{100, -200, 300, -400, 500, -600};
    auto run = [](std::vector<int16_t> s, int channels, int item) {
        KeepOneChannel(reinterpret_cast<uint8_t*>(s.data()), static_cast<int>(s.size() * 2), channels, item);
        return s;
    };
    EXPECT_EQ(run(stereo, 2, 1), (std::vector<int16_t>{100, 0, 300, 0, 500, 0}));    // Left Channel
    EXPECT_EQ(run(stereo, 2, 2), (std::vector<int16_t>{0, -200, 0, -400, 0, -600})); // Right channel
    EXPECT_EQ(run(stereo, 2, 0), stereo);
    EXPECT_EQ(run(stereo, 1, 1), stereo); // mono
    EXPECT_EQ(run(stereo, 6, 1), stereo); // six channels
    EXPECT_EQ(run(stereo, 6, 2), stereo);
}
