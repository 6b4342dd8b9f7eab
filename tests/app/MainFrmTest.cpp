// The main window, offscreen: start-up folders and texts, task-list commands, closing.
#include "app/MessageCapture.h"
#include "app/EmptyListPanel.h"
#include "app/MainFrm.h"
#include "app/SandboxEnv.h"
#include "common/IniFile.h"
#include "conversion/LogExport.h"
#include "editing/OptionFrm.h"
#include "editing/EditDefaults.h"
#include "i18n/Language.h"
#include "preview/MainPreview.h"
#include "preview/MainPreviewController.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"
#include "ui/PictureComboBox.h"
#include "ui/Icons.h"
#include "conversion/PowerActions.h"
#include "conversion/ProgressWindow.h"
#include "prefs/MainSet.h"
#include "profiles/ProfileStr.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QLineEdit>
#include <QCloseEvent>
#include <QApplication>
#include <QProcess>
#include <QTreeWidget>
#include "tasks/FileInfo.h"
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace clivora;

namespace {

// Each test gets a fresh temporary sandbox and start-up environment. The MessageCapture base
// records every message the window shows as "caption|text" in messages, and replies with answer,
// which this constructor sets to Yes. Tests change answer to steer the window's questions.
struct MainFixture : ::testing::Test, MessageCapture {
    MainFixture() : MessageCapture(true, QMessageBox::Yes) {}
    // The sandbox must outlive every window a test builds, because env points all of the window's
    // folders into it.
    QTemporaryDir sandbox;
    TStartupEnv env;

