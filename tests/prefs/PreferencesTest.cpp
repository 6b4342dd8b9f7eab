/*
 * Tests how the options file is read and written. LoadPreferences fills a TMainState from the
 * file, clamping or defaulting each value, and returns a note about the file. TPreferencesFile
 * saves one key at a time, keeps the file's encoding, and reports a failure by path.
 * EnsurePreferencesFile creates the file only when none exists. Further tests cover UTF-16 in
 * either byte order and UTF-8, files that are no text (moved aside), entries that are no regular
 * file (left alone), and how a language file may rename the default folders.
 */
#include "OddFiles.h"
#include "common/IniFile.h"
#include "editing/EditDefaultsFile.h"
#include "i18n/Language.h"
#include "prefs/Preferences.h"
#include "editing/EditDefaults.h"
#include "profiles/TOutFileSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

// Each test has its own temporary folder. path() is the options file inside it, and defaults holds
// the folder defaults passed to every load.
struct PrefsFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath("Options.qzs"); }
    TDefaultFolders defaults{"/docs/VODoze/Clivora/OutPut/", "/docs/VODoze/Clivora/Snapshot/"};
    QString note; // what the last Load said about the file
    void WriteFile(const QByteArray& bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // cpus becomes CPUThreadsCount, which is the ThreadCount used when the file has none. note
    // keeps the returned text so a test can check what the load said.
    TMainState Load(int cpus = 8) {
        TMainState s;
        s.CPUThreadsCount = static_cast<uint8_t>(cpus);
        note = LoadPreferences(path(), s, defaults, "/home/ana");
        return s;
    }
};

} // namespace

// On first start ThreadCount follows the CPU count (8 here), and LastOpenPath is the home folder
// passed to Load with a slash added. Every other value is a fixed default.
TEST_F(PrefsFixture, FirstStartCreatesAUnicodeFileAndUsesDefaults) {
    ASSERT_TRUE(EnsurePreferencesFile(path()));
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xFF\xFE[\0O\0p\0t\0i\0o\0n\0s\0]\0\r\0\n\0", 24));
    const TMainState s = Load(8);
    EXPECT_EQ(s.ThreadCount, 8);
    EXPECT_EQ(s.ThreadPriority, 3);
    EXPECT_EQ(s.AfterConversionDoneMode, 1);
    EXPECT_EQ(s.ImageFormats, 0); // BMP
    EXPECT_TRUE(s.ShowRTPreview);
    EXPECT_TRUE(s.AutoCheckNewVer);
    EXPECT_FALSE(s.AutoOpt);
    EXPECT_TRUE(s.AutoLoadSubtitle);
    EXPECT_TRUE(s.MultiThreadingEncoding);
    EXPECT_EQ(s.OutPath, defaults.Output);
    EXPECT_EQ(s.SnapshotFolder, defaults.Snapshot);
    EXPECT_EQ(s.LastOpenPath, "/home/ana/");
    EXPECT_EQ(s.OpenDialogListViewStyle, 3);
    EXPECT_EQ(s.OpenDialogFilterIndex, 2);
    EXPECT_EQ(s.SubTitleFontSize, 26);
    EXPECT_EQ(s.SubtitleEncoding, 100);
    EXPECT_EQ(s.SubTitleMarginV, 20);
    EXPECT_EQ(s.SubTitleColorValue, 16777215u);
    EXPECT_EQ(s.SubTitleOutlineColorValue, 0u);
    // An existing file is never replaced.
    WriteFile("[Options]\nThreadCount=2\n");
    EXPECT_TRUE(EnsurePreferencesFile(path()));
    EXPECT_EQ(Load().ThreadCount, 2);
}

