// The subtitle renderer's settings: the default style written before each style file, and the
// hide switch written and read back.
#include "scripts/RendererSettings.h"
#include "common/IniFile.h"
#include "scripts/SubtitleStyleFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace clivora;

namespace {

// The settings file is set through a free function and so outlives each test. TearDown clears it
// so the next test starts without one pointing into a removed folder.
struct RendererFixture : ::testing::Test {
    QTemporaryDir dir;
    QString file;
    void SetUp() override { file = dir.filePath("SubtitleRenderer.ini"); }
    void TearDown() override { SetRendererSettingsFile({}); }
    // Reloads the file on every call so it sees what the renderer code saved. A missing key reads
    // as "(none)", so an absent key can be told apart from an empty value.
    QString Value(const char* section, const char* key) const {
        TIniFile ini;
        ini.Load(file);
        return ini.ReadString(QString::fromLatin1(section), QString::fromLatin1(key),
                              QStringLiteral("(none)"));
    }
    // Loads, changes one key and saves, so the other keys in the file stay as they were.
    void Write(const char* section, const char* key, const QString& value) const {
        TIniFile ini;
        ini.Load(file);
        ini.Write(QString::fromLatin1(section), QString::fromLatin1(key), value);
        ASSERT_TRUE(ini.Save(file));
    }
};

} // namespace

TEST_F(RendererFixture, WithoutASettingsFileNothingIsWrittenAndNothingIsHidden) {
    SetRendererSettingsFile({});
    EXPECT_FALSE(WriteRendererDefaultStyle());
    EXPECT_FALSE(DisableMKVInterSub(true));
    EXPECT_FALSE(isDisableMKVInterSub());
    // A settings file that cannot be written (its place is a folder) is the same.
    ASSERT_TRUE(QDir().mkpath(file));
    SetRendererSettingsFile(file);
    EXPECT_FALSE(WriteRendererDefaultStyle());
    EXPECT_FALSE(DisableMKVInterSub(true));
    EXPECT_FALSE(isDisableMKVInterSub());
}

TEST_F(RendererFixture, StyleAndHideSwitchRoundTripAndKeepOtherValues) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Other and Zoom are checked after the writes, to show that writing Style2 and Hide rewrites
    // only those keys.
    f.write("[Text]\nStyle2=old\nOther=kept\n[General]\nHide=0\nZoom=3\n");
    f.close();
    SetRendererSettingsFile(file);

    EXPECT_FALSE(isDisableMKVInterSub());
    ASSERT_TRUE(WriteRendererDefaultStyle());
    EXPECT_EQ(Value("Text", "Style2"), QString::fromLatin1(kRendererStyle2));
    ASSERT_TRUE(DisableMKVInterSub(true));
    EXPECT_TRUE(isDisableMKVInterSub());
    EXPECT_EQ(Value("General", "Hide"), "1");
    ASSERT_TRUE(DisableMKVInterSub(false));
    EXPECT_FALSE(isDisableMKVInterSub());
    EXPECT_EQ(Value("General", "Hide"), "0");
    EXPECT_EQ(Value("Text", "Other"), "kept");
    EXPECT_EQ(Value("General", "Zoom"), "3");

    // Any non-zero number hides; text that is not a number does not.
    struct Case {
        const char* value;
        bool hidden;
    } cases[] = {{"1", true}, {"-1", true}, {"7", true}, {"0", false}, {"yes", false}, {"", false}};
    for (const Case& c : cases) {
        // An empty value is written as a real empty string, not left out, so the hide check sees
        // text that is not a number.
        Write("General", "Hide", QString::fromLatin1(c.value));
        EXPECT_EQ(isDisableMKVInterSub(), c.hidden) << c.value;
    }
}

TEST_F(RendererFixture, EveryStyleFileWritesTheDefaultStyleFirst) {
    SetRendererSettingsFile(file);
    const QString sub = dir.filePath("a.srt");
    QFile f(sub);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    f.close();
    TOutFileSet S;
    S.SubtitleFile = sub;
    S.SubtitleEncoding = 134;
    int count = 0;
    for (int mode : {0, 1}) {
        // Style2 is spoiled before each mode, so both mode 0 and mode 1 must write the default
        // style again on their own.
        Write("Text", "Style2", "changed by someone else");
        // A non-empty result is the copied subtitle's path, so the style was written as part of a
        // successful run.
        EXPECT_FALSE(SetStyleFile(S, mode, dir.path() + "/tmp/", count).isEmpty());
        EXPECT_EQ(Value("Text", "Style2"), QString::fromLatin1(kRendererStyle2)) << mode;
    }
}