    void SetUp() override {
        // SetUp rebuilds env for each test. The Languages folder is made here because QFile does
        // not create missing folders, and WriteLanguage needs the folder to exist.
        env = SandboxEnv(sandbox);
        QDir().mkpath(env.ProgramFolder + "/Languages");
    }
    // A test that writes a language file makes its window load that file, so the language state is
    // reset after every test.
    void TearDown() override { ResetLanguage(); }
    // Replaces En.lang with the given bytes, which need not be valid text. An ASSERT failure here
    // returns only from this helper, and the calling test carries on.
    void WriteLanguage(const QByteArray& text) {
        QFile f(env.ProgramFolder + "/Languages/En.lang");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Builds a root file task without touching the disk. The input is "/src/<name>.avi", and the
    // output is the window's current output folder plus "<name>.mp4": with the default folder, "a"
    // gives ".../OutPut/a.mp4". The returned node stays owned by the model and is valid until the
    // task is removed. The settings object is attached after AddNode, so each test can still
    // change it before selecting the task.
    TTaskNode* AddFile(TfrmMain& w, const QString& name) {
        TMyRec t;
        t.ImageIndex = nkFile;
        t.InputFileName = "/src/" + name + ".avi";
        t.Caption = name;
        t.FileExt = ".mp4";
        t.OutputFileName = w.State().OutPath + name + ".mp4";
        t.InputLength = t.Length = 5e6;
        TTaskNode* n = w.Model()->AddNode(t, nullptr);
        n->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        n->Rec.OutFileSet->FileName = t.InputFileName;
        return n;
    }
    // Selects whole rows for exactly the given nodes. Focus moves to the first node listed without
    // changing the selection, so Select(w, {c, a}) focuses c. An empty list only clears the
    // selection.
    void Select(TfrmMain& w, std::initializer_list<TTaskNode*> nodes) {
        auto* sm = w.Tree()->selectionModel();
        sm->clearSelection();
        for (TTaskNode* n : nodes)
            sm->select(w.Model()->IndexFromNode(n), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (nodes.size())
            sm->setCurrentIndex(w.Model()->IndexFromNode(*nodes.begin()), QItemSelectionModel::NoUpdate);
    }
};

} // namespace

// With an empty sandbox, the window writes its preferences, creates its folders and shows its
// built-in texts and defaults.
TEST_F(MainFixture, FirstStartCreatesPreferencesAndFolders) {
    TfrmMain w(env);
    EXPECT_EQ(w.Paths().DataFolder, env.ProgramFolder + "/");
    EXPECT_TRUE(QFile::exists(env.ProgramFolder + "/Options.qzs"));
    EXPECT_TRUE(QDir(env.DocumentsFolder + "/VODoze/Clivora/OutPut").exists());
    EXPECT_TRUE(QDir(env.DocumentsFolder + "/VODoze/Clivora/Snapshot").exists());
    EXPECT_TRUE(QDir(env.ProgramFolder + "/Temp").exists());
    EXPECT_EQ(w.edOutPath->text(), env.DocumentsFolder + "/VODoze/Clivora/OutPut/");
    EXPECT_EQ(w.windowTitle(), "Clivora");
    EXPECT_TRUE(w.StartupError().isEmpty());
    EXPECT_EQ(w.cbxProfile1->currentIndex(), 0);
    EXPECT_EQ(w.cbxProfile2->currentIndex(), 0);
    EXPECT_EQ(w.cbxProfile1->count(), 9); // the user-defined category holds nothing yet
    // The built-in menu titles are padded with spaces, two for File and three for Help, and
    // translated titles keep the same padding (see the test that follows).
    EXPECT_EQ(w.menuFile->title(), "  &File  ");
    EXPECT_EQ(w.menuHelp->title(), "   &Help   ");
    EXPECT_TRUE(w.menuACD[1]->isChecked()); // open the output folder after a batch
    // An empty list shows the drop panel; nothing can be removed, cleared or started.
    EXPECT_TRUE(w.PanelFGimage->isVisibleTo(&w));
    EXPECT_FALSE(w.vsttree->isVisibleTo(&w));
    EXPECT_FALSE(w.btnRemove->isEnabled());
    EXPECT_FALSE(w.btnClear->isEnabled());
    EXPECT_FALSE(w.btnStart->isEnabled());
    // The first task puts the list in the panel's place.
    AddFile(w, "a");
    EXPECT_TRUE(w.vsttree->isVisibleTo(&w));
    EXPECT_FALSE(w.PanelFGimage->isVisibleTo(&w));
}

// The profile chosen at the last exit is chosen again at the next start, found by its captions
// when a newer catalogue has moved it, by its numbers when the preferences are older.
TEST_F(MainFixture, TheLastProfileIsChosenAgainEvenWhenTheCatalogueMovedIt) {
    // The captions recorded in this first run are put into the preferences of the later cases
    // through %1 and %2.
    QString category, profile;
    {
        TfrmMain w(env);
        w.SelectCategory(4);
        w.SelectProfile(2);
        category = w.cbxProfile1->currentText();
        profile = w.cbxProfile2->currentText();
        // Closing the window is what stores the chosen category and profile for the loop below.
        w.close();
    }
    // Case one gives the numbers alone. In case two the numbers point elsewhere but both captions
    // match, so the captions win and 4/2 is chosen. In case three the category caption is unknown,
    // so the stored numbers 3/1 are used.
    const struct {
        const char* options;
        int category, profile;
    } cases[] = {
        {"profile1=4\r\nprofile2=2\r\n", 4, 2},
        {"profile1=1\r\nprofile2=0\r\nprofile1Name=%1\r\nprofile2Name=%2\r\n", 4, 2}, // moved: by captions
        {"profile1=3\r\nprofile2=1\r\nprofile1Name=Gone\r\nprofile2Name=%2\r\n", 3, 1}, // caption unknown
    };
    for (const auto& c : cases) {
        // Truncate makes each case replace the whole preferences file. The file is written before
        // the window is built, because the choice is made while the window starts.
        QFile f(env.ProgramFolder + "/Options.qzs");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[Options]\r\n" + QString::fromLatin1(c.options).arg(category, profile)).toUtf8());
        f.close();
        TfrmMain w(env);
        EXPECT_EQ(w.cbxProfile1->currentIndex(), c.category) << c.options;
        EXPECT_EQ(w.cbxProfile2->currentIndex(), c.profile) << c.options;
    }
}

// The edit values saved as defaults are what every task made after the next start begins with.
TEST_F(MainFixture, SavedEditDefaultsAreReadAtStartUp) {
    {
        // The edit defaults are written before any window exists. As the expectations below pair
        // them, key 101 sets grpNormItemIndex, key 104 sets the audio volume text, key 510 sets
        // the font style and key 604 sets the pad-or-crop mode.
        QFile f(env.ProgramFolder + "/Options.qzs");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Options]\r\n[EditDefaultValue]\r\n101=2\r\n104=384\r\n510=[fsItalic]\r\n604=1\r\n");
    }
    // EditDefaults() is shared by the whole process, so it is copied here and restored at the end.
    // Otherwise later tests would start from this file's values.
    const TEditDefaults before = EditDefaults();
    {
        TfrmMain w(env);
        TTaskNode* n = AddFile(w, "a"); // a settings object made the way every task's is
        const TOutFileSet& S = *n->Rec.OutFileSet;
        EXPECT_EQ(S.grpNormItemIndex, 2);
        EXPECT_EQ(S.edtAudioVolumeText, "384");
        EXPECT_EQ(S.TextFontDalog.Style, fsItalic);
        EXPECT_EQ(S.AutoPadBlackBarOrCropLeftRight, 1);
        EXPECT_EQ(S.edtCropTopText, "0"); // a key the file does not hold keeps its built-in value
    }
    EditDefaults() = before;
}

TEST_F(MainFixture, TranslatedAndBlankedTexts) {
    // OutPutDir renames the output folder as well as its label, so the folder is created under the
    // translated name.
    WriteLanguage("[Main]\nMenu_File=Datei\nOutPutDir=Ausgabe\n");
    {
        TfrmMain w(env);
        EXPECT_EQ(w.menuFile->title(), "  Datei  ");
        EXPECT_TRUE(QDir(env.DocumentsFolder + "/VODoze/Clivora/Ausgabe").exists());
        EXPECT_TRUE(w.edOutPath->text().endsWith("/Ausgabe/"));
    }
    // Menu_File has an empty value here, so the window keeps every built-in text, including
    // Menu_Edit, which this file does translate.
    WriteLanguage("[Main]\nMenu_File=\nMenu_Edit=Bearbeiten\n");
    TfrmMain w(env);
    EXPECT_EQ(w.menuFile->title(), "  &File  ");   // the whole pass is skipped
    EXPECT_EQ(w.menuEditTop->title(), "   &Edit   ");
}

// The program folder has a non-ASCII name. The language file holds unreadable bytes. The
// preferences hold a number that does not parse and one too large for an int. The window must
// still start with its built-in texts and defaults.
TEST_F(MainFixture, NonAsciiProgramFolderAndGarbageFilesStillStart) {
    env.ProgramFolder = sandbox.filePath(QStringLiteral("prögram"));
    QDir().mkpath(env.ProgramFolder + "/Languages");
    QFile::copy(QStringLiteral(CLIVORA_BIN_DIR "/QZVCP.qzv"), env.ProgramFolder + "/QZVCP.qzv");
    // The window's temporary folder is made inside SystemTemp, so that folder must exist first.
    QDir().mkpath(env.SystemTemp);
    WriteLanguage(QByteArray("\x00\x01\xff\xfe\xfd garbage", 13));
    QFile prefs(env.ProgramFolder + "/Options.qzs");
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write("[Options]\nThreadCount=banana\nAfterDone=99999999999999999999\n");
    prefs.close();
    TfrmMain w(env);
    // A private folder of the user's inside the system's temporary folder.
    EXPECT_EQ(w.Paths().TempFolder, env.SystemTemp + "/clivora-" + QString::number(::geteuid()) + "/");
    EXPECT_TRUE(QFileInfo(w.Paths().TempFolder).isDir());
    // Neither the unparsable nor the overflowing value is used. AfterDone falls back to 1, the
    // same default that the first-start test sees as menuACD[1] checked.
    EXPECT_EQ(w.State().AfterConversionDoneMode, 1);
    EXPECT_EQ(w.menuFile->title(), "  &File  ");
}

TEST_F(MainFixture, RemoveClearAndCheckAllFromTheWindow) {
    TfrmMain w(env);
    TTaskNode* a = AddFile(w, "a");
    TTaskNode* b = AddFile(w, "b");
    AddFile(w, "c");
    EXPECT_TRUE(w.btnClear->isEnabled());
    Select(w, {a, b});
    EXPECT_TRUE(w.btnRemove->isEnabled());
    // Two selected file tasks are enough to enable merging.
    EXPECT_TRUE(w.State().CanMerge);
    // Only the two selected roots go, and c is left as the single root.
    w.RemoveSelected();
    ASSERT_EQ(w.Model()->Roots().size(), 1u);
    EXPECT_EQ(w.Model()->Roots()[0]->Rec.Caption, "c");

    // The user's check-all choice reaches every task, and the header box follows it both ways.
    w.CheckAllFromUser(false);
    EXPECT_FALSE(w.Model()->HasCheckedNode());
    EXPECT_FALSE(w.Tree()->CheckAllBox()->isChecked());
    w.CheckAllFromUser(true);
    EXPECT_TRUE(w.Tree()->CheckAllBox()->isChecked());

    // Emptying the list does not reset the header box, so it keeps the checked state it had
    // before.
    w.ClearAll();
    EXPECT_FALSE(w.Model()->HasNodes());
    EXPECT_FALSE(w.btnClear->isEnabled());
    EXPECT_TRUE(w.Tree()->CheckAllBox()->isChecked());
}

TEST_F(MainFixture, BatchStateLocksTheList) {
    TfrmMain w(env);
    TTaskNode* a = AddFile(w, "a");
    Select(w, {a});
    // Converting is set directly on the state, so the test refreshes the list state itself before
    // checking the buttons.
    w.State().Converting = true;
    w.RefreshListState();
    EXPECT_FALSE(w.btnRemove->isEnabled());
    EXPECT_FALSE(w.btnClear->isEnabled());
    EXPECT_TRUE(w.btnPauseResume->isEnabled());
    // RemoveSelected is also refused during a batch when called directly, even though a row is
    // selected.
    w.RemoveSelected();
    EXPECT_EQ(w.Model()->Roots().size(), 1u);
}

TEST_F(MainFixture, MergeCommandsFromTheWindow) {
    TfrmMain w(env);
    TTaskNode* a = AddFile(w, "a");
    Select(w, {a});
    // One task: nothing to merge; the commands say why and change nothing.
    EXPECT_FALSE(w.btnMerge->isEnabled());
    EXPECT_FALSE(w.pupmenuMerge->isEnabled());
    // With only one task, the two commands give different errors. Merge-all reports too few files,
    // and merge-selected explains how to select several.
    w.popupMenuMergeAllFiles->trigger();
    w.popupMenuMergeTheSeletedFiles->trigger();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], "Error|The files you want to merge are less than two!");
    EXPECT_EQ(messages[1], "Error|Press the \"Ctrl\" key and click the left mouse button to select two or more "
                           "files ,and then merge them.");
    EXPECT_EQ(w.Model()->Roots().size(), 1u);

    // Two rows selected out of three: the button merges them into a selected merge task.
    TTaskNode* b = AddFile(w, "b");
    TTaskNode* c = AddFile(w, "c");
    // Adding b and c enables the merge commands without an explicit refresh.
    EXPECT_TRUE(w.btnMerge->isEnabled());
    EXPECT_TRUE(w.btnMergeDown->isEnabled());
    EXPECT_TRUE(w.pupmenuMerge->isEnabled());
    EXPECT_EQ(w.pupmenuMerge->menu(), w.popupMenuMerge); // the list's menu offers both commands
    // c is focused and a is also selected. The first member of the merge is still a, so members
    // follow the list's order, not the order of selection.
    Select(w, {c, a});
    w.btnMerge->click();
    // The merge task is appended as the fourth root, and its source tasks stay in the list.
    ASSERT_EQ(w.Model()->Roots().size(), 4u);
    TTaskNode* m = w.Model()->Roots()[3].get();
    EXPECT_EQ(m->Rec.Caption, "Merge1");
    EXPECT_EQ(m->Rec.FileExt, GetProfileFileExt(w.SelectedProfileStr()));
    ASSERT_EQ(m->Children.size(), 2u);
    EXPECT_EQ(m->Children[0]->Rec.InputFileName, "/src/a.avi");
    const TSelectionFacts sel = w.SelectionFacts();
    EXPECT_EQ(sel.Focused, m);
    EXPECT_EQ(sel.Selected, std::vector<const TTaskNode*>{m});
    EXPECT_TRUE(w.Tree()->isExpanded(w.Model()->IndexFromNode(m)));
    // Merging unchecks the tasks that went into it, while b stays checked. This leaves the header
    // box partly checked.
    EXPECT_FALSE(a->Rec.Checked());
    EXPECT_TRUE(b->Rec.Checked());
    EXPECT_FALSE(c->Rec.Checked());
    EXPECT_EQ(w.Tree()->CheckAllBox()->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(w.popmenuFileinformation->isEnabled()); // Edit's rule: not for a merge task
    // The row as the list shows it: members without check boxes or status.
    const QModelIndex member = w.Model()->IndexFromNode(m->Children[0].get(), TTaskTreeModel::colProgress);
    // A member row shows "-" for its progress and has no check state at all. The merge task's
    // first column shows its row number before its caption, here 4 and "Merge1".
    EXPECT_EQ(w.Model()->data(member, Qt::DisplayRole).toString(), "-");
    EXPECT_FALSE(w.Model()->data(member.siblingAtColumn(0), Qt::CheckStateRole).isValid());
    EXPECT_EQ(w.Model()->data(w.Model()->IndexFromNode(m, 0), Qt::DisplayRole).toString(), "4.Merge1");

    // A selection holding a merge task cannot be merged: nothing happens, nothing is said.
    Select(w, {m, b});
    // The message count stays at 2: this refusal shows nothing.
    w.popupMenuMergeTheSeletedFiles->trigger();
    EXPECT_EQ(w.Model()->Roots().size(), 4u);
    EXPECT_EQ(messages.size(), 2);

    // Merge all takes every task of the list but the merge task.
    w.popupMenuMergeAllFiles->trigger();
    // The three file tasks a, b and c become the members of Merge2, and Merge1 is left out. That
    // makes five roots.
    ASSERT_EQ(w.Model()->Roots().size(), 5u);
    EXPECT_EQ(w.Model()->Roots()[4]->Rec.Caption, "Merge2");
    EXPECT_EQ(w.Model()->Roots()[4]->Children.size(), 3u);

    // During a batch the merge buttons rest.
    w.State().Converting = true;
    w.RefreshListState();
    EXPECT_FALSE(w.btnMerge->isEnabled());
    EXPECT_FALSE(w.btnMergeDown->isEnabled());
    EXPECT_FALSE(w.pupmenuMerge->isEnabled());
    w.State().Converting = false;
}

