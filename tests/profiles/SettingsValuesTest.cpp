// The settings editor's string work: lists from a profile string, a profile string from the
// lists, the value checks and the engine's verdict on an edited profile.
#include "profiles/SettingsValues.h"
#include "profiles/ProfileStr.h"
#include "profiles/TOutFileSet.h"

#include <gtest/gtest.h>

using namespace clivora;

namespace {

const QString O = QStringLiteral("Original");

// A user profile: a 640*480 MP4 whose frame rate list offers Original and 25.
const QString kUser = QStringLiteral(
    "User defined||Mine||Mine||mp4||1&MP4@640*480&x264&25&1000&44100&aac&2&128"
    "+Original|320*240|640*480&x264|mpeg4&Original|25&500|1000&44100|48000&aac|mp3&0|1|2&96|128");

QString Field(const QString& value, int i) {
    return value.section(u'@', 1).section(u'+', 0, 0).section(u'&', i, i);
}
QString List(const QString& value, int i) {
    return value.section(u'+', 1).section(u'&', i, i);
}

} // namespace

TEST(SettingsValues, ListsAndChoicesFromAProfileString) {
    // The worked example of a shipped profile.
    TProfileChoices c =
        ParseProfileChoices("Video||Example||Example||mp4||3&MP4@320*240&x264&Original&500&44100&aac&2&96"
                            "+320*240&x264&Original&500&44100&aac&2&96",
                            O);
    EXPECT_EQ(c.Resolution.Items, QStringList({"320*240"}));
    EXPECT_EQ(c.Resolution.Text, "320*240");
    EXPECT_EQ(c.VEncoder.Items, QStringList({"X264"})); // encoders in upper case
    EXPECT_EQ(c.FrameRate.Index, 0);
    EXPECT_EQ(c.FrameRate.Text, "Original");
    EXPECT_EQ(c.VBitRate.Text, "500");
    EXPECT_EQ(c.SampleRate.Text, "44100");
    EXPECT_EQ(c.AEncoder.Text, "AAC");
    EXPECT_EQ(c.Channel, 2);
    EXPECT_EQ(c.ABitRate.Text, "96");
    EXPECT_TRUE(c.VideoEnabled());

    // "Original" entries show the language's text; values that are no entry: a frame rate and a bit
    // rate join their lists in front, a typed frame size stays typed text.
    c = ParseProfileChoices("User defined||T||T||mp4||1&MP4@641*480&X264&12.5&777&22050&AAC&1&100"
                            "+Original|640*480&x264|mpeg4&Original|25&500|1000&44100&aac&0|1|2&96|128",
                            "Originale");
    EXPECT_EQ(c.Resolution.Items, QStringList({"Originale", "640*480"}));
    EXPECT_EQ(c.Resolution.Index, -1);
    EXPECT_EQ(c.Resolution.Text, "641*480");
    EXPECT_EQ(c.VEncoder.Index, 0); // found without regard to case
    EXPECT_EQ(c.FrameRate.Items, QStringList({"12.5", "Originale", "25"}));
    EXPECT_EQ(c.FrameRate.Index, 0);
    EXPECT_EQ(c.VBitRate.Items, QStringList({"777", "500", "1000"}));
    EXPECT_EQ(c.SampleRate.Items, QStringList({"22050", "44100"}));
    EXPECT_EQ(c.Channel, 1);
    EXPECT_EQ(c.ABitRate.Items, QStringList({"100", "96", "128"}));

    // An empty frame size or frame rate field keeps the source's value: "Original" is chosen.
    c = ParseProfileChoices("User "
                            "defined||T||T||mp4||1&MP4@&x264&&500&44100&aac&x&96+Original|640*480&x264&25|"
                            "Original&500&44100&aac&0|1|2&96",
                            O);
    EXPECT_EQ(c.Resolution.Text, "Original");
    EXPECT_EQ(c.FrameRate.Index, 1);
    EXPECT_EQ(c.Channel, 2); // not a number

    // An audio-only profile: nothing in the video lists, so the video group is off.
    c = ParseProfileChoices(
        "Audio||MP3||MP3||mp3||18&MP3@&&&0&44100&mp3&2&192+&&&&22050|44100&mp3&0|1|2&64|192", O);
    EXPECT_FALSE(c.VideoEnabled());
    EXPECT_TRUE(c.VBitRate.Items.isEmpty());
    EXPECT_EQ(c.SampleRate.Index, 1);
    EXPECT_EQ(c.ABitRate.Text, "192");

    // A title may hold "@", "&" and "+": the fields are found after the header.
    c = ParseProfileChoices("User defined||A+B@C&D||A+B@C&D||mp4||1&MP4@320*240&x264&25&500&44100&aac&2&96"
                            "+320*240&x264&25&500&44100&aac&0|1|2&96",
                            O);
    EXPECT_EQ(c.Resolution.Text, "320*240");
    EXPECT_EQ(c.ABitRate.Items, QStringList({"96"}));
}

