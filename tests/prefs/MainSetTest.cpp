// The preferences dialog, offscreen.
#include "app/MessageCapture.h"
#include "i18n/Language.h"
#include "prefs/MainSet.h"
#include "ui/Dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

// Each test gets a fresh temporary folder holding a newly created preferences file, and a main
// state whose output and snapshot folders exist inside it. The dialog is built over state and
// prefs, and the tests read messages (from MessageCapture) for what the dialog reported.
struct MainSetFixture : ::testing::Test, MessageCapture {
    QTemporaryDir dir;
    TMainState state;
    TPreferencesFile prefs;

    // ResetLanguage runs first so that the texts compared below ("Options", "CPU", the Tr keys)
    // are those of the default language, whatever language an earlier test loaded. Both folders
    // get a trailing slash and are created on disk, so the folder checks on OK and Cancel pass
    // unless a test breaks them on purpose.
    void SetUp() override {
        ResetLanguage();
        prefs.SetPath(dir.filePath("Options.qzs"));
        ASSERT_TRUE(EnsurePreferencesFile(prefs.Path()));
        state.CPUThreadsCount = 8;
        state.ThreadCount = 8;
        state.OutPath = dir.filePath("out") + "/";
        state.SnapshotFolder = dir.filePath("snap") + "/";
        QDir().mkpath(state.OutPath);
        QDir().mkpath(state.SnapshotFolder);
    }
    // Reads the stored file into a new state with CPUThreadsCount 8, so a ThreadCount that was
    // never stored falls back to 8. The empty return means the file was read without a note. The
    // folder defaults passed here must not show through when the dialog stored its folders.
    TMainState Reload() {
        TMainState s;
        s.CPUThreadsCount = 8;
        EXPECT_EQ(LoadPreferences(prefs.Path(), s, {"/d/", "/s/"}, "/h"), "");
        return s;
    }
};

} // namespace

// With 8 processor threads the thread list has 20 items, and item i stands for i + 1 threads, so
// item 7 is 8 threads, the one marked as recommended. ThreadPriority 4 shows as radio id 2. The
// after-done mode and image format map straight to combo index and radio id. The update-check and
// multithreaded-encoding boxes exist but are hidden.
TEST_F(MainSetFixture, OpensOnTheCurrentValues) {
    state.ThreadPriority = 4;
    state.AfterConversionDoneMode = 3;
    state.ImageFormats = 3;
    TfrmMainSet dlg(state, prefs);
    EXPECT_EQ(dlg.windowTitle(), "Options");
    EXPECT_EQ(dlg.PageControl->currentIndex(), 0);
    EXPECT_EQ(dlg.PageControl->tabText(0), "CPU");
    EXPECT_EQ(dlg.ThreadMode->count(), 20);
    EXPECT_EQ(dlg.ThreadMode->currentIndex(), 7);
    EXPECT_EQ(dlg.ThreadMode->itemText(7), "8 ( Recommended )");
    EXPECT_EQ(dlg.rgThreadPriorityGroup->checkedId(), 2);
    EXPECT_EQ(dlg.cmbAfterConversionDone->currentIndex(), 3);
    EXPECT_EQ(dlg.cmbAfterConversionDone->itemText(1), "Open Output Folder");
    EXPECT_EQ(dlg.rgImageFormatsGroup->checkedId(), 3);
    EXPECT_EQ(dlg.lblAfterDone->text(), "Post Task Actions : ");
    EXPECT_FALSE(dlg.chbCheckNewVer->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.chbMultiThreadingEncoding->isVisibleTo(&dlg));
}

