// What the edit preview's still costs per change of a picture setting, and per crop frame drag
// move: a slider moved or a box checked re-renders the still on the user-interface thread, so it
// must stay well inside a frame's time. Prints milliseconds per render for the preview's largest
// still (667×300) and microseconds per drag move.
#include "editing/CropGeometry.h"
#include "editing/PictureAdjust.h"

#include <QImage>
#include <chrono>
#include <cstdio>

using namespace clivora;
using Clock = std::chrono::steady_clock;

int main() {
    QImage still(667, 300, QImage::Format_RGB32);
    for (int y = 0; y < still.height(); ++y)
        for (int x = 0; x < still.width(); ++x)
            still.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));

    struct Case {
        const char* name;
        TStillLook look;
    } cases[] = {
        {"flips and negate", {true, true, true, 0, 0, 1, 0}},
        {"rotation", {false, false, false, 1, 0, 1, 0}},
        {"brightness, saturation, hue", {false, false, false, 0, 1.5f, 0.7f, 0.8f}},
        {"everything", {true, true, true, 2, 1.5f, 0.7f, 0.8f}},
    };
    for (const Case& c : cases) {
        constexpr int kRuns = 50;
        qint64 sink = 0;
        const auto t0 = Clock::now();
        for (int i = 0; i < kRuns; ++i)
            sink += AdjustStill(still, c.look).pixel(i, 0);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kRuns;
        std::printf("%-30s %7.2f ms per render (%lld)\n", c.name, ms, static_cast<long long>(sink & 1));
    }

    const TEdgeRect videoR{67, 0, 600, 300};
    TFrameRect f{67, 0, 533, 300};
    constexpr int kMoves = 1000000;
    int sink = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < kMoves; ++i) {
        const uint8_t code = static_cast<uint8_t>(1 + i % 9);
        f = DragCropFrame(f, videoR, code, (i * 7) % 80 - 20, (i * 13) % 60 - 15, 3, 3);
        sink += CropValuesFromFrame(videoR, 1920, 1080, f).Left;
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kMoves;
    std::printf("%-30s %7.3f us per move (%d)\n", "crop frame drag + values", us, sink & 1);
    return 0;
}