TEST_F(MainFixture, RenameRefusalsAreShown) {
    TfrmMain w(env);
    TTaskNode* a = AddFile(w, "a");
    AddFile(w, "b");
    Select(w, {a});
    // Column 2 edits the output name, as the collision message's b.mp4 shows. "x:y" is refused for
    // its characters. "b" is refused because task b already has b.mp4.
    w.Model()->setData(w.Model()->IndexFromNode(a, 2), "x:y", Qt::EditRole);
    w.Model()->setData(w.Model()->IndexFromNode(a, 2), "b", Qt::EditRole);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], "Error|File name contains invalid characters, please try again.");
    EXPECT_EQ(messages[1], "Error|b.mp4 :  : The file has been in the list or existed, can not be renamed. ");
}

TEST_F(MainFixture, ClosingRemovesTemporaryFilesUnlessTheUserKeepsTheBatch) {
    // A running log left by an earlier run is replaced by a fresh one.
    QDir().mkpath(env.ProgramFolder + "/Temp");
    {
        // The old log is written into the program folder's Temp. The content check below shows
        // that the new window started a fresh log instead of keeping "left over".
        QFile old(env.ProgramFolder + "/Temp/~xn.tmp");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("left over");
    }
    auto w = std::make_unique<TfrmMain>(env);
    const QString temp = w->Paths().TempFolder;
    QFile running(temp + "~xn.tmp");
    ASSERT_TRUE(running.open(QIODevice::ReadOnly));
    const QByteArray started = running.readAll();
    running.close();
    // The started content is kept so the export can be compared with it after closing.
    EXPECT_TRUE(started.startsWith("[Log]\nID= Clivora - ")) << started.constData();
    // Opening for writing creates three empty temporary files, which the successful close below
    // must remove.
    for (const char* n : {"~temp1.avs", "s.srt", "s.srt.style"}) {
        QFile f(temp + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    w->State().Converting = true;
    answer = QMessageBox::No;
    // During a batch, closing asks the exit question first. Answering No refuses the close and
    // keeps the temporary files.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(QFile::exists(temp + "~temp1.avs"));
    EXPECT_EQ(messages.value(0), Tr(LK::Dialog_Exit) + "|" + Tr(LK::Dialog_BeforeExit));

    answer = QMessageBox::Yes;
    // A Yes answer lets the window close, and afterwards the temporary folder holds no files, not
    // even the running log.
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(QDir(temp).entryList(QDir::Files).isEmpty());
    // The running log went to Converter.Log, scrambled.
    QFile exported(w->Paths().LogExportFile);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    // The exported log starts with the LOG10 header and unscrambles to exactly the bytes the
    // running log held at start-up.
    EXPECT_TRUE(bytes.startsWith("LOG10"));
    EXPECT_EQ(UnscrambleLog(bytes), started);
}

TEST_F(MainFixture, OutputFolderButtonRules) {
    TfrmMain w(env);
    const QString target = sandbox.filePath("videos");
    // The folder dialog is replaced by a hook that always returns target, so clicking the button
    // needs no user.
    SetFolderDialogHook([&](QWidget*, const QString&, const QString&) { return target; });
    // A folder that does not exist is refused, and the error text ends with the invalid-folder
    // message.
    EXPECT_FALSE(w.ApplyOutputFolder(target)); // does not exist yet
    EXPECT_TRUE(messages.value(0).endsWith(Tr(LK::Dialog_InvalidDir)));
    QDir().mkpath(target);
    w.btnOutPath->click();
    EXPECT_EQ(w.edOutPath->text(), target + "/");
    EXPECT_EQ(w.State().OutPath, target + "/");
    // A second window is built while the first is still open, and it already reads the new folder.
    // The path is therefore stored when it is chosen, not at exit.
    TfrmMain again(env); // stored at once
    EXPECT_EQ(again.edOutPath->text(), target + "/");
}

TEST_F(MainFixture, FileInformationWindowsAndTheAudioBox) {
    const QString media = sandbox.filePath("clip.mp4");
    QProcess ff;
    // ffmpeg must be on PATH. It generates a one-second 320x240 clip with a sine-wave audio track,
    // so the file-information windows have real media to read.
    ff.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:duration=1", "-f", "lavfi",
                        "-i", "sine=duration=1", "-c:v", "libx264", "-c:a", "aac", media});
    ASSERT_TRUE(ff.waitForFinished(60000));
    TfrmMain w(env);
    TTaskNode* n = AddFile(w, "clip");
    n->Rec.InputFileName = media;
    // Two tracks make four entries in the audio box: the two tracks, then keep all, then disable.
    n->Rec.AudioList = QStringList{"English, aac, 2ch [x1]", "French, aac, 6ch [x2]"};
    n->Rec.OutFileSet->ProfileStr = w.SelectedProfileStr(); // a video profile
    Select(w, {n});
    w.RefreshListState();
    EXPECT_TRUE(w.menuMainFileinformation->isEnabled());

    // The main menu and the list's popup each open their own window, so two stay open at once.
    w.menuMainFileinformation->trigger();
    w.popmenuFileinformation->trigger();
    QList<TfrmFileInfo*> windows;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TfrmFileInfo*>(top); f && f->isVisible())
            windows << f;
    ASSERT_EQ(windows.size(), 2); // one window per request, both open at once
    EXPECT_EQ(windows[0]->TreeView1->topLevelItemCount(), 3);
    EXPECT_EQ(windows[0]->TreeView1->topLevelItem(0)->text(0), "General");
    for (TfrmFileInfo* f : windows)
        f->close();

    // The audio box offers the tracks, keeping all and disabling; a choice sets the task's option.
    ASSERT_EQ(w.cboAudio->count(), 4);
    // Entry 1 is the second track, French. It maps the video and audio track 1 (zero-based),
    // stores 2 as the one-based track index and records 1 as the task's choice.
    w.cboAudioChange(1);
    EXPECT_EQ(n->Rec.OutFileSet->MyExtOptions, " -map 0:v -map 0:a:1");
    EXPECT_EQ(n->Rec.OutFileSet->IFP_AudioTrackIndex, 2);
    EXPECT_EQ(n->Rec.AudioIndex, 1);
    n->Rec.OutFileSet->SubtitleEnabled = true;
    // Entry 2 keeps every track. With a subtitle enabled, a notice is shown, the extra options are
    // cleared and the choice becomes 0.
    w.cboAudioChange(2); // keep the original, with a burnt-in subtitle
    EXPECT_EQ(messages.last(), "Clivora|" + Tr(LK::Dialog_KeepMulAudio1));
    EXPECT_TRUE(n->Rec.OutFileSet->MyExtOptions.isEmpty());
    EXPECT_EQ(n->Rec.AudioIndex, 0);
}

