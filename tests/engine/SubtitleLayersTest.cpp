// When a burnt-in subtitle shows, and at which of its own times, after trims and splices.
#include "engine/SubtitleLayers.h"

#include <gtest/gtest.h>

using namespace clivora::engine;

namespace {

std::shared_ptr<const TSubtitleSource> Named(const char* name) {
    auto s = std::make_shared<TSubtitleSource>();
    s->Name = name;
    return s;
}

// The subtitle time a layer shows at t (ms), -1 for nothing.
int64_t At(const TSubtitleLayer& l, int64_t ms) {
    int64_t s = 0;
    return SubtitleTimeAt(l, ms * 1000, &s) ? s / 1000 : -1;
}

} // namespace

TEST(SubtitleLayers, TrimsAndSplicesCarryTheSubtitlesOwnTime) {
    const TSubtitleLayers a = {WholeLayer(Named("a"))};
    const TSubtitleLayers own = {WholeLayer(Named("own"), 1400000)}; // a file whose time starts at 1.4 s
    // Two clips of one source out of time order, 10-20 s then 2-4 s, as a trim-merge cuts them.
    const TSubtitleLayers clips =
        SpliceLayers(TrimLayers(a, 10000000, 20000000), 10000000, TrimLayers(a, 2000000, 4000000), 2000000);
    ASSERT_EQ(clips.size(), 1u); // one subtitle, shown in both parts
    // A merge of two members, each with its own subtitle.
    const TSubtitleLayers merged = SpliceLayers(a, 3000000, {WholeLayer(Named("b"))}, 5000000);
    ASSERT_EQ(merged.size(), 2u);
    struct TCase {
        const char* what;
        const TSubtitleLayer& layer;
        int64_t ms, shows; // -1: nothing
    } cases[] = {
        {"untouched", a[0], 0, 0},
        {"untouched", a[0], 7300, 7300},
        {"the file's own start", own[0], 500, 1900},
        {"first clip's start", clips[0], 0, 10000},
        {"first clip's end", clips[0], 9999, 19999},
        {"second clip's start", clips[0], 10000, 2000},
        {"second clip", clips[0], 11500, 3500},
        {"past the clips", clips[0], 12000, -1},
        {"member one", merged[0], 2999, 2999},
        {"member one, not in member two", merged[0], 3000, -1},
        {"member two, not in member one", merged[1], 2999, -1},
        {"member two from its own 0", merged[1], 3000, 0},
        {"member two", merged[1], 7999, 4999},
        {"past member two", merged[1], 8000, -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(At(c.layer, c.ms), c.shows) << c.what << " at " << c.ms << " ms";
}

// Pictures come a microsecond either side of where a part begins when time bases round: each
// still belongs to the part it starts.
TEST(SubtitleLayers, APictureAMicrosecondOffABoundaryStaysWithItsPart) {
    const TSubtitleLayers merged =
        SpliceLayers({}, 40000, {WholeLayer(Named("b"))}, 1000000); // b's subtitle from 40 ms on
    ASSERT_EQ(merged.size(), 1u);
    int64_t s = 0;
    EXPECT_TRUE(SubtitleTimeAt(merged[0], 39999, &s));
    EXPECT_EQ(s, -1);
    EXPECT_FALSE(SubtitleTimeAt(merged[0], 0, &s));
    EXPECT_FALSE(SubtitleTimeAt(merged[0], 1040000, &s));
    EXPECT_TRUE(TrimLayers(merged, 0, 40000).empty()); // a part without it drops the layer
}
