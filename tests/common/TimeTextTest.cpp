#include "common/TimeText.h"

#include <gtest/gtest.h>

using namespace clivora;

TEST(TimeText, FormatTimeText) {
    const struct {
        int64_t t;
        const char* text;
    } cases[] = {
        {0, "00:00:00.000"},
        {65007000, "00:01:05.007"},
        {3725500000, "01:02:05.500"},
        {999, "00:00:00.000"},       // below a millisecond is dropped, not rounded
        {1999999, "00:00:01.999"},
        {359999999999, "99:59:59.999"},
        {360000000000, "100:00:00.000"}, // three hour digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeText(c.t), QString::fromLatin1(c.text)) << c.t;
}

TEST(TimeText, ParseTimeText) {
    const struct {
        const char* text;
        int64_t t;
    } cases[] = {
        {"00:01:05.007", 65007000},
        {"01:02:05.500", 3725500000},
        {"ab:cd:ef.ghi", 1},            // unreadable hours, minutes or seconds: one microsecond
        {"01:02:03.4x5", 3723000000},   // unreadable milliseconds count as zero
        {"01-02-03,004", 3723004000},   // separators are not checked
        {"", 1},
        {"01:02:03", 3723000000},       // no millisecond part
        {"10:00", 1},                   // seconds missing
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTimeText(QString::fromLatin1(c.text)), c.t) << c.text;
}

TEST(TimeText, FormatAndParseRoundTripToTheMillisecond) {
    for (int64_t t : {int64_t(0), int64_t(1000), int64_t(59999000), int64_t(3600000000), int64_t(86399999000)})
        EXPECT_EQ(ParseTimeText(FormatTimeText(t)), t);
}

TEST(TimeText, NormalizeTimeText) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"00:00:30.5  ", "00:00:30.500"}, // thirty and a half seconds
        {"00:00:30.005", "00:00:30.005"},
        {"00:00:30.05 ", "00:00:30.050"},
        {" 1: 2: 3.   ", "01:02:03.000"},
        {"  :  :  .   ", "00:00:00.000"},
        {"12:34:56.789", "12:34:56.789"},
        {"99999999999999999999:1:2.3", "00:01:02.300"}, // too many digits for any number: none
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeTimeText(QString::fromLatin1(c.typed)), QString::fromLatin1(c.shown)) << c.typed;
}

TEST(TimeText, GetTimeStr) {
    const struct {
        int mode;
        int64_t t;
        const char* text;
    } cases[] = {
        {0, 3599999999, "59:59"},     // one microsecond less than an hour
        {0, 3600000000, "1:00:00"},   // exactly one hour
        {0, 307000000, "05:07"},
        {0, 45296000000, "12:34:56"},
        {1, 1005000, "00:01.005"},
        {1, 61050000, "01:01.050"},
        {1, 3600123000, "1:00:00.123"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTimeStr(c.mode, c.t), QString::fromLatin1(c.text)) << c.t;
}