// Every control is moved off its initial value before OK, so each stored key is seen to change.
// Item 1 becomes ThreadCount 2, and radio 0 becomes ThreadPriority 2 (the id plus two, matching 4
// -> id 2 above). The folders are stored as they were, and the live state takes the new thread
// count as well.
TEST_F(MainSetFixture, OkStoresEveryValue) {
    TfrmMainSet dlg(state, prefs);
    dlg.ThreadMode->setCurrentIndex(1);
    dlg.rgThreadPriorityGroup->button(0)->setChecked(true);
    dlg.cmbAfterConversionDone->setCurrentIndex(0);
    dlg.rgImageFormatsGroup->button(1)->setChecked(true);
    dlg.chkAutoOpt->setChecked(true);
    dlg.chbAutoLoadSubtitle->setChecked(false);
    dlg.chbRealTimePreview->setChecked(false);
    dlg.btnOKClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.isEmpty());
    const TMainState s = Reload();
    EXPECT_EQ(s.ThreadCount, 2);
    EXPECT_EQ(s.ThreadPriority, 2);
    EXPECT_EQ(s.AfterConversionDoneMode, 0);
    EXPECT_EQ(s.ImageFormats, 1);
    EXPECT_TRUE(s.AutoOpt);
    EXPECT_FALSE(s.AutoLoadSubtitle);
    EXPECT_FALSE(s.ShowRTPreview);
    EXPECT_EQ(s.OutPath, state.OutPath);
    EXPECT_EQ(s.SnapshotFolder, state.SnapshotFolder);
    EXPECT_EQ(state.ThreadCount, 2);
}

// The output folder does not exist, so OK reports the invalid-folder message once and never emits
// finished. The thread choice (item 4, five threads) is still stored and applied, because that
// happens before the folder check refuses to close.
TEST_F(MainSetFixture, OkWithAMissingOutputFolderStaysOpenButKeepsTheValues) {
    state.OutPath = dir.filePath("gone") + "/";
    TfrmMainSet dlg(state, prefs);
    dlg.ThreadMode->setCurrentIndex(4);
    int closed = 0;
    QObject::connect(&dlg, &QDialog::finished, [&] { ++closed; });
    dlg.btnOKClick();
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(messages, QStringList({Tr(LK::Dialog_InvalidDir)}));
    EXPECT_EQ(Reload().ThreadCount, 5);
    EXPECT_EQ(state.ThreadCount, 5);
}

// The hook replaces the folder picker and answers by title: the output title gets newOut and any
// other title gets newSnap. A picked snapshot folder goes into state and the file at once. A
// picked output folder waits for the dialog to close, and Cancel then applies both folders while
// leaving the thread choice (item 0) unstored.
TEST_F(MainSetFixture, CancelStillAppliesTheChosenFolders) {
    const QString newOut = dir.filePath("newout");
    const QString newSnap = dir.filePath("newsnap");
    QDir().mkpath(newOut);
    QDir().mkpath(newSnap);
    TfrmMainSet dlg(state, prefs);
    SetFolderDialogHook([&](QWidget*, const QString& title, const QString&) {
        return title == Tr(LK::Main_SelectOutputDialogTitle) ? newOut : newSnap;
    });
    dlg.OnSnapshotFolderButton();
    EXPECT_EQ(state.SnapshotFolder, newSnap + "/"); // applied and stored when chosen
    dlg.OnOutputFolderButton();
    EXPECT_EQ(state.OutPath, dir.filePath("out") + "/"); // only on closing
    dlg.ThreadMode->setCurrentIndex(0);
    dlg.btnCancelClick();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(state.OutPath, newOut + "/");
    const TMainState s = Reload();
    EXPECT_EQ(s.OutPath, newOut + "/");
    EXPECT_EQ(s.SnapshotFolder, newSnap + "/");
    EXPECT_EQ(s.ThreadCount, 8); // cancel does not take the other values
}

// Cancel runs the same folder checks as OK. A missing snapshot folder gives its own message and
// keeps the dialog open, while the output folder was stored before that check failed.
TEST_F(MainSetFixture, AMissingSnapshotFolderKeepsTheDialogOpen) {
    state.SnapshotFolder = dir.filePath("nosnap") + "/";
    TfrmMainSet dlg(state, prefs);
    int closed = 0;
    QObject::connect(&dlg, &QDialog::finished, [&] { ++closed; });
    dlg.btnCancelClick();
    EXPECT_EQ(messages, QStringList({Tr(LK::Dialog_InvalidSnapshotDir)}));
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(Reload().OutPath, state.OutPath);       // the output folder was stored before
}