// Numbers out of range are clamped to the nearest bound rather than reset: ThreadCount 0 -> 1,
// ThreadPriority 9 -> 4, AfterDone -3 -> 0, ImageFormats 77 -> 5, filter index 0 -> 1,
// SubtitleEncoding 300 -> 255. Text that is not a number, or that overflows, gives the default
// instead, and a boolean is true for any number but 0.
TEST_F(PrefsFixture, OutOfRangeAndGarbageValues) {
    WriteFile("[Options]\n"
              "ThreadCount=0\nThreadPriority=9\nAfterDone=-3\nImageFormats=77\n"
              "OpenDialogFilterIndex=0\nOpenDialogListViewStyle=abc\n"
              "SubtitleEncoding=300\nOpenDialogWidth=99999999999999999999999\n"
              "ShowRTPreview=yes\nAutoOpt=5\nAutoLoadSubtitle=0\n");
    const TMainState s = Load(4);
    EXPECT_EQ(s.ThreadCount, 1);
    EXPECT_EQ(s.ThreadPriority, 4);
    EXPECT_EQ(s.AfterConversionDoneMode, 0);
    EXPECT_EQ(s.ImageFormats, 5);
    EXPECT_EQ(s.OpenDialogFilterIndex, 1);
    EXPECT_EQ(s.OpenDialogListViewStyle, 3); // not a number: the default
    EXPECT_EQ(s.SubtitleEncoding, 255);
    EXPECT_EQ(s.OpenDialogWidth, 0);         // too big to be a number: the default
    EXPECT_TRUE(s.ShowRTPreview);            // not a number: the default
    EXPECT_TRUE(s.AutoOpt);                  // anything but 0 is true
    EXPECT_FALSE(s.AutoLoadSubtitle);
}

// The subtitle style of the preferences reaches every new task.
TEST_F(PrefsFixture, NewTasksTakeTheSubtitleStyle) {
    // Load is given no TOutFileSet, yet a newly constructed one holds the loaded style. The style
    // therefore lives in the shared SubtitleDefaults, which the test resets at its end.
    WriteFile("[Options]\nSubTitleFontSize=40\nSubTitleMarginV=7\nSubTitleColorValue=255\n"
              "SubTitleOutlineColorValue=65280\nSubtitleEncoding=1\n");
    Load();
    const TOutFileSet S;
    EXPECT_EQ(S.SubtitleFontSize, 40);
    EXPECT_EQ(S.SubMarginV, 7);
    EXPECT_EQ(S.btnPrimaryColourValue, 255u);
    EXPECT_EQ(S.btnOutlineColourValue, 65280u);
    EXPECT_EQ(S.SubtitleEncoding, 1);
    SubtitleDefaults() = {}; // the other tests start from the built-in defaults
}

// Both the default from 32 processor threads and a stored 64 are capped at 20, the number of
// thread choices. A CPU count of 2 does not lower a stored value.
TEST_F(PrefsFixture, ProcessorCountDefaultIsCappedAtTwenty) {
    EXPECT_EQ(Load(32).ThreadCount, 20);
    WriteFile("[Options]\nThreadCount=64\n");
    EXPECT_EQ(Load(2).ThreadCount, 20);
}

// A folder stored without its trailing slash gets one on load, and one that already has it is not
// doubled.
TEST_F(PrefsFixture, FoldersAreReadBackWithATrailingSlash) {
    WriteFile("[Options]\nVideoOPP=/media/out\nImgOPP=/media/shots/\n");
    const TMainState s = Load();
    EXPECT_EQ(s.OutPath, "/media/out/");
    EXPECT_EQ(s.SnapshotFolder, "/media/shots/");
}

// Bytes that are no INI text and a file without an Options section both leave ThreadCount at the
// CPU count, 6.
TEST_F(PrefsFixture, MissingSectionOrBrokenFileGivesDefaults) {
    WriteFile(QByteArray("\x00\xff garbage \x01", 13));
    EXPECT_EQ(Load(6).ThreadCount, 6);
    WriteFile("[Other]\nThreadCount=3\n");
    EXPECT_EQ(Load(6).ThreadCount, 6);
}

// A second save of ThreadCount updates the key in place and a new key is appended, so the section
// lists each key once, in first-saved order. The file stays UTF-16LE, as EnsurePreferencesFile
// created it, and the non-ASCII folder survives the round trip.
TEST_F(PrefsFixture, SaveOptionWritesOneKeyAndKeepsTheRest) {
    ASSERT_TRUE(EnsurePreferencesFile(path()));
    TPreferencesFile prefs(path());
    ASSERT_TRUE(prefs.SaveOptionInt("ThreadCount", 3));
    ASSERT_TRUE(prefs.SaveOptionStr("VideoOPP", QStringLiteral("/home/ana/Vidéos")));
    ASSERT_TRUE(prefs.SaveOptionInt("ThreadCount", 5));
    TIniFile ini;
    ASSERT_TRUE(ini.Load(path()));
    EXPECT_EQ(ini.FileEncoding(), TIniFile::Encoding::Utf16LE);
    EXPECT_EQ(ini.Keys("Options"), QStringList({"ThreadCount", "VideoOPP"}));
    EXPECT_EQ(Load().ThreadCount, 5);
    EXPECT_EQ(Load().OutPath, QStringLiteral("/home/ana/Vidéos/"));
}

