/*
 * Checks the built-in language table and the loader that replaces its texts from a language file.
 * The table tests look at its size, its count of keys per section and its default texts. The
 * fixture tests cover how LoadLanguage treats name case, blanks, quotes, empty and over-long
 * values, UTF-16 text, and missing, binary and non-regular files. Every fixture test writes the
 * same En.lang in a temporary folder, and ResetLanguage runs after each one so a loaded language
 * never reaches the next test. The generated language file is read back through TIniFile rather
 * than the loader, so the loader's default fill-in cannot hide a missing key.
 */
#include "common/IniFile.h"
#include "i18n/Language.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "OddFiles.h"
#include "TestUtil.h"

using namespace clivora;
using clivora::test::Utf16;

namespace {

// Each TEST_F gets a fresh QTemporaryDir, which is removed with the fixture, so files never carry
// over between tests.
struct LanguageFixture : ::testing::Test {
    QTemporaryDir dir;
    // Runs after every fixture test, failed ones too, so the next test starts from the built-in
    // texts; the plain TEST cases in this file do not get this step.
    void TearDown() override { ResetLanguage(); }
    // Every call overwrites the one En.lang, so a test that writes twice loads only the latest
    // bytes; the results of open and write are not checked here.
    QString Write(const QByteArray& bytes) {
        const QString path = dir.filePath("En.lang");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};


} // namespace

// The counts are fixed, so adding or removing a key means updating 290 here and the matching
// section count below.
TEST(LanguageTable, HoldsEveryKeyOfTheTwelveSections) {
    const auto table = LanguageTable();
    EXPECT_EQ(table.size(), 290u);
    QMap<QString, int> perSection;
    QSet<QString> names;
    // Names are lower-cased before they go into the set, so two keys that differ only in case
    // collapse into one and leave the set smaller than the table.
    for (const auto& e : table) {
        perSection[QString::fromLatin1(e.Section)]++;
        names.insert((QString::fromLatin1(e.Section) + '.' + QString::fromLatin1(e.Key)).toLower());
    }
    EXPECT_EQ(names.size(), 290); // no key twice, even ignoring case
    // The twelve counts add up to the 290 above: 72+34+20+19+26+83+6+4+4+4+8+10. QMap compares in
    // key order, so the order of sections in the table does not matter.
    const QMap<QString, int> expected{{"Main", 72},     {"Dialog", 34}, {"Hint", 20},    {"Settings", 19},
                                      {"Options", 26},  {"OutputSettings", 83},         {"AddFile", 6},
                                      {"TrialInfo", 4}, {"Saveas", 4},  {"Finished", 4}, {"Update", 8},
                                      {"FileInfo", 10}};
    EXPECT_EQ(perSection, expected);
}

TEST(LanguageTable, DefaultsThatCarryMeaning) {
    // Called here because plain TEST cases have no TearDown; a language left loaded by an earlier
    // test would otherwise replace these defaults.
    ResetLanguage();
    // These defaults carry an & accelerator marker, blanks at both ends, embedded quotes with a %s
    // placeholder, and a non-ASCII degree sign. Each must come back exactly as written.
    EXPECT_EQ(Tr(LK::Main_Menu_File), "&File");
    EXPECT_EQ(Tr(LK::Main_OutPutDir), "OutPut");
    EXPECT_EQ(Tr(LK::Main_Waitting), "Waitting...");
    EXPECT_EQ(Tr(LK::Dialog_FilInList), " : The file has been in the list or existed, can not be renamed. ");
    EXPECT_EQ(Tr(LK::Dialog_SaveProfile), "The profile \" %s \" is Existing , do you want to overwrite it ?");
    // QStringLiteral holds the degree sign as a Unicode character, so the comparison does not
    // depend on how a narrow literal would be decoded.
    EXPECT_EQ(Tr(LK::OutputSettings_Rotate1), QStringLiteral("90° clockwise"));
    EXPECT_EQ(Tr(LK::FileInfo_Caption), "File infomation");
    EXPECT_EQ(Tr(LK::Hint_List3), "Press \"Ctrl\" key down for multiple selections");
}

// Every default that a control, message or list is quoted with, as the user must see it (a
// translation may change them; the built-in texts may not drift).
TEST(LanguageTable, DefaultsAreTheQuotedTexts) {
    // Names use the table's own capitalisation, because the QMap lookup below is case-sensitive,
    // unlike names in a language file.
    const struct {
        const char* name; // Section.Key
        const char* text; // UTF-8
    } quoted[] = {
        {"Main.Menu_File", "&File"},
        {"Main.Menu_Actions_Pause", "&Pause"},
        {"Main.Menu_Actions_Resume", "&Resume"},
        {"Main.NoAudio", "No Audio"},
        {"Main.KeepOriginal", "Keep the original"},
        {"Main.NoSubtitle", "No Subtitle"},
        {"Main.DisableAudio", "Disable audio"},
        {"Main.DisableSubtitle", "Disable subtitle"},
        {"Main.MergeSel", "Merge the &seleted files"},
        {"Main.MergeAll", "Merge &all files"},
        {"Main.SeletePluginSubtitle", "&Selete plug-in subtitle file"},
        {"Main.DeletePluginSubtitle", "&Delete plug-in subtitle"},
        {"Main.DisableIntSub", "&Hide own subtitle"},
        {"Main.EnableRealtimePreview", "Enable Realtime Preview"},
        {"Main.OutPutDir", "OutPut"},
        {"Main.SnapshotDir", "Snapshot"},
        {"Main.AddDialogTitle", "Add file(s)"},
        {"Main.OpenDialogTitle", "Open file"},
        {"Main.SelectDirectoryDialogTitle", "Select folder(not include subdirectories)"},
        {"Main.SelectDirectoryDialogTitle1", "Select folder(include subdirectories)"},
        {"Main.SelectOutputDialogTitle", "Select output folder"},
        {"Main.SelectSnapShotDialogTitle", "Select snapshot folder"},
        {"Main.ListTitle0", "Input File"},
        {"Main.ListTitle1", "Duration"},
        {"Main.ListTitle3", "Output File"},
        {"Main.ListTitle4", "Progress"},
        {"Main.ListTitle5", "Time Elapsed / Remaining"},
        {"Main.ListTitle6", "File Size"},
        {"Main.ListTitle7", "Subtitle"},
        {"Main.Waitting", "Waitting..."},
        {"Main.Ready", "Ready"},
        {"Main.initializing", "initializing..."},
        {"Main.MergeTitle", "Merge"},
        {"Main.AllFiles", "All Files"},
        {"Main.VideoAudioFiles", "Video/Audio Files"},
        {"Main.VideoFiles", "Video Files"},
        {"Main.AudioFiles", "Audio Files"},
        {"Main.Userdefined", "User defined"},
        {"Dialog.BeforeExit", "List conversion tasks not completed, are you sure you want to terminate the conversion task and exit the program ? "},
        {"Dialog.BeforeStop", "The files converted in the list are not completed. Are you sure to stop the conversion ? "},
        {"Dialog.StopSelect", "The video conversion is not complete, are you sure to stop ?"},
        {"Dialog.Exit", "Exit"},
        {"Dialog.Stop", "Stop"},
        {"Dialog.CaptionError", "Error"},
        {"Dialog.InvalidDir", " Video/Audio Output folder is invalid! you need to selete a valid Directory. "},
        {"Dialog.InvalidSnapshotDir", "Snapshot output folder is invalid! you need to selete a valid Directory. "},
        {"Dialog.FilInList", " : The file has been in the list or existed, can not be renamed. "},
        {"Dialog.ErrorInput", "File name contains invalid characters, please try again."},
        {"Dialog.Update", "Update"},
        {"Dialog.NewVer", "Find new version of %s. Would you like to download now? "},
        {"Dialog.LasterVer", "Your current software is the latest version. "},
        {"Dialog.NetworkErr", "Network connectivity errors, may be the computer is not connected to the Internet,%sor the current server busy, please try again later."},
        {"Dialog.InputWrong", "Input format is wrong !"},
        {"Dialog.DeleteProfileCaption", "Delete Profile"},
        {"Dialog.DeleteProfile", "Are you sure to delete this profile ?"},
        {"Dialog.SaveProfileCaption", "Save Profile"},
        {"Dialog.SaveProfile", "The profile \" %s \" is Existing , do you want to overwrite it ?"},
        {"Dialog.SaveProfile1", "The profile \" %s \" is Existing."},
        {"Dialog.Finished", "All files conversion are completed."},
        {"Dialog.ReConConfirmatiom", "You will overwrite the output files, if you start conversion again.%sAre you sure?"},
        {"Dialog.OutputDisksizeConfirm", "There is not enough space on the output directory hard disk  partition,please change the output directory%0:sto the hard disk partition  having more disk space , or reduce the conversion task number . %0:sAre you sure to start the conversion?"},
        {"Dialog.AutoOpt", "Some parameters of the output format are higher than the input file of %s, the settings will not increase the output video quality,%1:s%1:sbut will increase the  output file size and conversion time. Our software can adjust these parameters to optimal values. %1:s%1:sAgreed to adjust, select \"Yes\", select \"No\" to use the current parameters."},
        {"Dialog.MergeLess2", "The files you want to merge are less than two!"},
        {"Dialog.MergeMore1", "Press the \"Ctrl\" key and click the left mouse button to select two or more files ,and then merge them."},
        {"Dialog.CannotMerge", "Some of the files can not be merged, please select again."},
        {"Dialog.MergeHasDVDInfo", "The video trimming and add subtitle settings are invalid when the files to be merged includes DVD Videos."},
        {"Dialog.MergeHasDVDEditInfo", "It cannot be edited when the files to be merged includes DVD video."},
        {"Dialog.MergeHasDVDPlayInfo", "It cannot be previewed when the files to be merged includes DVD video."},
        {"Dialog.KeepMulAudio", "Keepping multiple audio in the output video, you can not add external subtitles !"},
        {"Dialog.KeepMulAudio1", "Has been added plug-in subtitles , video can not maintain a multi-track output , deselect the plug-in subtitles and try again ."},
        {"Dialog.NotSupMulAudio", "Currently selected output audio format does not support multiple audio !"},
        {"Dialog.CanNotDisAudio", "When audio is output formatting, disable the audio feature is not available!"},
        {"Hint.PlayHint", "Play the selected file in the list"},
        {"Hint.PausePreHint", "Pause"},
        {"Hint.PauseHint", "Pause current task"},
        {"Hint.ResumeHint", "Resume current task"},
        {"Hint.List1", "Click to modify the output file name"},
        {"Hint.List2", "Drag and drop you can adjust the file order"},
        {"Hint.List3", "Press \"Ctrl\" key down for multiple selections"},
        {"Settings.Title", "Profile Settings"},
        {"Settings.Profile", "Profile:"},
        {"Settings.Video", "Video"},
        {"Settings.Resolution", "Resolution:"},
        {"Settings.FrameRate", "FrameRate:"},
        {"Settings.Encoder", "Encoder:"},
        {"Settings.BitRate", "BitRate:"},
        {"Settings.Audio", "Audio"},
        {"Settings.SampleRate", "SampleRate:"},
        {"Settings.Channel", "Channel(s):"},
        {"Settings.Channel1", "1 - Mono"},
        {"Settings.Channel2", "2 - Stereo"},
        {"Settings.Default", "Save as default"},
        {"Settings.Applytoall", "Apply to All"},
        {"Settings.OK", "OK"},
        {"Settings.Cancel", "Cancel"},
        {"Settings.SaveAs", "Save as..."},
        {"Settings.Menu_Delete", "Delete"},
        {"Settings.Menu_Modify", "Modify"},
        {"Options.Title", "Options"},
        {"Options.Lower", "in Lower priority"},
        {"Options.Normal", "in Normal priority"},
        {"Options.Highter", "in Highter priority"},
        {"Options.AfterConDone", "Post Task Actions"},
        {"Options.Recommended", "Recommended"},
        {"Options.NoAction", "No Action"},
        {"Options.OpenFolder", "Open Output Folder"},
        {"Options.Exit", "Exit"},
        {"Options.Shutdown", "Shutdown"},
        {"Options.Hibernate", "Hibernate"},
        {"Options.Standby", "Standby"},
        {"OutputSettings.Title", "Output Settings"},
        {"OutputSettings.SaveAsDefault", "Save as default"},
        {"OutputSettings.Trim", "Trim"},
        {"OutputSettings.Trimclip", "Trim a piece of clip"},
        {"OutputSettings.StartTime", "Start Time:"},
        {"OutputSettings.EndTime", "End Time:"},
        {"OutputSettings.EnableTrim", "Enable"},
        {"OutputSettings.Clip", "Clip"},
        {"OutputSettings.MergeClips", "Merge clips"},
        {"OutputSettings.MergeAllClips", "Merge all clips"},
        {"OutputSettings.AddClip", "Add"},
        {"OutputSettings.ModifyClip", "Modify"},
        {"OutputSettings.DeleteClip", "Delete"},
        {"OutputSettings.Norm", "Norm"},
        {"OutputSettings.EnabledAdjustAudioVolume", "Enabled"},
        {"OutputSettings.Original", "Original"},
        {"OutputSettings.CropPad", "Crop"},
        {"OutputSettings.AlphaBendDescription", "(Set the image transparency, the smaller the more transparent, 0-255)"},
        {"OutputSettings.Filter", "Filter"},
        {"OutputSettings.VerticallyFlip", "Vertically Flip"},
        {"OutputSettings.HorizontallyFlip", "Horizontally Flip"},
        {"OutputSettings.Negate", "Negate"},
        {"OutputSettings.Rotate1", "90° clockwise"},
        {"OutputSettings.Rotate2", "90° counterclockwise"},
        {"OutputSettings.Contrast", "Contrast"},
        {"OutputSettings.Default", "Default"},
        {"OutputSettings.Lchannel", "Left Channel"},
        {"OutputSettings.Rchannel", "Right channel"},
        {"OutputSettings.Audio", "Audio"},
        {"OutputSettings.Image", "Add Image"},
        {"OutputSettings.Text", "Add Text"},
        {"OutputSettings.EnableSubtitle", "Enable"},
        {"OutputSettings.SubtitleFile", "Subtitle file:"},
        {"OutputSettings.SubtitleFontSize", "Font Size:"},
        {"OutputSettings.PrimaryColor", "Primary Color:"},
        {"OutputSettings.OutlineColor", "Outline Color:"},
        {"OutputSettings.MarginV", "Margin V:"},
        {"OutputSettings.Encoding", "Encoding:"},
        {"OutputSettings.Subtitle", "Plug-in Subtitle"},
        {"OutputSettings.OpenSubtitleFile", "Open Subtitle file"},
        {"OutputSettings.Other", "Other"},
        {"OutputSettings.UseExtCodec", "External decoder"},
        {"OutputSettings.AspChanged1", "No Action"},
        {"OutputSettings.AspChanged2", "Top and bottom padding in black"},
        {"OutputSettings.AspChanged3", "Crop the left and right sides of the screen"},
        {"OutputSettings.CutInfo", "Trimming settings are not available now. Please trim each file individually firstly, and then merge them."},
        {"OutputSettings.AddSubInfo", "Adding subtitles is not available now. Please add subtitle to each file firstly, and then merge them."},
        {"AddFile.Title", "Add File(s) to list"},
        {"AddFile.OK", "OK"},
        {"AddFile.File", "File : "},
        {"AddFile.ErrFiles", "Unknown format , failed to load file(s): "},
        {"AddFile.Error", "Failed to convert file(s): "},
        {"AddFile.Caption", "Error:"},
        {"TrialInfo.Title", "Being converted . . ."},
        {"TrialInfo.Task", "Task "},
        {"TrialInfo.Stop", "&Stop"},
        {"TrialInfo.Min", "&Minimize"},
        {"Saveas.WinTitle", "Save Profile As"},
        {"Saveas.Title", "Title: "},
        {"Saveas.OK", "OK"},
        {"Saveas.Cancel", "Cancel"},
        {"Finished.Caption", "Conversion complete"},
        {"Finished.Title", "The following file conversion process is stopped abnormally:"},
        {"Finished.OK", "OK"},
        {"Finished.UserStop", "Users to stop conversion."},
        {"Update.Caption", "Update"},
        {"Update.Finished", "Update files have been downloaded, click \"OK\" to update."},
        {"Update.Resume", "[Resume]"},
        {"Update.downloading", "The update files are downloading from the server, please wait ..."},
        {"Update.Confirmation", "Automatic update has not been completed, are sure you to cancel?"},
        {"Update.HomePageDownload", "Automatic update has been terminated, you need to manually download and install the update. %sNow open our website?"},
        {"FileInfo.Caption", "File infomation"},
        {"FileInfo.General", "General"},
        {"FileInfo.FileName", "File Name :"},
        {"FileInfo.Type", "Type"},
        {"FileInfo.Video", "Video"},
        {"FileInfo.Audio", "Audio"},
        {"FileInfo.Image", "Image"},
        {"FileInfo.FileSize", "File Size :"},
        {"FileInfo.Duration", "Duration :"},
        {"FileInfo.Format", "Format :"},
    };
    // Keyed case-sensitively as Section.Key, and the defaults are decoded with fromUtf8, the same
    // decoding the quoted texts get below.
    QMap<QString, QString> table;
    for (const auto& e : LanguageTable())
        table.insert(QString::fromLatin1(e.Section) + '.' + QString::fromLatin1(e.Key), QString::fromUtf8(e.Default));
    // Only the names listed above are checked, so a table key missing from the list goes unnoticed
    // here. A listed name that is not in the table stops the test at once through ASSERT_TRUE.
    for (const auto& q : quoted) {
        ASSERT_TRUE(table.contains(QString::fromLatin1(q.name))) << q.name;
        EXPECT_EQ(table.value(QString::fromLatin1(q.name)), QString::fromUtf8(q.text)) << q.name;
    }
}

TEST_F(LanguageFixture, FileRules) {
    // Each line tests one rule. The header is written as [MAIN] against the table's Main, so
    // section names must ignore case too.
    const QString path = Write("[MAIN]\n"
                               "menu_file=Datei\n"
                               "OutPutDir =   Ausgabe   \n"
                               "Ready=\"  Bereit  \"\n"
                               "Waitting=\n"
                               "[Dialog]\n"
                               "Exit=" + QByteArray(3000, 'x') + "\n");
    // Only the keys named in the file are replaced; every other key keeps its default, as the last
    // check shows.
    ASSERT_TRUE(LoadLanguage(path));
    EXPECT_EQ(Tr(LK::Main_Menu_File), "Datei");           // names ignore case
    EXPECT_EQ(Tr(LK::Main_OutPutDir), "Ausgabe");         // blanks around a value dropped
    EXPECT_EQ(Tr(LK::Main_Ready), "  Bereit  ");          // ... unless quoted
    EXPECT_EQ(Tr(LK::Main_Waitting), "");                 // present and empty stays empty
    // The 3000-character value comes back as 2047 characters: it is cut short, not refused, and
    // the key still counts as read.
    EXPECT_EQ(Tr(LK::Dialog_Exit).size(), 2047);          // capped
    EXPECT_EQ(Tr(LK::Main_Menu_Edit), "&Edit");           // missing keys keep defaults
}

TEST_F(LanguageFixture, Utf16FileWithBom) {
    // The bytes come from test::Utf16; the test name says a byte-order mark leads them. The
    // expected text has no trailing CR, so the CRLF line end is not part of the value.
    ASSERT_TRUE(LoadLanguage(Write(Utf16(QStringLiteral("[Main]\r\nMenu_File=ファイル\r\n")))));
    EXPECT_EQ(Tr(LK::Main_Menu_File), QStringLiteral("ファイル"));
}

TEST_F(LanguageFixture, MissingOrBinaryFileGivesDefaults) {
    // A missing file returns false and leaves the texts as they were: the defaults restored after
    // the previous test.
    EXPECT_FALSE(LoadLanguage(dir.filePath("no-such.lang")));
    EXPECT_EQ(Tr(LK::Main_Menu_File), "&File");
    // 4096 bytes from a fixed arithmetic pattern, the same on every run.
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 131) & 0xff));
    // Its return value is not checked; the test only needs that no default is replaced.
    LoadLanguage(Write(junk));
    EXPECT_EQ(Tr(LK::Dialog_Exit), "Exit");
    EXPECT_EQ(Tr(LK::Main_ListTitle0), "Input File");
}