// With several tasks selected the audio box stays filled for the focused file task, and a
// choice applies to every selected file task.
TEST_F(MainFixture, OneAudioTrackForSeveralSelectedTasks) {
    TfrmMain w(env);
    std::vector<TTaskNode*> files;
    for (const char* name : {"a", "b", "c"}) {
        TTaskNode* n = AddFile(w, name);
        n->Rec.AudioList =
            QStringList{QString(name) + " English, aac, 2ch [x1]", QString(name) + " French, aac, 6ch [x2]"};
        n->Rec.OutFileSet->ProfileStr = w.SelectedProfileStr(); // a video profile
        files.push_back(n);
    }
    TTaskNode *a = files[0], *b = files[1], *c = files[2];
    Select(w, {a, b});
    ASSERT_TRUE(w.cboAudio->isEnabled());
    // The box is filled from the focused task a, not from b.
    ASSERT_EQ(w.cboAudio->count(), 4); // a's two tracks, keep all, disable
    EXPECT_EQ(w.cboAudio->itemText(0), "a English, aac, 2ch [x1]");

    w.cboAudio->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // test emits it to apply the choice.
    emit w.cboAudio->activated(1); // as the user's choice arrives
    for (TTaskNode* n : {a, b}) {
        EXPECT_EQ(n->Rec.OutFileSet->MyExtOptions, " -map 0:v -map 0:a:1") << n->Rec.Caption.toStdString();
        EXPECT_EQ(n->Rec.OutFileSet->IFP_AudioTrackIndex, 2);
        EXPECT_EQ(n->Rec.AudioIndex, 1);
    }
    // c was not selected, so it keeps -1, the choice of a task no selection has touched.
    EXPECT_TRUE(c->Rec.OutFileSet->MyExtOptions.isEmpty()); // not selected
    EXPECT_EQ(c->Rec.AudioIndex, -1);

    // Moving the focus inside the selection shows that task's tracks and choice.
    w.Tree()->selectionModel()->setCurrentIndex(w.Model()->IndexFromNode(b), QItemSelectionModel::NoUpdate);
    EXPECT_TRUE(w.cboAudio->isEnabled());
    EXPECT_EQ(w.cboAudio->itemText(0), "b English, aac, 2ch [x1]");
    EXPECT_EQ(w.cboAudio->currentIndex(), 1);

    // A focused task without tracks of its own (a merge) offers none.
    TMyRec merge;
    merge.ImageIndex = nkMerge;
    merge.Caption = "Merge1";
    TTaskNode* m = w.Model()->AddNode(merge, nullptr);
    Select(w, {m, a});
    EXPECT_FALSE(w.cboAudio->isEnabled());
    EXPECT_EQ(w.cboAudio->count(), 0);
}

