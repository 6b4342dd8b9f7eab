#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "OddFiles.h"
#include "TestUtil.h"

#include <filesystem>

using namespace clivora;
using clivora::test::Utf16;


TEST(IniFile, ValueRules) {
    TIniFile ini;
    ini.LoadBytes("[Main]\n"
                  "Plain =   spaced out   \n"
                  "Quoted = \"  keep my spaces  \"\n"
                  "Single='x'\n"
                  "Empty=\n"
                  "OneQuote=\"open\n"
                  "[main]\n"
                  "Later=1\n");
    EXPECT_EQ(ini.ReadString("MAIN", "plain", "d"), "spaced out");
    EXPECT_EQ(ini.ReadString("Main", "Quoted", "d"), "  keep my spaces  ");
    EXPECT_EQ(ini.ReadString("Main", "Single", "d"), "x");
    EXPECT_EQ(ini.ReadString("Main", "Empty", "d"), ""); // present but empty is not the default
    EXPECT_EQ(ini.ReadString("Main", "Missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("Main", "OneQuote", "d"), "\"open");
    EXPECT_EQ(ini.ReadString("Main", "Later", "d"), "1"); // section names ignore case
}

TEST(IniFile, LongValuesAreCut) {
    TIniFile ini;
    ini.LoadBytes("[S]\nK=" + QByteArray(3000, 'a') + "\n");
    EXPECT_EQ(ini.ReadString("S", "K", "").size(), TIniFile::kMaxValueLength);
}

TEST(IniFile, IntegersAcceptOnlyWholeNumbers) {
    TIniFile ini;
    ini.LoadBytes("[S]\nA=12\nB=12abc\nC= -7 \nD=99999999999999999999999\nE=\n");
    EXPECT_EQ(ini.ReadInt("S", "A", 5), 12);
    EXPECT_EQ(ini.ReadInt("S", "B", 5), 5);
    EXPECT_EQ(ini.ReadInt("S", "C", 5), -7);
    EXPECT_EQ(ini.ReadInt("S", "D", 5), 5);
    EXPECT_EQ(ini.ReadInt("S", "E", 5), 5);
    EXPECT_EQ(ini.ReadInt("S", "Z", 5), 5);
}

TEST(IniFile, Utf16FileKeepsItsEncodingAcrossAWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Utf16(QStringLiteral("[Options]\r\nVideoOPP=/home/ana/Vidéos/ビデオ\r\n")));
    f.close();

    TIniFile ini;
    ASSERT_TRUE(ini.Load(path));
    EXPECT_EQ(ini.FileEncoding(), TIniFile::Encoding::Utf16LE);
    EXPECT_EQ(ini.ReadString("Options", "VideoOPP", ""), QStringLiteral("/home/ana/Vidéos/ビデオ"));
    ini.Write("Options", "ThreadCount", "4");
    ASSERT_TRUE(ini.Save(path));

    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    const QByteArray bytes = back.readAll();
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    TIniFile again;
    again.LoadBytes(bytes);
    EXPECT_EQ(again.ReadString("Options", "VideoOPP", ""), QStringLiteral("/home/ana/Vidéos/ビデオ"));
    EXPECT_EQ(again.ReadInt("Options", "ThreadCount", 0), 4);
}

TEST(IniFile, BrokenInputNeverThrows) {
    const QByteArray inputs[] = {
        QByteArray("\x00\x01\x02\xff\xfe\x00[", 7),
        QByteArray("\xFF\xFE\x00", 3),        // odd-length UTF-16
        QByteArray("[unterminated\nkey"),
        QByteArray("\xc3\x28 invalid utf-8\n[S]\nK=\xe9t\xe9\n"), // Latin-1 bytes still read
    };
    for (const QByteArray& in : inputs) {
        TIniFile ini;
        ini.LoadBytes(in);
        EXPECT_EQ(ini.ReadString("X", "Y", "def"), "def");
    }
    TIniFile latin;
    latin.LoadBytes(inputs[3]);
    EXPECT_EQ(latin.ReadString("S", "K", ""), QStringLiteral("été"));
}

