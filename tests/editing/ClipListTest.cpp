// The clip list checks that the edit window and clivora-cli run before a list becomes clips.
#include "editing/ClipList.h"

#include <gtest/gtest.h>

using namespace clivora;

TEST(ClipList, RefusedListsNameTheClipAndTheReason) {
    const struct {
        QStringList clips;
        const char* error;
    } cases[] = {
        {{"00:00:10.000-00:00:05.000"}, "Clip 1 (00:00:10.000-00:00:05.000): the end is before the start"},
        {{"00:00:01.000-00:00:02.000", "00:00:10.000-00:00:05.000"},
         "Clip 2 (00:00:10.000-00:00:05.000): the end is before the start"},
        {{"00:00:05.000-00:00:05.000"}, "Clip 1 (00:00:05.000-00:00:05.000): the clip is empty (the start and the end are the same)"},
        {{"ab:cd:ef.ghi-00:00:05.000"}, "Clip 1 (ab:cd:ef.ghi-00:00:05.000): the start time \"ab:cd:ef.ghi\" cannot be read"},
        {{"00:00:01.000-00:00:0x.000"}, "Clip 1 (00:00:01.000-00:00:0x.000): the end time \"00:00:0x.000\" cannot be read"},
        {{"-1:00:00.000-00:00:05.000"}, "Clip 1 (-1:00:00.000-00:00:05.000): the start time \"-1:00:00.000\" cannot be read"},
        {{"00:00:01-00:00:05"}, "Clip 1 (00:00:01-00:00:05): not a clip of the form hh:mm:ss.zzz-hh:mm:ss.zzz"},
        {{"00:00:01.000 00:00:05.000"}, "Clip 1 (00:00:01.000 00:00:05.000): not a clip of the form hh:mm:ss.zzz-hh:mm:ss.zzz"},
        // Three hour digits would be read from the wrong places.
        {{"100:00:00.000-100:00:01.000"}, "Clip 1 (100:00:00.000-100:00:01.000): not a clip of the form hh:mm:ss.zzz-hh:mm:ss.zzz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipListError(c.clips), QString::fromUtf8(c.error)) << c.clips.join('|').toStdString();
}

// What the trim editor allows: clips that overlap, come in any order or run past the end of the
// source; the source's length is not asked (it may not be known).
TEST(ClipList, GoodListsPass) {
    const QStringList cases[] = {
        {},                                                      // no clips: nothing to cut
        {"00:00:00.000-00:01:00.000"},
        {"00:00:30.000-00:00:40.000", "00:00:10.000-00:00:20.000", "00:00:20.000-00:00:30.000"}, // any order
        {"00:00:20.000-00:00:30.000", "00:00:00.000-00:00:10.000", "00:00:25.000-00:00:40.000"}, // 3 overlaps 1
        {"00:00:00.000-00:00:50.000", "00:00:10.000-00:00:11.000"},                              // 2 inside 1
        {"00:00:01.000-00:00:02.000", "00:00:01.000-00:00:02.000"},                              // the same twice
        {"01:00:00.000-99:59:59.999"},                                                           // past any end
    };
    for (const QStringList& clips : cases)
        EXPECT_EQ(ClipListError(clips), QString()) << clips.join('|').toStdString();
}

TEST(ClipList, IsTimeText) {
    for (const char* good : {"00:00:00.000", "00:01:05.250", "99:59:59.999", "01:02:03", "01:02:03.4x5"})
        EXPECT_TRUE(IsTimeText(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "  :  :  .   ", "ab:cd:ef.ghi", "1:02:03.000", "-1:00:00.000", "00:00"})
        EXPECT_FALSE(IsTimeText(QString::fromLatin1(bad))) << bad;
}

// The command line takes times only as written "hh:mm:ss" with an optional ".z" to ".zzz":
// another separator would be read as another time ("00:00:02,000" as 2 s by one reader and as
// 0 s by another).
TEST(ClipList, IsStrictTimeText) {
    for (const char* good : {"00:00:00.000", "00:01:05.250", "99:59:59.999", "01:02:03", "01:02:03.5", "00:00:04.04"})
        EXPECT_TRUE(IsStrictTimeText(QString::fromLatin1(good))) << good;
    for (const char* bad : {"00:00:02,000", "00.00.02.000", "00:00:02:000", "00-00-02.000", "00;00:02.000",
                            "00:00:02.", "00:00:02.0000", "01:02:03.4x5", "1:02:03.000", "00:00", "", " 00:00:02",
                            "00:00:02.000 "})
        EXPECT_FALSE(IsStrictTimeText(QString::fromLatin1(bad))) << bad;
}
