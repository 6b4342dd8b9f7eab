// The geometry between the edit preview and the source picture, and the crop frame's drag rules.
#include "editing/CropGeometry.h"
#include "editing/PictureAdjust.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace clivora;

namespace {

const TEdgeRect kFull{0, 0, 640, 360}; // a 1920×1080 source filling a 640×360 panel
const TEdgeRect kInset{10, 20, 650, 380};

} // namespace

TEST(CropGeometry, TypedValuesPlaceTheFrame) {
    struct Case {
        TEdgeRect videoR;
        int vw, vh;
        TCropValues crop;
        TFrameRect frame;
    } cases[] = {
        {kFull, 1920, 1080, {0, 0, 100, 100}, {33, 0, 573, 360}},
        {kFull, 1920, 1080, {0, 0, 0, 0}, {0, 0, 640, 360}},
        {kInset, 1920, 1080, {60, 60, 0, 0}, {10, 40, 640, 320}},
        // divisions drop the remainder: 640×7/1920 = 2.33, (1920−7−5)×640/1920 = 636.0,
        // (1080−1−2)×360/1080 = 359
        {kFull, 1920, 1080, {1, 2, 7, 5}, {2, 0, 636, 359}},
        // a crop larger than the picture keeps one column and one row, the top and left first
        {kFull, 1920, 1080, {0, 0, 2000, 0}, {639, 0, 0, 360}},
        {kFull, 1920, 1080, {0, 0, 1000, 1000}, {333, 0, 0, 360}},
        {kFull, 1920, 1080, {700, 700, 0, 0}, {0, 233, 640, 0}},
        {kFull, 1920, 1080, {0, 0, 900, 900}, {300, 0, 40, 360}},
        // no picture size: the frame covers the picture area
        {kInset, 0, 0, {10, 10, 10, 10}, {10, 20, 640, 360}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropFrameFromValues(c.videoR, c.vw, c.vh, c.crop), c.frame)
            << c.crop.Top << ' ' << c.crop.Bottom << ' ' << c.crop.Left << ' ' << c.crop.Right;
}

TEST(CropGeometry, FrameGivesCropValues) {
    struct Case {
        TEdgeRect videoR;
        int vw, vh;
        TFrameRect frame;
        TCropValues crop;
    } cases[] = {
        {kFull, 1920, 1080, {0, 0, 640, 360}, {0, 0, 0, 0}},
        {kFull, 1920, 1080, {33, 0, 573, 360}, {0, 0, 99, 102}},
        {kInset, 1920, 1080, {10, 40, 640, 320}, {60, 60, 0, 0}},
        // halves go to the even neighbour: 1 panel px of 200 over 100 px is 0.5
        {{0, 0, 200, 200}, 100, 100, {1, 3, 196, 194}, {2, 2, 0, 2}},
        // a frame beyond the picture crops nothing there; no size gives nothing
        {kFull, 1920, 1080, {-20, -5, 700, 400}, {0, 0, 0, 0}},
        {kFull, 0, 0, {33, 0, 573, 360}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropValuesFromFrame(c.videoR, c.vw, c.vh, c.frame), c.crop)
            << c.frame.Left << ' ' << c.frame.Top << ' ' << c.frame.Width << ' ' << c.frame.Height;
}

TEST(CropGeometry, TypedValuesSurviveTheRoundTrip) {
    // Boxes typed, frame placed, frame read back: the frame's dropped remainders and the
    // rounding back cost less than two panel pixels' worth of picture (3 px each here).
    for (const TCropValues c :
         {TCropValues{0, 0, 100, 100}, TCropValues{140, 140, 0, 0}, TCropValues{8, 16, 24, 32}}) {
        const TCropValues back =
            CropValuesFromFrame(kFull, 1920, 1080, CropFrameFromValues(kFull, 1920, 1080, c));
        EXPECT_NEAR(back.Left, c.Left, 5);
        EXPECT_NEAR(back.Right, c.Right, 5);
        EXPECT_NEAR(back.Top, c.Top, 5);
        EXPECT_NEAR(back.Bottom, c.Bottom, 5);
    }
}

TEST(CropGeometry, MarkersBothWays) {
    EXPECT_EQ(MarkerToScreen(kFull, 1920, 1080, {10, 10}), (TPoint{3, 3}));
    EXPECT_EQ(MarkerToPicture(kFull, 1920, 1080, {320, 0}), (TPoint{960, 0}));
    EXPECT_EQ(MarkerToScreen(kInset, 1920, 1080, {960, 540}), (TPoint{330, 200}));
    EXPECT_EQ(MarkerToPicture(kInset, 1920, 1080, {330, 200}), (TPoint{960, 540}));
    // halves to even: 3 × 100/200 = 1.5 → 2, 5 × 100/200 = 2.5 → 2
    EXPECT_EQ(MarkerToPicture({0, 0, 200, 200}, 100, 100, {3, 5}), (TPoint{2, 2}));
    EXPECT_EQ(MarkerToScreen({0, 0, 100, 100}, 200, 200, {3, 5}), (TPoint{2, 2}));
    // a marker left of the picture gives a negative position rather than a wrong positive one
    EXPECT_EQ(MarkerToPicture(kInset, 1920, 1080, {7, 20}), (TPoint{-9, 0}));
    // nothing to divide by
    EXPECT_EQ(MarkerToPicture({5, 5, 5, 5}, 1920, 1080, {7, 20}), (TPoint{0, 0}));
    EXPECT_EQ(MarkerToScreen(kInset, 0, 0, {7, 20}), (TPoint{10, 20}));
}

TEST(CropGeometry, DragCodes) {
    struct Case {
        int x, y;
        uint8_t code;
    } cases[] = {
        {3, 3, 1},    {0, 0, 1},    {6, 6, 1},     {100, 2, 2},  {197, 3, 3},  {200, 50, 4},
        {194, 50, 4}, {193, 50, 9}, {200, 100, 5}, {100, 96, 6}, {2, 100, 7},  {0, 50, 8},
        {100, 50, 9}, {7, 7, 9},    {201, 50, 0},  {-1, 50, 0},  {50, 101, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CropDragCode(200, 100, c.x, c.y), c.code) << c.x << ',' << c.y;
}

TEST(CropGeometry, DragRules) {
    const TEdgeRect v{0, 0, 640, 360};
    const TFrameRect f{100, 100, 200, 100};
    struct Case {
        const char* what;
        uint8_t code;
        int x, y, oldX, oldY;
        TFrameRect expected;
    } cases[] = {
        {"top edge down by 20", 2, 50, 20, 0, 0, {100, 120, 200, 80}},
        {"top edge to height 30 is refused", 2, 50, 70, 0, 0, f},
        {"top edge to height 31", 2, 50, 69, 0, 0, {100, 169, 200, 31}},
        {"right edge to X 10 gives 30", 4, 10, 50, 0, 0, {100, 100, 30, 100}},
        {"right edge to X 150", 4, 150, 50, 0, 0, {100, 100, 150, 100}},
        {"bottom edge to Y 5 gives 30", 6, 50, 5, 0, 0, {100, 100, 200, 30}},
        {"top-left corner", 1, 10, 20, 0, 0, {110, 120, 190, 80}},
        {"top-right corner", 3, 250, -10, 0, 0, {100, 90, 250, 110}},
        {"bottom-right corner", 5, 220, 140, 0, 0, {100, 100, 220, 140}},
        {"bottom-left corner", 7, -20, 50, 0, 0, {80, 100, 220, 50}},
        {"left edge leftwards", 8, -40, 50, 0, 0, {60, 100, 240, 100}},
        {"left edge too far right is refused", 8, 175, 50, 0, 0, f},
        {"move", 9, 60, 30, 50, 50, {110, 80, 200, 100}},
        {"move against the left edge stops there", 9, 0, 50, 150, 50, {0, 100, 200, 100}},
        {"move past the right edge", 9, 500, 50, 50, 50, {440, 100, 200, 100}},
        {"move past the bottom edge", 9, 50, 500, 50, 50, {100, 260, 200, 100}},
        {"code 0 only keeps it inside", 0, 999, 999, 0, 0, f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DragCropFrame(f, v, c.code, c.x, c.y, c.oldX, c.oldY), c.expected) << c.what;

    // Further left than the left edge keeps it at the left edge.
    const TFrameRect atLeft = DragCropFrame(f, v, 9, 0, 50, 150, 50);
    EXPECT_EQ(DragCropFrame(atLeft, v, 9, 0, 50, 50, 50), atLeft);
    // The left edge of a frame wider than the rest of the picture stops at the picture's right.
    EXPECT_EQ(DragCropFrame({500, 0, 140, 100}, v, 8, -100, 10, 0, 0), (TFrameRect{400, 0, 240, 100}));
}

TEST(CropGeometry, KeepInsideAndPress) {
    const TEdgeRect v{10, 20, 650, 380};
    EXPECT_EQ(KeepFrameInside({0, 0, 700, 400}, v), (TFrameRect{10, 20, 640, 360}));
    EXPECT_EQ(KeepFrameInside({600, 300, 100, 100}, v), (TFrameRect{600, 300, 50, 80}));
    EXPECT_EQ(KeepFrameInside({100, 100, 50, 50}, v), (TFrameRect{100, 100, 50, 50}));
    // A press at the picture's bottom-right corner turns a larger frame into a 30 × 30 square there.
    EXPECT_EQ(PressCropFrame({10, 20, 640, 360}, v, {650, 380}), (TFrameRect{620, 350, 30, 30}));
    EXPECT_EQ(PressCropFrame({10, 20, 100, 100}, v, {200, 100}), (TFrameRect{200, 100, 100, 100}));
    EXPECT_EQ(PressCropFrame({10, 20, 640, 360}, v, {0, 0}), (TFrameRect{10, 20, 640, 360}));
}

TEST(PictureAdjust, SliderUnitsAndCommandText) {
    EXPECT_FLOAT_EQ(SliderBrightness(-100), -10.0f);
    EXPECT_FLOAT_EQ(SliderBrightness(25), 2.5f);
    EXPECT_FLOAT_EQ(SliderSaturation(10), 1.0f);
    EXPECT_FLOAT_EQ(SliderHue(100), static_cast<float>(std::numbers::pi));
    EXPECT_FLOAT_EQ(SliderHue(-50), static_cast<float>(-std::numbers::pi / 2));
    EXPECT_EQ(FilterCommandArg(SliderBrightness(1)), "0.100000001490116");
    EXPECT_EQ(FilterCommandArg(SliderBrightness(25)), "2.5");
    EXPECT_EQ(FilterCommandArg(SliderBrightness(-100)), "-10");
    const float ratios[] = {0, 1.3333334f, 1.7777778f, 1.85f, 2.35f, 0, 0};
    const int items[] = {0, 1, 2, 3, 4, 5, -1};
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(PreviewAspectRatio(items[i]), ratios[i]) << items[i];
}

TEST(PictureAdjust, StillLooks) {
    // A 2×1 picture: red then blue.
    QImage still(2, 1, QImage::Format_RGB32);
    still.setPixel(0, 0, qRgb(255, 0, 0));
    still.setPixel(1, 0, qRgb(0, 0, 255));
    TStillLook look;
    EXPECT_EQ(AdjustStill(still, look), still.convertToFormat(QImage::Format_RGB32));
    look.HoriFlip = true;
    EXPECT_EQ(AdjustStill(still, look).pixel(0, 0), qRgb(0, 0, 255));
    look = {};
    look.Negate = true;
    EXPECT_EQ(AdjustStill(still, look).pixel(0, 0), qRgb(0, 255, 255));
    look = {};
    look.Degree = 1; // clockwise: the left pixel goes on top
    const QImage turned = AdjustStill(still, look);
    ASSERT_EQ(turned.size(), QSize(1, 2));
    EXPECT_EQ(turned.pixel(0, 0), qRgb(255, 0, 0));
    look.Degree = 2;
    EXPECT_EQ(AdjustStill(still, look).pixel(0, 0), qRgb(0, 0, 255));
    look = {};
    look.Saturation = 0; // grey
    const QRgb grey = AdjustStill(still, look).pixel(0, 0);
    EXPECT_EQ(qRed(grey), qGreen(grey));
    EXPECT_EQ(qGreen(grey), qBlue(grey));
    look = {};
    look.Brightness = 10; // +255 on luma: white
    EXPECT_EQ(AdjustStill(still, look).pixel(1, 0), qRgb(255, 255, 255));
    look = {};
    look.Hue = static_cast<float>(std::numbers::pi); // opposite chroma: red turns towards cyan
    const QRgb turnedHue = AdjustStill(still, look).pixel(0, 0);
    EXPECT_LT(qRed(turnedHue), qGreen(turnedHue));
}
