// Life-cycle handlers of the main window: first activation, a second start, closing, folders.
#include "app/MainFrm.h"
#include "conversion/TempFiles.h"
#include "i18n/Language.h"
#include "prefs/MainSet.h"
#include "preview/MainPreview.h"
#include "preview/MainPreviewController.h"
#include "tasks/TaskTreeModel.h"
#include "conversion/Scheduler.h"
#include "conversion/LogExport.h"
#include "engine/Logger.h"
#include "ui/Dialogs.h"
#include "ui/PictureComboBox.h"
#include "ui/Icons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace clivora {

// Calls the base handler first, then runs FirstActivation once per window: the flag is set before
// the call, so later shows (a restore after minimizing, a re-show) skip it, and so would a show
// that happens during FirstActivation itself.
void TfrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!firstActivationDone_) {
        firstActivationDone_ = true;
        FirstActivation();
    }
}

// Exit goes through QWidget::close, so the menu takes the same route as the title bar and reaches
// closeEvent with its confirmation and cleanup.
void TfrmMain::ConnectShellCommands() {
    connect(MainMenuExit, &QAction::triggered, this, &QWidget::close);
    connect(btnOptions, &QToolButton::clicked, this, &TfrmMain::OnOptions);
    connect(btnOutPath, &QPushButton::clicked, this, &TfrmMain::OnOutPathButton);
    connect(btnOpenFolder, &QPushButton::clicked, this, &TfrmMain::OnOpenOutputFolder);
    connect(menuMainOpenOutputFolder, &QAction::triggered, this, &TfrmMain::OnOpenOutputFolder);
    connect(menuHelpAbout, &QAction::triggered, this, &TfrmMain::OnAbout);
    connect(preview_->pupmenuOpenfolder, &QAction::triggered, this,
            [this] { OpenFolder(this, state_.SnapshotFolder); });
    // A cancelled dialog returns an empty string and leaves quietly. The other checks run in the
    // same order as ApplyOutputFolder: an optical drive is refused, then a missing folder is
    // reported.
    connect(preview_->pupmenuSeletimgfolder, &QAction::triggered, this, [this] {
        const QString dir = ChooseFolder(this, Tr(LK::Main_SelectSnapShotDialogTitle), state_.SnapshotFolder);
        if (dir.isEmpty())
            return;
        if (RefuseOpticalDrive(this, dir))
            return;
        if (!QDir(dir).exists()) {
            MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), Tr(LK::Dialog_InvalidSnapshotDir));
            return;
        }
        // The session keeps the path with a trailing slash, while the option stores the folder as
        // chosen.
        state_.SnapshotFolder = WithTrailingSlash(dir);
        // A failed save only reports an error. The new folder still applies for the rest of the
        // session.
        if (!prefs_.SaveOptionStr(QStringLiteral("ImgOPP"), dir))
            ShowWriteError();
    });
}

void TfrmMain::FirstActivation() {
    // Subtitle copies of an earlier run and their style files.
    DeleteSubtitleCopies(paths_.TempFolder);
    raise();
    activateWindow();
}

// showNormal comes before show, so a minimized window is restored instead of only being made
// visible. alert draws attention to the window in case raising and activating are not honoured.
void TfrmMain::ActivateFromSecondInstance() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    QApplication::alert(this);
}

