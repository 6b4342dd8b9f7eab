#include "common/IniFile.h"
#include "i18n/Language.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestUtil.h"

using namespace clivora;
using clivora::test::Utf16;

namespace {

struct LanguageFixture : ::testing::Test {
    QTemporaryDir dir;
    void TearDown() override { ResetLanguage(); }
    QString Write(const QByteArray& bytes) {
        const QString path = dir.filePath("En.lang");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};


} // namespace

TEST(LanguageTable, HoldsEveryKeyOfTheTwelveSections) {
    const auto table = LanguageTable();
    EXPECT_EQ(table.size(), 290u);
    QMap<QString, int> perSection;
    QSet<QString> names;
    for (const auto& e : table) {
        perSection[QString::fromLatin1(e.Section)]++;
        names.insert((QString::fromLatin1(e.Section) + '.' + QString::fromLatin1(e.Key)).toLower());
    }
    EXPECT_EQ(names.size(), 290); // no key twice, even ignoring case
    const QMap<QString, int> expected{{"Main", 72},     {"Dialog", 34}, {"Hint", 20},    {"Settings", 19},
                                      {"Options", 26},  {"OutputSettings", 83},         {"AddFile", 6},
                                      {"TrialInfo", 4}, {"Saveas", 4},  {"Finished", 4}, {"Update", 8},
                                      {"FileInfo", 10}};
    EXPECT_EQ(perSection, expected);
}

TEST(LanguageTable, DefaultsThatCarryMeaning) {
    ResetLanguage();
    EXPECT_EQ(Tr(LK::Main_Menu_File), "&File");
    EXPECT_EQ(Tr(LK::Main_OutPutDir), "OutPut");
    EXPECT_EQ(Tr(LK::Main_Waitting), "Waitting...");
    EXPECT_EQ(Tr(LK::Dialog_FilInList), " : The file has been in the list or existed, can not be renamed. ");
    EXPECT_EQ(Tr(LK::Dialog_SaveProfile), "The profile \" %s \" is Existing , do you want to overwrite it ?");
    EXPECT_EQ(Tr(LK::OutputSettings_Rotate1), QStringLiteral("90° clockwise"));
    EXPECT_EQ(Tr(LK::FileInfo_Caption), "File infomation");
    EXPECT_EQ(Tr(LK::Hint_List3), "Press \"Ctrl\" key down for multiple selections");
}

TEST_F(LanguageFixture, FileRules) {
    const QString path = Write("[MAIN]\n"
                               "menu_file=Datei\n"
                               "OutPutDir =   Ausgabe   \n"
                               "Ready=\"  Bereit  \"\n"
                               "Waitting=\n"
                               "[Dialog]\n"
                               "Exit=" + QByteArray(3000, 'x') + "\n");
    ASSERT_TRUE(LoadLanguage(path));
    EXPECT_EQ(Tr(LK::Main_Menu_File), "Datei");           // names ignore case
    EXPECT_EQ(Tr(LK::Main_OutPutDir), "Ausgabe");         // blanks around a value dropped
    EXPECT_EQ(Tr(LK::Main_Ready), "  Bereit  ");          // ... unless quoted
    EXPECT_EQ(Tr(LK::Main_Waitting), "");                 // present and empty stays empty
    EXPECT_EQ(Tr(LK::Dialog_Exit).size(), 2047);          // capped
    EXPECT_EQ(Tr(LK::Main_Menu_Edit), "&Edit");           // missing keys keep defaults
}

TEST_F(LanguageFixture, Utf16FileWithBom) {
    ASSERT_TRUE(LoadLanguage(Write(Utf16(QStringLiteral("[Main]\r\nMenu_File=ファイル\r\n")))));
    EXPECT_EQ(Tr(LK::Main_Menu_File), QStringLiteral("ファイル"));
}

TEST_F(LanguageFixture, MissingOrBinaryFileGivesDefaults) {
    EXPECT_FALSE(LoadLanguage(dir.filePath("no-such.lang")));
    EXPECT_EQ(Tr(LK::Main_Menu_File), "&File");
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 131) & 0xff));
    LoadLanguage(Write(junk));
    EXPECT_EQ(Tr(LK::Dialog_Exit), "Exit");
    EXPECT_EQ(Tr(LK::Main_ListTitle0), "Input File");
}

TEST_F(LanguageFixture, GeneratedFileReadsBackAsTheDefaults) {
    const QByteArray bytes = BuildLanguageFile();
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Every key is written and reads back as its default (blanks at the ends included). Read as a
    // plain INI file, where a missing key has no value: the language loader would put the
    // default in its place and hide it. (That the loader takes values from a file is shown below.)
    TIniFile ini;
    ini.LoadBytes(bytes);
    EXPECT_EQ(ini.Sections().size(), 12);
    for (const auto& e : LanguageTable())
        EXPECT_EQ(ini.Read(QString::fromLatin1(e.Section), QString::fromLatin1(e.Key)),
                  std::optional<QString>(QString::fromUtf8(e.Default)))
            << e.Section << '.' << e.Key;
}

TEST_F(LanguageFixture, EveryKeyIsReadFromTheFile) {
    QByteArray text;
    const char* section = nullptr;
    for (const auto& e : LanguageTable()) {
        if (!section || qstrcmp(section, e.Section) != 0) {
            section = e.Section;
            text += QByteArray("[") + section + "]\n";
        }
        text += QByteArray(e.Key) + "=T:" + e.Key + "\n";
    }
    ASSERT_TRUE(LoadLanguage(Write(text)));
    for (size_t i = 0; i < LanguageTable().size(); ++i)
        EXPECT_EQ(Tr(static_cast<LK>(i)), QStringLiteral("T:") + QString::fromLatin1(LanguageTable()[i].Key));
}