// The save fails because its folder does not exist; LastError names the full path.
TEST_F(PrefsFixture, RefusedWriteReportsThePath) {
    TPreferencesFile prefs(dir.filePath("missing-folder/Options.qzs"));
    EXPECT_FALSE(prefs.SaveOptionInt("ThreadCount", 3));
    EXPECT_EQ(prefs.LastError(), "Unable to write to " + dir.filePath("missing-folder/Options.qzs"));
}

TEST_F(PrefsFixture, UnreadableFileIsNotReplaced) {
    // A folder in the file's place stands for a file we cannot read.
    ASSERT_TRUE(QDir().mkpath(path()));
    TPreferencesFile prefs(path());
    // The save fails, and the folder is left where it was rather than replaced by a new file.
    EXPECT_FALSE(prefs.SaveOptionInt("ThreadCount", 3));
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

// Windows editors save "Unicode" text in either byte order, with or without the mark; read as 8-bit
// text such a file gave every default, and the next save wrote the mangled guess back for good.
TEST_F(PrefsFixture, Utf16InEitherByteOrderIsReadAndKeptAcrossASave) {
    const QString text = QStringLiteral("[Options]\r\nThreadCount=3\r\nVideoOPP=/home/ana/Vidéos/ビデオ\r\n");
    // Encodes the same text in the given byte order, with or without a byte-order mark, so the
    // cases without a mark can only be told apart from the bytes themselves.
    auto encode = [&](QStringConverter::Encoding order, bool bom) {
        QStringEncoder enc(order, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(enc(text));
    };
    const struct {
        const char* name;
        QByteArray bytes;
        TIniFile::Encoding encoding;
    } cases[] = {
        {"UTF-16LE with BOM", encode(QStringConverter::Utf16LE, true), TIniFile::Encoding::Utf16LE},
        {"UTF-16LE without BOM", encode(QStringConverter::Utf16LE, false), TIniFile::Encoding::Utf16LE},
        {"UTF-16BE with BOM", encode(QStringConverter::Utf16BE, true), TIniFile::Encoding::Utf16BE},
        {"UTF-16BE without BOM", encode(QStringConverter::Utf16BE, false), TIniFile::Encoding::Utf16BE},
        {"UTF-8", text.toUtf8(), TIniFile::Encoding::Utf8},
    };
    // Each form must load without a note, keep its values across a save of another key, and keep
    // its encoding, so a save never rewrites the file in another encoding.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.bytes);
        TMainState s = Load(8);
        EXPECT_EQ(note, "");
        EXPECT_EQ(s.ThreadCount, 3);
        EXPECT_EQ(s.OutPath, QStringLiteral("/home/ana/Vidéos/ビデオ/"));
        TPreferencesFile prefs(path());
        ASSERT_TRUE(prefs.SaveOptionInt("ThreadPriority", 2));
        s = Load(8);
        EXPECT_EQ(s.ThreadCount, 3);
        EXPECT_EQ(s.ThreadPriority, 2);
        EXPECT_EQ(s.OutPath, QStringLiteral("/home/ana/Vidéos/ビデオ/"));
        TIniFile ini;
        ASSERT_TRUE(ini.Load(path()));
        EXPECT_EQ(ini.FileEncoding(), c.encoding);
    }
}

// A file that is no text in any encoding it could be in is kept aside, byte for byte, and the
// settings start from their defaults; no save writes a guess over it.
TEST_F(PrefsFixture, AFileThatCannotBeReadIsKeptAsideAndSaid) {
    // "[Opt]\nT=3" in UTF-16LE, then a lone high surrogate and half a character.
    static const char utf16[] = "[\0O\0p\0t\0]\0\n\0T\0=\0" "3\0\x00\xD8x";
    // The little-endian byte-order mark in front means only the damaged tail makes the bytes
    // unreadable.
    const QByteArray cut = QByteArray("\xFF\xFE", 2) + QByteArray(utf16, sizeof utf16 - 1);
    static const char elf[] = "\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0";
    const QByteArray binary(elf, sizeof elf - 1);
    // For each input, the load falls back to the CPU count 6 and its note names the ".unreadable"
    // copy. No file is left at the path, and the copy matches the input byte for byte. A later
    // save then starts a new file that loads again without a note.
    for (const QByteArray& bytes : {cut, binary}) {
        QFile::remove(path());
        QFile::remove(path() + ".unreadable");
        WriteFile(bytes);
        EXPECT_EQ(Load(6).ThreadCount, 6);
        EXPECT_TRUE(note.contains(path() + ".unreadable")) << note.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path()));
        QFile aside(path() + ".unreadable");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes);
        TPreferencesFile prefs(path());
        ASSERT_TRUE(prefs.SaveOptionInt("ThreadCount", 4));
        EXPECT_EQ(Load(6).ThreadCount, 4);
        EXPECT_EQ(note, "");
    }
    // A second unreadable file does not take the first one's place.
    WriteFile(binary);
    Load();
    // The second copy takes the suffix "-2" because ".unreadable" is already in use.
    EXPECT_TRUE(QFileInfo::exists(path() + ".unreadable-2"));
}