// An error nobody caught gets a full stop (unless its text ends in one or in a character that
// sorts before it) and "(001)", under the caption "Clivora - Error".
TEST(UnhandledError, TextAndCaption) {
    const struct {
        QString message, shown;
    } cases[] = {
        {"Disk full", "Disk full.(001)"},
        {"Disk full.", "Disk full.(001)"},
        {"Disk full!", "Disk full!(001)"}, // '!' sorts before '.'
        {"", "(001)"},
    };
    QStringList seen;
    // The hook checks the icon and caption of each box, collects its text and answers Ok, so
    // nothing waits for a user.
    SetMessageBoxHook([&](QWidget*, QMessageBox::Icon icon, const QString& caption, const QString& text,
                          QMessageBox::StandardButtons) {
        EXPECT_EQ(icon, QMessageBox::Critical);
        EXPECT_EQ(caption, "Clivora - Error");
        seen << text;
        return QMessageBox::Ok;
    });
    for (const auto& c : cases)
        ShowUnhandledError(nullptr, c.message);
    // The empty hook lets later message boxes take their normal path again.
    SetMessageBoxHook({});
    QStringList expected;
    for (const auto& c : cases)
        expected << c.shown;
    EXPECT_EQ(seen, expected);
}

namespace {
// Tests decide what the desktop and logind answer; the real ones come back afterwards.
struct DesktopHooks {
    // The destructor also runs when an ASSERT leaves a test early, so both hooks are reset in
    // every case.
    ~DesktopHooks() {
        SetOpenUrlHook({});
        SetPowerOfferHook({});
    }
};
} // namespace

// The keyboard commands and the check-all box, as one table each: a key pressed in the window
// and what must follow; a set of checked tasks and what the box shows.
TEST_F(MainFixture, KeyboardCommandsAndThePartlyCheckedBox) {
    TfrmMain w(env);
    TTaskNode* a = AddFile(w, "a");
    TTaskNode* b = AddFile(w, "b");
    TTaskNode* c = AddFile(w, "c");
    // Key clicks go to the focused widget, so the window has to be shown and active before any key
    // is sent.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Adding opens a file dialog and Start a batch: their commands are watched, not run.
    QObject::disconnect(w.menuAddFiles, &QAction::triggered, nullptr, nullptr);
    QObject::disconnect(w.menuStart, &QAction::triggered, nullptr, nullptr);
    QSignalSpy added(w.menuAddFiles, &QAction::triggered), started(w.menuStart, &QAction::triggered);
    TTaskTreeView* tree = w.Tree();
    // The rows run in order and depend on each other. Escape needs the rename editor that F2
    // opened. Delete runs after Ctrl+A and selects c alone, so a and b remain.
    const struct {
        const char* what;
        QKeyCombination key;
        std::function<void()> before;
        std::function<bool()> after;
    } keys[] = {
        {"Ctrl+O adds files", Qt::CTRL | Qt::Key_O, {}, [&] { return added.count() == 1; }},
        {"Ctrl+Return starts", Qt::CTRL | Qt::Key_Return, {}, [&] { return started.count() == 1; }},
        {"Ctrl+A selects every task", Qt::CTRL | Qt::Key_A, [&] { Select(w, {b}); },
         [&] { return tree->selectionModel()->selectedRows().size() == 3; }},
        {"F2 renames the focused task's output", Qt::Key_F2, [&] { Select(w, {b}); },
         [&] {
             return tree->IsRenaming() &&
                    tree->currentIndex() == w.Model()->IndexFromNode(b, TTaskTreeModel::colOutput);
         }},
        {"Escape leaves the name as it was", Qt::Key_Escape, {},
         [&] { return !tree->IsRenaming() && b->Rec.OutputFileName.endsWith("/b.mp4"); }},
        {"Delete removes the selection", Qt::Key_Delete, [&] { Select(w, {c}); },
         [&] { return w.Model()->Roots().size() == 2u && w.Model()->Roots()[1].get() == b; }},
    };
    for (const auto& k : keys) {
        if (k.before)
            k.before();
        // While a rename editor is open, focus stays in it, so Escape reaches the editor and not
        // the list.
        if (!tree->IsRenaming())
            tree->setFocus();
        QTest::keyClick(QApplication::focusWidget(), k.key.key(), k.key.keyboardModifiers());
        // qWaitFor keeps processing events for up to two seconds, until the row's check holds.
        EXPECT_TRUE(QTest::qWaitFor(k.after, 2000)) << k.what;
    }

    QCheckBox* box = tree->CheckAllBox();
    const struct {
        bool a, b;
        Qt::CheckState shown;
    } checks[] = {
        {true, true, Qt::Checked},
        {true, false, Qt::PartiallyChecked},
        {false, false, Qt::Unchecked},
        {false, true, Qt::PartiallyChecked},
    };
    // c was deleted by the key table, so a and b are the whole list. Their two check states alone
    // decide the box.
    for (const auto& s : checks) {
        for (auto [node, on] : {std::pair{a, s.a}, std::pair{b, s.b}})
            w.Model()->setData(w.Model()->IndexFromNode(node), on ? Qt::Checked : Qt::Unchecked,
                               Qt::CheckStateRole);
        EXPECT_EQ(box->checkState(), s.shown) << s.a << s.b;
    }
    // From a partly checked box a click checks every task; the next one unchecks them all.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(a->Rec.Checked() && b->Rec.Checked());
    EXPECT_EQ(box->checkState(), Qt::Checked);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(a->Rec.Checked() || b->Rec.Checked());
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(a->Rec.Checked() && b->Rec.Checked());
}