// A language file that is no regular file is refused at once: the built-in texts hold.
TEST_F(LanguageFixture, ALanguageFileThatIsNoRegularFileGivesDefaultsAtOnce) {
    // MakeOddFiles takes an 8-bit native path, so the folder is encoded with QFile::encodeName,
    // and each odd path is decoded back before it goes to LoadLanguage.
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    // Each odd file is made in the temporary folder with the given name prefix and suffix;
    // SCOPED_TRACE labels any failure with its What.
    for (const test::TOddFile& odd : test::MakeOddFiles(folder, "lang-", ".lang")) {
        SCOPED_TRACE(odd.What);
        // A good file is loaded first in every round. The check below then shows that refusing the
        // odd file also drops this earlier translation back to the built-in texts.
        ASSERT_TRUE(LoadLanguage(Write("[Main]\r\nMenu_File=Datei\r\n")));
        // LoadLanguage runs through test::Within with a 20-second bound on the folder, and the
        // result must be false.
        EXPECT_FALSE(test::Within(std::chrono::seconds(20), folder,
                                  [&] { return LoadLanguage(QFile::decodeName(odd.Path.c_str())); }));
        EXPECT_EQ(Tr(LK::Main_Menu_File), "&File");
    }
}

TEST_F(LanguageFixture, GeneratedFileReadsBackAsTheDefaults) {
    // The whole table written out as a language file.
    const QByteArray bytes = BuildLanguageFile();
    // FF FE is the UTF-16 little-endian byte-order mark.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Every key is written and reads back as its default (blanks at the ends included). Read as a
    // plain INI file, where a missing key has no value: the language loader would put the
    // default in its place and hide it. (That the loader takes values from a file is shown below.)
    TIniFile ini;
    ini.LoadBytes(bytes);
    // Twelve sections, one for each section in the table.
    EXPECT_EQ(ini.Sections().size(), 12);
    // std::optional tells a missing key (nullopt) apart from a key present with an empty value, so
    // every key, including one with an empty default, must be written out.
    for (const auto& e : LanguageTable())
        EXPECT_EQ(ini.Read(QString::fromLatin1(e.Section), QString::fromLatin1(e.Key)),
                  std::optional<QString>(QString::fromUtf8(e.Default)))
            << e.Section << '.' << e.Key;
}

TEST_F(LanguageFixture, EveryKeyIsReadFromTheFile) {
    // Builds a file that gives every key the value T: followed by its own name, so each text read
    // back shows which key supplied it.
    QByteArray text;
    const char* section = nullptr;
    for (const auto& e : LanguageTable()) {
        // A section header is written only when an entry's section differs from the one before it.
        if (!section || qstrcmp(section, e.Section) != 0) {
            section = e.Section;
            text += QByteArray("[") + section + "]\n";
        }
        text += QByteArray(e.Key) + "=T:" + e.Key + "\n";
    }
    ASSERT_TRUE(LoadLanguage(Write(text)));
    // Casting the index to LK only works if the enumerators follow the table's order: Tr(LK(i))
    // must return entry i's value, so reordering either the enum or the table fails here.
    for (size_t i = 0; i < LanguageTable().size(); ++i)
        EXPECT_EQ(Tr(static_cast<LK>(i)), QStringLiteral("T:") + QString::fromLatin1(LanguageTable()[i].Key));
}