// A damaged line costs only itself, and what a save writes reads back as it was loaded.
TEST(IniFile, DamagedLinesReadBackTheSameAfterASave) {
    const struct {
        QByteArray bytes;
        QString section, key, value;
    } cases[] = {
        // A "[" line without "]": its key stays in the section before it.
        {"[A]\nx=1\n[ broken\ny=2\n", "A", "y", "2"},
        {QByteArray("[\xff\x1f\xfe>\n\xff==w\n"), "", QStringLiteral("\u00ff"), "=w"},
        // A byte-order mark inside the text is not part of a name.
        {"\t\xEF\xBB\xBFkey=v\n[S]\n\xEF\xBB\xBFk2=w\n", "S", "k2", "w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        TIniFile ini;
        ini.LoadBytes(c.bytes);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "missing"), c.value);
        TIniFile again;
        again.LoadBytes(ini.ToBytes());
        EXPECT_EQ(again.Sections(), ini.Sections());
        for (const QString& section : ini.Sections()) {
            EXPECT_EQ(again.Keys(section), ini.Keys(section));
            for (const QString& key : ini.Keys(section))
                EXPECT_EQ(again.Read(section, key), ini.Read(section, key)) << key.toStdString();
        }
    }
}

TEST(IniFile, SectionsAndKeysKeepFileOrder) {
    TIniFile ini;
    ini.LoadBytes("[Zeta]\nb=1\na=2\n[Alpha]\nz=1\n");
    EXPECT_EQ(ini.Sections(), QStringList({"Zeta", "Alpha"}));
    EXPECT_EQ(ini.Keys("Zeta"), QStringList({"b", "a"}));
}

TEST(IniFile, SaveIntoAMissingFolderFailsWithoutCreatingAnything) {
    QTemporaryDir dir;
    TIniFile ini;
    ini.Write("S", "K", "V");
    QString error;
    EXPECT_FALSE(ini.Save(dir.filePath("no/such/folder/p.ini"), &error));
    EXPECT_FALSE(error.isEmpty());
    // Neither the missing folders nor a temporary file next to them were made.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
}

// A settings file (or an overlay picture) that is no regular file is refused at once, for what it
// is, and a settings file beyond the limit of its kind naming the limit: none of them is waited
// for or read without end.
TEST(IniFile, FilesThatAreNoRegularFilesOrTooLargeAreRefusedAtOnce) {
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    for (const test::TOddFile& odd : test::MakeOddFiles(folder, "options-", ".qzs")) {
        SCOPED_TRACE(odd.What);
        const QString path = QFile::decodeName(odd.Path.c_str());
        TIniFile ini;
        EXPECT_FALSE(test::Within(std::chrono::seconds(20), folder, [&] { return ini.Load(path); }));
        EXPECT_EQ(ini.LoadProblem(), TFileProblem::NotRegular);
        EXPECT_EQ(ini.LoadError(), "not a regular file");
        QString why;
        EXPECT_TRUE(test::Within(std::chrono::seconds(20), folder, [&] { return ReadPictureFile(path, &why); }).isNull());
        EXPECT_EQ(why, "not a regular file");
    }
    const QString huge = dir.filePath("huge.qzs");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Options]\nThreadCount=2\n");
        ASSERT_TRUE(f.resize(17 << 20)); // sparse: the size is what counts
    }
    TIniFile ini;
    EXPECT_FALSE(ini.Load(huge));
    EXPECT_EQ(ini.LoadProblem(), TFileProblem::TooLarge);
    EXPECT_EQ(ini.LoadError(), "too large: a settings file may have at most 16 MB");
    EXPECT_TRUE(ini.Sections().isEmpty());
}