TEST(SettingsValues, ProfileValueFromTheListsTexts) {
    TSettingsTexts t{"640*480", "MPEG4", "12.5", "1000", "48000", "MP3", 1, "112.5"};
    QString v = BuildProfileValue(kUser, t, O);
    EXPECT_TRUE(v.startsWith("Mine||mp4||1&MP4@640*480&mpeg4&12.5&1000&48000&mp3&1&112.5+"));
    // Typed values join their lists once; values already offered do not.
    EXPECT_EQ(List(v, 0), "Original|320*240|640*480");
    EXPECT_EQ(List(v, 2), "Original|25|12.5");
    EXPECT_EQ(List(v, 3), "500|1000");
    EXPECT_EQ(List(v, 7), "96|128|112.5");
    // Shown again, the typed frame rate is offered.
    EXPECT_TRUE(ParseProfileChoices("User defined||Mine||" + v, O).FrameRate.Items.contains("12.5"));

    // "Original" choices become empty fields; the source keeps its size and rate.
    t = {O, "X264", O, "500", "44100", "AAC", 0, "96"};
    v = BuildProfileValue(kUser, t, O);
    EXPECT_EQ(Field(v, 0), "");
    EXPECT_EQ(Field(v, 2), "");
    EXPECT_EQ(Field(v, 6), "0");
    const TOutputProfileOptions p = ParseProfileStr("User defined||Mine||" + v);
    EXPECT_TRUE(p.V_Resolution.isEmpty());
    EXPECT_EQ(p.V_Encoder, "x264");
    EXPECT_EQ(p.A_Channel, 0);

    // A frame size that is part of an offered one is still a new entry.
    t.Resolution = "640*48";
    EXPECT_EQ(List(BuildProfileValue(kUser, t, O), 0), "Original|320*240|640*480|640*48");
}

TEST(SettingsValues, ValueChecksStopAtTheFirstRefusedList) {
    const struct {
        TSettingsTexts texts;
        bool video;
        TSettingsField expected;
    } cases[] = {
        {{"640*480", "X264", "25", "1000", "44100", "AAC", 2, "128"}, true, TSettingsField::None},
        {{O, "X264", O, O, "44100", "AAC", 2, O}, true, TSettingsField::None},
        {{"0*0", "X264", "25", "1000", "44100", "AAC", 2, "128"}, true, TSettingsField::Resolution},
        {{"a*1", "X264", "0", "1000", "44100", "AAC", 2, "128"}, true, TSettingsField::Resolution},
        {{"640*480", "X264", "0", "1000", "44100", "AAC", 2, "128"}, true, TSettingsField::FrameRate},
        {{"640*480", "X264", "12,5", "1000", "44100", "AAC", 2, "128"}, true, TSettingsField::FrameRate},
        {{"640*480", "X264", "inf", "1000", "44100", "AAC", 2, "128"}, true, TSettingsField::FrameRate},
        {{"640*480", "X264", "12.5", "1000.5", "44100", "AAC", 2, "128"}, true, TSettingsField::VBitRate},
        {{"640*480", "X264", "12.5", "", "44100", "AAC", 2, "128"}, true, TSettingsField::VBitRate},
        {{"640*480", "X264", "25", "1000", "44100", "AAC", 2, "0"}, true, TSettingsField::ABitRate},
        {{"640*480", "X264", "25", "1000", "44100", "AAC", 2, "-1"}, true, TSettingsField::ABitRate},
        {{"640*480", "X264", "25", "1000", "44100", "AAC", 2, "112.5"}, true, TSettingsField::None},
        // Without a video group only the audio bit rate counts.
        {{"0*0", "", "x", "", "44100", "MP3", 2, "192"}, false, TSettingsField::None},
        {{"", "", "", "", "44100", "MP3", 2, "0"}, false, TSettingsField::ABitRate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckSettingsValues(c.texts, c.video, O), c.expected)
            << c.texts.Resolution.toStdString() << " " << c.texts.FrameRate.toStdString() << " "
            << c.texts.VBitRate.toStdString() << " " << c.texts.ABitRate.toStdString();
}

TEST(SettingsValues, TypedFrameSizes) {
    const struct {
        const char* text;
        bool accepted;
    } sizes[] = {{"640*480", true}, {"*640", false}, {"640*", false}, {"640", false},        {"0*0", false},
                 {"1*1", true},     {"", false},     {"*", false},    {"99999*99999", false}};
    for (const auto& s : sizes)
        EXPECT_EQ(FrameSizeTextAccepted(QString::fromLatin1(s.text)), s.accepted) << s.text;
    for (QChar c : QStringLiteral("0123456789*\b\t"))
        EXPECT_TRUE(FrameSizeKeyAccepted(c)) << int(c.unicode());
    for (QChar c : QStringLiteral("xX .,-a"))
        EXPECT_FALSE(FrameSizeKeyAccepted(c)) << int(c.unicode());
}

TEST(SettingsValues, EngineVerdictOnAnEditedProfile) {
    const QString ok =
        QStringLiteral("User defined||Mine||Mine||mp4||1&MP4@640*480&x264&25&1000&44100&aac&2&128"
                       "+640*480&x264&25&1000&44100&aac&0|1|2&128");
    EXPECT_EQ(ProfileRefusal(ok, nullptr), "");
    TOutFileSet task;
    task.FileName = "/src/a.avi";
    task.OutputFileName = "/out/a.avi"; // the old profile's extension does not matter
    task.IFP_VideoWidth = 320;
    task.IFP_VideoHeight = 240;
    task.IFP_VideoFrameRate = 30;
    task.IFP_InputChannels = 2;
    EXPECT_EQ(ProfileRefusal(ok, &task), "");
    // A frame size the typing rules let through, but no picture can have: refused by name.
    QString bad = ok;
    bad.replace("MP4@640*480", "MP4@0*480");
    EXPECT_TRUE(ProfileRefusal(bad, &task).contains("0x480")) << ProfileRefusal(bad, &task).toStdString();
    bad = ok;
    bad.replace("&25&1000&", "&1e400&1000&");
    EXPECT_TRUE(ProfileRefusal(bad, &task).contains("1e400")) << ProfileRefusal(bad, &task).toStdString();
}
