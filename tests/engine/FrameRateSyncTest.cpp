// The frame-rate keeping, picture by picture: times and durations in output frame units.
#include "engine/FrameRateSync.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace clivora::engine;

// Each case replays the pictures in before through a new sync, then checks only the step returned
// for the last picture and the output slot the sync will give next; times and durations are in
// output frame units.
TEST(FrameRateSync, DropsDuplicatesAndFillsAsTheFfmpegCommand) {
    const struct {
        const char* what;
        TVsync mode;
        std::vector<std::pair<double, double>> before; // pictures already through (time, duration)
        double time, duration;
        TSyncStep expect;
        // The slot the sync will give next, read after the checked step; in "after a gap", a
        // picture at 3 following one at 0 leaves 4, and in "CFR fills before a late first
        // picture", slots 0 to 10 are used, so 11 comes next.
        int64_t nextPts;
    } cases[] = {
        {"on time", TVsync::CFR, {{0, 1}}, 1, 1, {1, 0, 1}, 2},
        {"too early: dropped", TVsync::CFR, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, 2.5, 1, {0, 0, 5}, 5},
        {"lasting three frames: sent three times", TVsync::CFR, {}, 0, 3, {3, 0, 0}, 3},
        {"after a gap: the previous picture fills it", TVsync::CFR, {{0, 1}}, 3, 1, {3, 1, 1}, 4},
        {"a little early: takes the next slot", TVsync::CFR, {{0, 1}}, 0.7, 1, {1, 0, 1}, 2},
        {"CFR fills before a late first picture", TVsync::CFR, {}, 10, 1, {11, 9, 0}, 11},
        {"VSCFR: the first picture keeps its time", TVsync::VSCFR, {}, 10, 1, {1, 0, 10}, 11},
        {"VSCFR: later gaps are filled", TVsync::VSCFR, {{10, 1}}, 13, 1, {3, 1, 11}, 14},
        {"VFR: a late picture keeps its time", TVsync::VFR, {{0, 1}}, 10, 1, {1, 0, 10}, 11},
        {"VFR: a picture far too early is dropped", TVsync::VFR, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, 4, 0.3,
         {0, 0, 5}, 5},
        {"passthrough: its own time, late", TVsync::Passthrough, {}, 3.2, 1, {1, 0, 3}, 4},
        {"passthrough: its own time, early", TVsync::Passthrough, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 1, 1, {1, 0, 1}, 2},
    };
    for (const auto& c : cases) {
        // A fresh sync for each case, so no state carries over from the previous case.
        TFrameRateSync sync(c.mode);
        // These calls only build up the sync's state; their steps are not checked.
        for (const auto& [time, duration] : c.before)
            sync.Next(time, duration);
        const TSyncStep s = sync.Next(c.time, c.duration);
        EXPECT_EQ(s.Count, c.expect.Count) << c.what;
        EXPECT_EQ(s.Repeats, c.expect.Repeats) << c.what;
        EXPECT_EQ(s.FirstPts, c.expect.FirstPts) << c.what;
        EXPECT_EQ(sync.NextPts(), c.nextPts) << c.what;
    }
}

TEST(FrameRateSync, ChoosesTheModeAndTimesPicturesAsTheCommand) {
    // The cases show that avi, or the variable-fps flag, gives VFR; adding the no-timestamps flag
    // gives Passthrough; mp4 gives VSCFR when the last argument is 1 and CFR when it is 2.
    EXPECT_EQ(TFrameRateSync::ModeFor("avi", 0, 2), TVsync::VFR);
    EXPECT_EQ(TFrameRateSync::ModeFor("matroska", AVFMT_VARIABLE_FPS, 2), TVsync::VFR);
    EXPECT_EQ(TFrameRateSync::ModeFor("x", AVFMT_VARIABLE_FPS | AVFMT_NOTIMESTAMPS, 2), TVsync::Passthrough);
    EXPECT_EQ(TFrameRateSync::ModeFor("mp4", 0, 1), TVsync::VSCFR);
    EXPECT_EQ(TFrameRateSync::ModeFor("mp4", 0, 2), TVsync::CFR);
    // 40 ms at 25 fps is one frame; half a frame stays half.
    EXPECT_NEAR(TFrameRateSync::PictureTime(40000, {1, 1000000}, {1, 25}), 1.0, 1e-4);
    // A time is rescaled from the first base into frames of the second and kept fractional: 20000
    // µs × 25 / 1000000 = 0.5.
    EXPECT_NEAR(TFrameRateSync::PictureTime(20000, {1, 1000000}, {1, 25}), 0.5, 1e-4);
    // Negative times stay negative: -40000 µs is -1 frame.
    EXPECT_NEAR(TFrameRateSync::PictureTime(-40000, {1, 1000000}, {1, 25}), -1.0, 1e-4);
}