TEST_F(MainFixture, NameColumnsTakeTheSpareWidthAndTheUsersWidthsStay) {
    TfrmMain w(env);
    AddFile(w, "a");
    AddFile(w, "b");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TTaskTreeView* tree = w.Tree();
    QHeaderView* h = tree->header();
    auto widths = [&] {
        std::vector<int> v;
        for (int c = 0; c < TTaskTreeModel::ColumnCount; ++c)
            v.push_back(h->sectionSize(c));
        return v;
    };
    // The list is filled when the header's total width equals the visible width of the viewport,
    // with nothing left over and nothing hidden.
    auto filled = [&] { return h->length() == tree->viewport()->width(); };

    // The default size: the columns fill the list, no horizontal scroll bar, every title whole.
    EXPECT_EQ(w.size(), QSize(1240, 760));
    ASSERT_TRUE(QTest::qWaitFor(filled, 2000)) << h->length() << " " << tree->viewport()->width();
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
    for (int c = 0; c < TTaskTreeModel::ColumnCount; ++c) {
        const QString title = w.Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // Each column is at least as wide as its title measured in the header's font, so no title
        // is cut.
        EXPECT_GE(h->sectionSize(c), h->fontMetrics().horizontalAdvance(title)) << title.toStdString();
    }
    const std::vector<int> normal = widths();

    // A larger window: only Input File and Output File grow.
    w.resize(1600, 1000);
    // The wait ends once column 0 has grown and the list is filled again. Columns 1 and 3 to 6
    // must keep their widths.
    ASSERT_TRUE(QTest::qWaitFor([&] { return widths()[0] > normal[0] && filled(); }, 2000));
    const std::vector<int> large = widths();
    EXPECT_GT(large[TTaskTreeModel::colOutput], normal[TTaskTreeModel::colOutput]);
    for (int c : {1, 3, 4, 5, 6})
        EXPECT_EQ(large[c], normal[c]) << c;

    // The user drags the border of File Size: that width stays when the window shrinks again.
    const int col = TTaskTreeModel::colSize;
    // The press lands on the last pixel inside File Size's right edge, which is where the header
    // starts a resize. The drag then widens the section by 30 pixels.
    const QPoint border(h->sectionViewportPosition(col) + h->sectionSize(col) - 1, h->height() / 2);
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, border);
    QTest::mouseMove(h->viewport(), border + QPoint(30, 0));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, border + QPoint(30, 0));
    const int dragged = h->sectionSize(col);
    EXPECT_GT(dragged, large[col]);
    w.resize(1240, 760);
    // When the window shrinks back, the extra width is taken from the name columns, and the
    // dragged width stays as it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return widths()[0] < large[0] && filled(); }, 2000));
    EXPECT_EQ(h->sectionSize(col), dragged);

    // The smallest window still holds every control at its own smallest size.
    w.resize(400, 300);
    // A request for 400x300 is held at 935x543, the smallest size the window allows.
    EXPECT_EQ(w.size(), QSize(935, 543));
    const QSize need = w.centralWidget()->minimumSizeHint();
    EXPECT_LE(need.width(), w.centralWidget()->width());
    EXPECT_LE(need.height(), w.centralWidget()->height());
}

TEST_F(MainFixture, AClickOnAnotherRowsOutputNameSelectsItAndTheNextClickRenames) {
    TfrmMain w(env);
    TTaskNode* a = AddFile(w, "a");
    TTaskNode* b = AddFile(w, "b");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Select(w, {a});
    TTaskTreeView* tree = w.Tree();
    const QPoint onB = tree->visualRect(w.Model()->IndexFromNode(b, TTaskTreeModel::colOutput)).center();
    // The first click on b's output cell moves the selection to b alone and starts no rename. The
    // second click on the same cell renames.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onB);
    ASSERT_EQ(tree->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(w.Model()->NodeFromIndex(tree->selectionModel()->selectedRows().first()), b);
    EXPECT_FALSE(tree->IsRenaming());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onB);
    EXPECT_TRUE(tree->IsRenaming());
}

TEST_F(MainFixture, OpenSaysWhichFolderNoFileManagerCouldShow) {
    DesktopHooks restore;
    TfrmMain w(env);
    QList<QUrl> asked;
    bool desktopOpens = false;
    // The hook records every URL it is asked to open and reports whether the desktop opened it, as
    // the flag says at that moment.
    SetOpenUrlHook([&](const QUrl& u) {
        asked << u;
        return desktopOpens;
    });
    // When opening fails, a message is shown that ends with the output folder's path.
    w.btnOpenFolder->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Clivora|The folder could not be opened"))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(w.edOutPath->text()));
    desktopOpens = true;
    w.menuMainOpenOutputFolder->trigger();
    // When opening succeeds, no new message is added. Both attempts reached the hook, and the last
    // one asked for the output folder as a local-file URL.
    EXPECT_EQ(messages.size(), 1);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.last(), QUrl::fromLocalFile(w.edOutPath->text()));
}

TEST_F(MainFixture, PowerActionsAreOfferedAlikeInTheMenuOptionsAndTheProgressWindow) {
    DesktopHooks restore;
    // The windows are built inside the loop, after the hook for that pass is set. In the first
    // pass no power action is available, and in the second every one is.
    for (const bool available : {false, true}) {
        SetPowerOfferHook([&](TPowerAction) {
            return available ? TPowerOffer{true, {}} : TPowerOffer{false, "Not available: no logind here."};
        });
        TfrmMain w(env);
        TfrmMainSet options(w.State(), w.Prefs(), &w);
        TfrmProgress progress(&w, 1);
        auto offered = [](QComboBox* box, int i) {
            // A row of an after-done combo box is offered when its item in the standard item model
            // is enabled.
            return qobject_cast<QStandardItemModel*>(box->model())->item(i)->isEnabled();
        };
        for (int i = 0; i < 6; ++i) {
            // Rows 0 to 2 are always offered. Rows 3 to 5 are offered only when the hook says they
            // are available.
            const bool expected = i < 3 || available;
            EXPECT_EQ(w.menuACD[i]->isEnabled(), expected) << i;
            EXPECT_EQ(offered(options.cmbAfterConversionDone, i), expected) << i;
            EXPECT_EQ(offered(progress.cmbAfterConversionDone, i), expected) << i;
            if (!expected) {
                EXPECT_EQ(w.menuACD[i]->toolTip(), "Not available: no logind here.");
                EXPECT_EQ(options.cmbAfterConversionDone->itemData(i, Qt::ToolTipRole).toString(),
                          "Not available: no logind here.");
                EXPECT_EQ(progress.cmbAfterConversionDone->itemData(i, Qt::ToolTipRole).toString(),
                          "Not available: no logind here.");
            }
        }
        // QMenu hides action tooltips by default, so they must be turned on for the menu to show
        // the reason a row is disabled.
        EXPECT_TRUE(w.menuAfterDone->toolTipsVisible());
    }
}

TEST(MessageBoxes, FlatIconsAndPlainButtons) {
    const struct {
        QMessageBox::Icon icon;
        TIcon flat;
    } cases[] = {
        {QMessageBox::Information, TIcon::Info},
        {QMessageBox::Question, TIcon::Question},
        {QMessageBox::Warning, TIcon::Warning},
        {QMessageBox::Critical, TIcon::Error},
    };
    // For each standard icon, the box shows the matching flat icon drawn at the size of the shown
    // pixmap, and none of its buttons carries an icon.
    for (const auto& c : cases) {
        const auto box =
            NewMessageBox(nullptr, c.icon, "Clivora", "text", QMessageBox::Yes | QMessageBox::No);
        const QImage shown = box->iconPixmap().toImage();
        EXPECT_EQ(shown, MakeIcon(c.flat, shown.width()).pixmap(shown.size()).toImage()) << int(c.icon);
        for (QAbstractButton* b : box->buttons())
            EXPECT_TRUE(b->icon().isNull());
    }
}

// --- Subtitles from the main window -------------------------------------------------------------