// When no save can succeed, OK reports the file's path and stays open. Cancel closes the dialog,
// but it still reports the write that failed.
TEST_F(MainSetFixture, AFailedWriteIsShownAndCancelStillCloses) {
    // Nothing, not even root, can create a file in /proc: it stands for a read-only or full disk.
    prefs.SetPath("/proc/clivora-options.qzs");
    TfrmMainSet dlg(state, prefs);
    int closed = 0;
    QObject::connect(&dlg, &QDialog::finished, [&] { ++closed; });
    dlg.btnOKClick();
    EXPECT_EQ(closed, 0) << "OK keeps the dialog open when nothing could be stored";
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains("/proc/clivora-options.qzs")) << messages.last().toStdString();
    messages.clear();
    dlg.btnCancelClick();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(messages.isEmpty()); // the refused write is still said
}

TEST_F(MainSetFixture, AnEmptyOrRelativeOutputFolderCountsAsMissing) {
    QDir::setCurrent(dir.path()); // "out" exists relative to here, and must still be refused
    // The four texts are the empty string, two relative spellings of a folder that exists, and
    // blanks. Each must give exactly one invalid-folder message and keep the dialog open. The
    // IsUsableFolder checks below show that only an absolute path to an existing folder passes.
    for (const QString& text : {QString(), QStringLiteral("out"), QStringLiteral("out/"), QStringLiteral("  ")}) {
        messages.clear();
        state.OutPath = text;
        TfrmMainSet dlg(state, prefs);
        int closed = 0;
        QObject::connect(&dlg, &QDialog::finished, [&] { ++closed; });
        dlg.btnCancelClick();
        EXPECT_EQ(closed, 0) << text.toStdString();
        EXPECT_EQ(messages, QStringList({Tr(LK::Dialog_InvalidDir)})) << text.toStdString();
    }
    EXPECT_FALSE(IsUsableFolder(""));
    EXPECT_FALSE(IsUsableFolder("out"));
    EXPECT_TRUE(IsUsableFolder(dir.filePath("out")));
}

// Tab walks each page top to bottom and then reaches the buttons; Escape closes the dialog
// through the same check as Cancel.
TEST_F(MainSetFixture, TabFollowsTheLayoutAndEscapeCloses) {
    TfrmMainSet dlg(state, prefs);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // Gives focus to from, presses Tab steps times, and records where the focus lands after each
    // press. A widget is named by its objectName or, when it has none (the radio buttons), by its
    // class name.
    auto walk = [&](QWidget* from, int steps) {
        QStringList names;
        from->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            names << (f->objectName().isEmpty() ? QString::fromLatin1(f->metaObject()->className())
                                                : f->objectName());
        }
        return names;
    };
    // On the CPU page the whole priority radio group is a single Tab stop, reached before the
    // thread list and then OK.
    EXPECT_EQ(walk(dlg.PageControl->tabBar(), 3), QStringList({"QRadioButton", "ThreadMode", "btnOK"}));
    dlg.PageControl->setCurrentWidget(dlg.TabGeneral);
    // On the General page, ten presses from the after-done combo pass the two folder rows, then
    // the image-format radio group as one stop, then the three check boxes, and end on Cancel.
    EXPECT_EQ(walk(dlg.cmbAfterConversionDone, 10),
              QStringList({"edOutPath", "btnOutPath", "edSnapshot", "btnSnapshot", "QRadioButton",
                           "chkAutoOpt", "chbAutoLoadSubtitle", "chbRealTimePreview", "btnOK", "btnCancel"}));
    // Escape runs the Cancel path; it closes here because both fixture folders exist.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}
