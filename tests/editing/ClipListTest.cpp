// The clip list checks that the edit window and clivora-cli run before a list becomes clips.
#include "editing/ClipList.h"

#include <gtest/gtest.h>

using namespace clivora;

namespace {
constexpr int64_t kMinute = 60000000;
}

TEST(ClipList, RefusedListsNameTheClipAndTheReason) {
    const struct {
        QStringList clips;
        int64_t duration;
        const char* error;
    } cases[] = {
        {{"00:00:10.000-00:00:05.000"}, kMinute, "Clip 1 (00:00:10.000-00:00:05.000): the end is before the start"},
        {{"00:00:01.000-00:00:02.000", "00:00:10.000-00:00:05.000"},
         kMinute,
         "Clip 2 (00:00:10.000-00:00:05.000): the end is before the start"},
        {{"00:00:05.000-00:00:05.000"}, kMinute,
         "Clip 1 (00:00:05.000-00:00:05.000): the clip is empty (the start and the end are the same)"},
        {{"00:00:50.000-00:01:00.001"}, kMinute,
         "Clip 1 (00:00:50.000-00:01:00.001): the end is after the end of the source (00:01:00.000)"},
        {{"ab:cd:ef.ghi-00:00:05.000"}, kMinute, "Clip 1 (ab:cd:ef.ghi-00:00:05.000): the start time \"ab:cd:ef.ghi\" cannot be read"},
        {{"00:00:01.000-00:00:0x.000"}, kMinute, "Clip 1 (00:00:01.000-00:00:0x.000): the end time \"00:00:0x.000\" cannot be read"},
        {{"-1:00:00.000-00:00:05.000"}, kMinute, "Clip 1 (-1:00:00.000-00:00:05.000): the start time \"-1:00:00.000\" cannot be read"},
        {{"00:00:01-00:00:05"}, kMinute, "Clip 1 (00:00:01-00:00:05): not a clip of the form hh:mm:ss.zzz-hh:mm:ss.zzz"},
        {{"00:00:01.000 00:00:05.000"}, kMinute,
         "Clip 1 (00:00:01.000 00:00:05.000): not a clip of the form hh:mm:ss.zzz-hh:mm:ss.zzz"},
        // Three hour digits would be read from the wrong places.
        {{"100:00:00.000-100:00:01.000"}, kMinute,
         "Clip 1 (100:00:00.000-100:00:01.000): not a clip of the form hh:mm:ss.zzz-hh:mm:ss.zzz"},
        // Overlaps are found whatever the order of the list, and name the later clip.
        {{"00:00:20.000-00:00:30.000", "00:00:00.000-00:00:10.000", "00:00:25.000-00:00:40.000"},
         kMinute,
         "Clip 3 (00:00:25.000-00:00:40.000): overlaps clip 1 (00:00:20.000-00:00:30.000)"},
        {{"00:00:00.000-00:00:50.000", "00:00:10.000-00:00:11.000"},
         kMinute,
         "Clip 2 (00:00:10.000-00:00:11.000): overlaps clip 1 (00:00:00.000-00:00:50.000)"},
        {{"00:00:01.000-00:00:02.000"}, 0, "The length of the source is not known, so it cannot be cut into clips"},
        {{"00:00:01.000-00:00:02.000"}, -5, "The length of the source is not known, so it cannot be cut into clips"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipListError(c.clips, c.duration), QString::fromUtf8(c.error)) << c.clips.join('|').toStdString();
}

TEST(ClipList, GoodListsPass) {
    const struct {
        QStringList clips;
        int64_t duration;
    } cases[] = {
        {{}, 0},                                    // no clips: nothing to cut
        {{"00:00:00.000-00:01:00.000"}, kMinute},   // the whole source, up to its last microsecond
        {{"00:00:50.000-00:01:00.000"}, kMinute + 999}, // the end of a duration that is not whole milliseconds
        {{"00:00:30.000-00:00:40.000", "00:00:10.000-00:00:20.000", "00:00:20.000-00:00:30.000"}, kMinute}, // touching, any order
        {{"01:00:00.000-01:00:00.001"}, 2 * 60 * kMinute},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipListError(c.clips, c.duration), QString()) << c.clips.join('|').toStdString();
}

TEST(ClipList, IsTimeText) {
    for (const char* good : {"00:00:00.000", "00:01:05.250", "99:59:59.999", "01:02:03", "01:02:03.4x5"})
        EXPECT_TRUE(IsTimeText(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "  :  :  .   ", "ab:cd:ef.ghi", "1:02:03.000", "-1:00:00.000", "00:00"})
        EXPECT_FALSE(IsTimeText(QString::fromLatin1(bad))) << bad;
}