namespace {

struct SubtitleFixture : MainFixture {
    // The subtitle files go in a temporary folder of their own, apart from the window's sandbox.
    QTemporaryDir files;
    // Write uses EXPECT, not ASSERT, because gtest's ASSERT macros work only in functions that
    // return void.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A file task with two audio tracks (its box: two tracks, keep all, disable), focused.
    TTaskNode* TwoTrackTask(TfrmMain& w, const char* name = "clip") {
        TTaskNode* n = AddFile(w, name);
        n->Rec.AudioList = {"English, aac, 2ch [x1]", "French, aac, 6ch [x2]"};
        n->Rec.OutFileSet->ProfileStr = w.SelectedProfileStr(); // a video profile
        Select(w, {n});
        return n;
    }
    // Answers the subtitle open dialog with path (empty: Cancel) and the edit window with
    // onEdit; counts both.
    int dialogs = 0, editWindows = 0;
    void Answer(const QString& path, std::function<int(TfrmOption&)> onEdit = {}) {
        // The hook handles every dialog the window runs. A file dialog must carry the subtitle
        // title and filters. An empty path cancels it, and any other path is selected and
        // accepted. Any other dialog must be the edit window: it is counted and answered by
        // onEdit, or rejected when there is none.
        SetDialogHook([this, path, onEdit](QDialog& d) {
            if (auto* fd = qobject_cast<QFileDialog*>(&d)) {
                ++dialogs;
                EXPECT_EQ(fd->windowTitle(), "Open Subtitle file");
                EXPECT_TRUE(fd->nameFilters().value(0).startsWith("All supported Subtitle File (*.srt"));
                EXPECT_EQ(fd->nameFilters().value(5), "All Files (*)");
                if (path.isEmpty()) return int(QDialog::Rejected);
                fd->selectFile(path);
                return int(QDialog::Accepted);
            }
            auto* f = qobject_cast<TfrmOption*>(&d);
            EXPECT_NE(f, nullptr);
            ++editWindows;
            return onEdit && f ? onEdit(*f) : int(QDialog::Rejected);
        });
    }
};

} // namespace

TEST_F(SubtitleFixture, AddingAsksForAFileOnlyWhenOneAudioTrackCanGoOut) {
    TfrmMain w(env);
    TTaskNode* n = TwoTrackTask(w);
    ASSERT_EQ(w.cboAudio->count(), 4);
    EXPECT_TRUE(w.btnAddSubtitieFile->isVisibleTo(&w));
    EXPECT_TRUE(w.btnAddSubtitieFile->isEnabled());
    EXPECT_EQ(w.btnAddSubtitieFile->menu(), w.popupMenuAddSubtitle);
    EXPECT_EQ(w.PopUpMenuAddSubtitleFile->text(), "&Selete plug-in subtitle file");
    EXPECT_EQ(w.PopUpMenuDeleteSubtitle->text(), "&Delete plug-in subtitle");
    EXPECT_EQ(w.popupMenuDisableIntSub->text(), "&Hide own subtitle");
    // Every file dialog in this test is cancelled.
    Answer({});

    // "Keep the original" chosen: refused before any dialog, the task as it was.
    w.cboAudio->setCurrentIndex(2);
    n->Rec.OutFileSet->MyExtOptions = " -map 0";
    w.PopUpMenuAddSubtitleFile->trigger();
    EXPECT_EQ(messages, QStringList{
        "Clivora|Keepping multiple audio in the output video, you can not add external subtitles !"});
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(n->Rec.OutFileSet->SubtitleEnabled);
    EXPECT_EQ(n->Rec.OutFileSet->MyExtOptions, " -map 0");

    // Another choice, or a task with one track (no "Keep the original"): the dialog opens;
    // Cancel changes nothing.
    messages.clear();
    // Entry 1 picks a single track, so the dialog opens and its Cancel changes nothing.
    w.cboAudio->setCurrentIndex(1);
    w.PopUpMenuAddSubtitleFileClick();
    EXPECT_EQ(dialogs, 1);
    TTaskNode* one = AddFile(w, "one");
    one->Rec.AudioList = {"English, aac, 2ch [x1]"};
    Select(w, {one});
    // A one-track task's box has only its track and disable, with no keep-all entry, so nothing
    // blocks the dialog.
    ASSERT_EQ(w.cboAudio->count(), 2);
    w.PopUpMenuAddSubtitleFileClick();
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(editWindows, 0);
    EXPECT_FALSE(one->Rec.OutFileSet->SubtitleEnabled);
}

TEST_F(SubtitleFixture, AChosenFileIsBurntInAndTheEditWindowOpensOnItsPage) {
    TfrmMain w(env);
    TTaskNode* n = TwoTrackTask(w);
    w.cboAudio->setCurrentIndex(1);
    // The activated signal applies the choice, giving the task the track mapping that the subtitle
    // later replaces.
    emit w.cboAudio->activated(1);
    ASSERT_EQ(n->Rec.OutFileSet->MyExtOptions, " -map 0:v -map 0:a:1");
    // A name outside ASCII works on this system and is taken as it is.
    const QString sub = Write(QString::fromUtf8("字幕 1.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    QWidget* pageAfterShow = nullptr;
    QWidget* pageLater = nullptr;
    int tagDuring = -1;
    // The edit window is answered from inside its dialog run. The test records the page and tag
    // just after showing it, waits for the subtitle page, then presses OK and returns the window's
    // result.
    Answer(sub, [&](TfrmOption& f) {
        f.show();
        pageAfterShow = f.TntPageControl1->currentWidget();
        tagDuring = f.SubtitleGroupTag;
        EXPECT_TRUE(f.chkEnableSubtitle->isChecked());
        EXPECT_EQ(f.edtSubtitleFile->text(), sub);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.TntPageControl1->currentWidget() == f.tabSutitle; }));
        pageLater = f.TntPageControl1->currentWidget();
        EXPECT_EQ(f.SubtitleGroupTag, 0);
        f.btnOkClick();
        return f.result();
    });
    // The spy is connected before the command runs and counts every preview restart the edit
    // window asks for.
    QSignalSpy restarts(&w.EditWindow(), &TfrmOption::PreviewRestartRequested);
    w.PopUpMenuAddSubtitleFileClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(editWindows, 1);
    EXPECT_NE(pageAfterShow, w.EditWindow().tabSutitle); // the page comes to the front a moment later
    EXPECT_EQ(pageLater, w.EditWindow().tabSutitle);
    EXPECT_EQ(tagDuring, 1);
    EXPECT_EQ(restarts.count(), 0); // loading the task with the tag set plays nothing
    EXPECT_EQ(w.EditWindow().SubtitleGroupTag, 0);
    const TOutFileSet& S = *n->Rec.OutFileSet;
    EXPECT_TRUE(S.SubtitleEnabled);
    EXPECT_EQ(S.SubtitleFile, sub);
    EXPECT_TRUE(S.MyExtOptions.isEmpty()); // the script carries the chosen track
    const QModelIndex subtitleCell = w.Model()->IndexFromNode(n).siblingAtColumn(TTaskTreeModel::colSubtitle);
    // The subtitle column shows only the file name, without its folder.
    EXPECT_EQ(subtitleCell.data().toString(), QString::fromUtf8("字幕 1.srt"));

    // Removing it gives the task its track's mapping back.
    w.PopUpMenuDeleteSubtitle->trigger();
    EXPECT_FALSE(S.SubtitleEnabled);
    EXPECT_TRUE(S.SubtitleFile.isEmpty());
    EXPECT_EQ(S.MyExtOptions, " -map 0:v -map 0:a:1");
    EXPECT_EQ(n->Rec.AudioIndex, 1);
    EXPECT_TRUE(subtitleCell.data().toString().isEmpty());
}