// closing_ is set only after the close is committed, so any later close event is accepted at once
// and the cleanup below runs only once.
void TfrmMain::closeEvent(QCloseEvent* e) {
    if (closing_) {
        e->accept();
        return;
    }
    // The question is asked only while converting. Any answer other than Yes, including dismissing
    // the box, ignores the event and keeps the window open.
    if (state_.Converting &&
        MsgBox(this, QMessageBox::Question, Tr(LK::Dialog_Exit), Tr(LK::Dialog_BeforeExit),
               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        e->ignore();
        return;
    }
    closing_ = true;
    previewController_->StopPreview();
    // The profile choice is stored only when both boxes have a current item, so an empty box
    // (index -1) never overwrites the saved profiles. Failed saves here are not reported.
    if (cbxProfile1->currentIndex() >= 0 && cbxProfile2->currentIndex() >= 0) {
        prefs_.SaveOptionInt(QStringLiteral("profile1"), cbxProfile1->currentIndex());
        prefs_.SaveOptionInt(QStringLiteral("profile2"), cbxProfile2->currentIndex());
        prefs_.SaveOptionStr(QStringLiteral("profile1Name"), cbxProfile1->currentText());
        prefs_.SaveOptionStr(QStringLiteral("profile2Name"), cbxProfile2->currentText());
    }
    // Every engine stops, waiting for each, before the temporary files go.
    if (state_.Converting)
        scheduler_->StopAll();
    ExportRunningLog(); // after the engines' last lines
    // This runs after ExportRunningLog because the running log can live in the temporary folder.
    DeleteTempFiles(paths_.TempFolder);
    HandOverUpdate(); // a downloaded, verified update goes to its installer
    EndRecovery();
    e->accept();
}

// The file name is read first. The logger is then switched off and its name cleared before the
// copy, so nothing more is written to the file while it is exported. The name comes back from
// std::string through QFile::decodeName, the local file-name encoding.
void TfrmMain::ExportRunningLog() {
    engine::TFFLogger& logger = engine::TFFLogger::Instance();
    const QString runningLog = QFile::decodeName(QByteArray::fromStdString(logger.FileName()));
    logger.SetActive(false);
    logger.SetFileName({});
    // A log that cannot be exported stays in the temporary folder rather than being lost.
    if (!runningLog.isEmpty() && QFileInfo::exists(runningLog) && !ExportLog(runningLog, paths_.LogExportFile))
        qWarning("Cannot write %s", qPrintable(paths_.LogExportFile));
}

// --- Folders and dialogs ----------------------------------------------------------------------

bool TfrmMain::ApplyOutputFolder(const QString& folder) {
    // Returns true only when the folder is taken. An empty string, as from a cancelled dialog,
    // returns false without a message.
    if (folder.isEmpty())
        return false;
    if (RefuseOpticalDrive(this, folder))
        return false;
    if (!QDir(folder).exists()) {
        MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), Tr(LK::Dialog_InvalidDir));
        return false;
    }
    // The state and the edit box get the path with a trailing slash, while the option stores it as
    // given.
    state_.OutPath = WithTrailingSlash(folder);
    edOutPath->setText(state_.OutPath);
    if (!prefs_.SaveOptionStr(QStringLiteral("VideoOPP"), folder))
        ShowWriteError();
    return true;
}

void TfrmMain::OnOutPathButton() {
    // The dialog opens at the folder currently shown in the edit box. The result of
    // ApplyOutputFolder is not needed here.
    ApplyOutputFolder(ChooseFolder(this, Tr(LK::Main_SelectOutputDialogTitle), edOutPath->text()));
}

void TfrmMain::OnOpenOutputFolder() { OpenFolder(this, edOutPath->text()); }

// The dialog works on state_ directly. Afterwards the output path and the after-done mode are
// re-read from state_, however the dialog was closed.
void TfrmMain::OnOptions() {
    TfrmMainSet dlg(state_, prefs_, this);
    ExecDialog(dlg);
    edOutPath->setText(state_.OutPath);
    ChooseAfterDoneMode(state_.AfterConversionDoneMode);
}

void TfrmMain::OnAbout() {
    QMessageBox box(this);
    box.setWindowTitle(QString::fromLatin1(kAppTitle));
    box.setIconPixmap(MakeIcon(TIcon::App, 64).pixmap(64, 64));
    box.setText(QStringLiteral("<b>Clivora</b> %1").arg(QApplication::applicationVersion()));
    box.setInformativeText(QStringLiteral("A video converter for the desktop.\nQt %1").arg(QString::fromLatin1(qVersion())));
    box.exec();
}

void TfrmMain::ShowWriteError() {
    ShowUnhandledError(this, prefs_.LastError());
}

} // namespace clivora