// A preferences file that is no regular file is not waited for nor read without end: the
// defaults hold, and neither a saved option nor saved edit values replace it.
TEST_F(PrefsFixture, APreferencesFileThatIsNoRegularFileGivesDefaultsAndIsKept) {
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    for (const test::TOddFile& odd : test::MakeOddFiles(folder, "Options-", ".qzs")) {
        SCOPED_TRACE(odd.What);
        const QString file = QFile::decodeName(odd.Path.c_str());
        // lstat looks at the entry itself, not at what a link points to. The same mode and inode
        // afterwards show that no load or save replaced or re-created it.
        struct stat before {};
        ASSERT_EQ(::lstat(odd.Path.c_str(), &before), 0);
        TMainState s;
        s.CPUThreadsCount = 6;
        test::Within(std::chrono::seconds(20), folder, [&] { (void)LoadPreferences(file, s, defaults, "/home/ana"); });
        EXPECT_EQ(s.ThreadCount, 6);
        EXPECT_EQ(s.OutPath, defaults.Output);
        TPreferencesFile prefs(file);
        EXPECT_FALSE(test::Within(std::chrono::seconds(20), folder, [&] { return prefs.SaveOptionInt("ThreadCount", 3); }));
        QString error;
        EXPECT_FALSE(test::Within(std::chrono::seconds(20), folder, [&] { return SaveEditDefaults(file, &error); }));
        struct stat after {};
        ASSERT_EQ(::lstat(odd.Path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

// With the default language, the folder names are the fixed texts appended to the documents path
// given.
TEST(DefaultFolders, FollowTheLanguageTexts) {
    ResetLanguage();
    TDefaultFolders d = GetDefaultFolders("/home/ana/Documents/");
    EXPECT_EQ(d.Output, "/home/ana/Documents/VODoze/Clivora/OutPut/");
    EXPECT_EQ(d.Snapshot, "/home/ana/Documents/VODoze/Clivora/Snapshot/");
}

// A translation may rename the output and snapshot folders, never move them.
TEST(DefaultFolders, ALanguageTextIsOneFolderNameOrTheDefault) {
    // A translated name is kept only when it is one plain folder name. A path separator of either
    // kind, a name made only of dots or blanks, or a control character makes it fall back to the
    // default. The "100%" case shows that a percent sign alone is accepted.
    const struct {
        const char* text;
        const char* folder;
    } cases[] = {
        {"Sortie", "Sortie"},
        {"Vidéos converties", "Vidéos converties"},
        {"../../../somewhere", "OutPut"},
        {"/etc", "OutPut"},
        {"a\\b", "OutPut"},
        {"..", "OutPut"},
        {" . . ", "OutPut"},
        {"   ", "OutPut"},
        {"%s\x01", "OutPut"},
        {"dir\ttab", "OutPut"},
        {"100%", "100%"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        QFile f(dir.filePath("En.lang"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("[Main]\nOutPutDir=") + c.text + "\nSnapshotDir=" + c.text + "\n");
        f.close();
        ResetLanguage();
        LoadLanguage(f.fileName());
        // Unlike the test above, this documents path has no trailing slash, and the result still
        // has one separator before the folder names.
        const TDefaultFolders d = GetDefaultFolders("/home/ana/Documents");
        const QString expect = QString::fromUtf8(c.folder);
        EXPECT_EQ(d.Output, "/home/ana/Documents/VODoze/Clivora/" + expect + "/") << c.text;
        // Both keys carry the same text, so a refused text falls back to OutPut and Snapshot, and
        // an accepted one names both folders.
        EXPECT_EQ(d.Snapshot, "/home/ana/Documents/VODoze/Clivora/" + (expect == "OutPut" ? QString("Snapshot") : expect) + "/")
            << c.text;
    }
    // Restores the default texts for the tests that follow.
    ResetLanguage();
}