TEST_F(SubtitleFixture, FilesThatAreNoSubtitlesAreRefusedAndTheTaskStaysAsItWas) {
    TfrmMain w(env);
    TTaskNode* n = TwoTrackTask(w);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {"empty.srt", "", "empty.srt: the subtitle file is empty."},
        {"picture.srt", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "picture.srt: this is not a subtitle file."},
    };
    // Each file is answered through the dialog, and each must give exactly one error naming it,
    // with no edit window and no subtitle on the task.
    for (const Case& c : cases) {
        messages.clear();
        Answer(Write(c.name, c.bytes));
        w.PopUpMenuAddSubtitleFileClick();
        EXPECT_EQ(messages, QStringList{QString("Error|") + c.why}) << c.name;
        EXPECT_FALSE(n->Rec.OutFileSet->SubtitleEnabled) << c.name;
        EXPECT_TRUE(n->Rec.OutFileSet->SubtitleFile.isEmpty()) << c.name;
        EXPECT_EQ(editWindows, 0) << c.name;
    }
    // UTF-16 text has zero bytes and is a subtitle all the same; so is a VobSub beside its .idx.
    Write("vob.idx", "# VobSub index file, v7\n");
    for (const auto& [name, bytes] : {std::pair{"wide.srt", QByteArray("\xFF\xFE" "1\0\n\0", 6)},
                                      std::pair{"vob.sub", QByteArray("\0\0\x01\xBA", 4)}}) {
        messages.clear();
        Answer(Write(name, bytes));
        w.PopUpMenuAddSubtitleFileClick();
        EXPECT_TRUE(messages.isEmpty()) << name;
        // Each accepted file becomes the task's subtitle, so the second replaces the first.
        EXPECT_EQ(n->Rec.OutFileSet->SubtitleFile, files.filePath(name));
    }
}

TEST_F(SubtitleFixture, HideOwnSubtitleIsOfferedForMatroskaWithSubtitlesOnly) {
    TfrmMain w(env);
    const QString settings = w.Paths().DataFolder + "SubtitleRenderer.ini";
    // The renderer's ini is read fresh each time. "(none)" means the Hide key, or the whole file,
    // has not been written.
    auto hideValue = [&] {
        TIniFile ini;
        ini.Load(settings);
        return ini.ReadString("General", "Hide", "(none)");
    };
    struct Case {
        const char* name;
        bool mkv;
        int subtitles;
        bool offered;
    } cases[] = {{"avi", false, 2, false}, {"mkvNoSubs", true, 0, false}, {"mkv", true, 2, true}};
    for (const Case& c : cases) {
        TTaskNode* n = AddFile(w, c.name);
        n->Rec.OutFileSet->IFP_IsMKVVideo = c.mkv;
        n->Rec.OutFileSet->AVSFile.SubTitleCount = c.subtitles;
        Select(w, {n});
        // Emitting aboutToShow makes the menu update its items, as it would when the user opens
        // it.
        emit w.popupMenuAddSubtitle->aboutToShow();
        // QAction::isVisible is the action's own visible flag, so it can be checked without
        // opening the menu.
        EXPECT_EQ(w.popupMenuDisableIntSub->isVisible(), c.offered) << c.name;
        EXPECT_FALSE(w.popupMenuDisableIntSub->isChecked()) << c.name;
        if (!c.offered) {
            w.popupMenuDisableIntSubClick(); // not reachable from the menu; does nothing anyway
            EXPECT_FALSE(w.State().DisableMKVInterSub) << c.name;
            EXPECT_EQ(hideValue(), "(none)") << c.name;
            continue;
        }
        // Each trigger flips the switch, shows the new state as the check mark and writes 1 or 0
        // to the renderer's ini.
        w.popupMenuDisableIntSub->trigger();
        EXPECT_TRUE(w.State().DisableMKVInterSub);
        EXPECT_TRUE(w.popupMenuDisableIntSub->isChecked());
        EXPECT_EQ(hideValue(), "1");
        emit w.popupMenuAddSubtitle->aboutToShow();
        EXPECT_TRUE(w.popupMenuDisableIntSub->isChecked());
        w.popupMenuDisableIntSub->trigger();
        EXPECT_FALSE(w.State().DisableMKVInterSub);
        EXPECT_FALSE(w.popupMenuDisableIntSub->isChecked());
        EXPECT_EQ(hideValue(), "0");
    }
}

TEST_F(SubtitleFixture, HideSwitchAndSubtitleStyleDefaultsAreReadAtStartUp) {
    // SubtitleDefaults() is shared by the whole process, so it is copied here and restored at the
    // end.
    const TSubtitleDefaults saved = SubtitleDefaults();
    {
        // The first window only creates the data folder and the preferences file. What is written
        // below while it is still open does not change its state, as the check on
        // DisableMKVInterSub shows.
        TfrmMain first(env); // makes the data folder and the preferences file
        QFile r(first.Paths().DataFolder + "SubtitleRenderer.ini");
        ASSERT_TRUE(r.open(QIODevice::WriteOnly));
        r.write("[General]\nHide=1\n");
        r.close();
        TIniFile prefs;
        ASSERT_TRUE(prefs.Load(first.Paths().PreferencesFile));
        // Hand-edited values outside the subtitle page's ranges.
        prefs.Write("Options", "SubTitleFontSize", "3");
        prefs.Write("Options", "SubTitleMarginV", "99999");
        ASSERT_TRUE(prefs.Save(first.Paths().PreferencesFile));
        EXPECT_FALSE(first.State().DisableMKVInterSub);
    }
    // The second window reads the Hide switch and clamps both hand-edited values to the subtitle
    // page's ranges: font size 3 is raised to 8, and margin 99999 is lowered to 3000.
    TfrmMain w(env);
    EXPECT_TRUE(w.State().DisableMKVInterSub);
    EXPECT_EQ(SubtitleDefaults().SubTitleFontSize, 8);
    EXPECT_EQ(SubtitleDefaults().SubTitleMarginV, 3000);
    // A settings object made after start-up begins with the clamped defaults.
    TOutFileSet fresh;
    EXPECT_EQ(fresh.SubtitleFontSize, 8);
    EXPECT_EQ(fresh.SubMarginV, 3000);
    SubtitleDefaults() = saved;
}
