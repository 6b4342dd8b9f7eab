// Conversion commands of the main window: Start with its checks, Pause/Resume, Stop All, Stop
// Selected, the failure report, the end of a batch and the after-conversion action.
#include "app/EmptyListPanel.h"
#include "app/MainFrm.h"
#include "preview/MainPreviewController.h"
#include "common/SystemInfo.h"
#include "conversion/Finished.h"
#include "conversion/LauncherProgress.h"
#include "conversion/PowerActions.h"
#include "conversion/ProgressText.h"
#include "conversion/ProgressWindow.h"
#include "conversion/Scheduler.h"
#include "conversion/TempFiles.h"
#include "engine/Logger.h"
#include "i18n/Language.h"
#include "options/AutoOptimize.h"
#include "scripts/AvsScript.h"
#include "tasks/ShowAddFile.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"
#include "conversion/ListOptimize.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace clivora {

void TfrmMain::ConnectConversion() {
    scheduler_ = new TScheduler(*model_, state_, this);
    scheduler_->TempFolder = paths_.TempFolder;
    scheduler_->ProgramFolder = paths_.ProgramFolder;
    launcher_ = std::make_unique<TLauncherProgress>();
    connect(scheduler_, &TScheduler::BatchStarted, this, &TfrmMain::OnBatchStarted);
    connect(scheduler_, &TScheduler::BatchEnded, this, &TfrmMain::OnBatchEnded);
    connect(scheduler_, &TScheduler::EngineError, this, [this](const QString& msg) {
        MsgBox(this, QMessageBox::Warning, QString::fromLatin1(kAppTitle), msg);
    });
    connect(scheduler_, &TScheduler::FailuresToShow, this, &TfrmMain::ShowBatchFailures);
    connect(scheduler_, &TScheduler::TaskWarning, this, [this](const QString& msg) {
        MsgBox(this, QMessageBox::Warning, QString::fromLatin1(kAppTitle), msg);
    });
    connect(scheduler_, &TScheduler::PreviewPicture, this, [this](const QString& path, const QImage& picture) {
        if (frmProgress_)
            frmProgress_->ShowPicture(path, picture);
    });
    connect(scheduler_, &TScheduler::TaskProgress, this, [this](TTaskNode*) {
        launcher_->Show(BatchProgressFraction(*model_));
        // The gauge follows the same event as the row, so both show the same figure.
        if (frmProgress_)
            frmProgress_->RefreshGauge();
    });
    connect(scheduler_, &TScheduler::TaskEnded, this, [this](const QString& path) {
        if (frmProgress_)
            frmProgress_->RemoveTask(path);
        ScheduleTaskListSave(); // after the task's record took its outcome
    });
    for (QAction* a : {menuStart, popupStart})
        connect(a, &QAction::triggered, this, &TfrmMain::StartClick);
    connect(btnStart, &QPushButton::clicked, this, &TfrmMain::StartClick);
    for (QAction* a : {menuPause, popupPauseResume})
        connect(a, &QAction::triggered, this, &TfrmMain::PauseResumeClick);
    connect(btnPauseResume, &QPushButton::clicked, this, &TfrmMain::PauseResumeClick);
    for (QAction* a : {menuMailnStopAll, popupStopAll})
        connect(a, &QAction::triggered, this, [this] { StopAllClick(true); });
    connect(btnStop, &QPushButton::clicked, this, [this] { StopAllClick(true); });
    for (QAction* a : {menuMainStopSelected, popupStopSelected})
        connect(a, &QAction::triggered, this, &TfrmMain::StopSelectedClick);
    // Power actions are offered where the system allows them, by the same test as Options and
    // the progress window; a greyed item's hint says why.
    menuAfterDone->setToolTipsVisible(true);
    OfferPowerChoices(menuACD);
}

void TfrmMain::StartClick() {
    if (state_.Converting || !model_->HasCheckedNode())
        return;
    if (!CheckOutputFolder())
        return;
    const QString crlf = QStringLiteral("\n\r\n\r");
    if (scheduler_->NotEnoughSpace()) {
        QString text = Tr(LK::Dialog_OutputDisksizeConfirm);
        text.replace(QStringLiteral("%0:s"), crlf);
        if (MsgBox(this, QMessageBox::Question, QString::fromLatin1(kAppTitle), text,
                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // Existing outputs are replaced only when the user agreed here; a file that appears while
    // the batch runs is someone else's and makes the task take the next numbered name.
    bool replace = false;
    if (!scheduler_->FirstExistingOutput().isEmpty()) {
        QString text = Tr(LK::Dialog_ReConConfirmatiom);
        text.replace(QStringLiteral("%s"), crlf);
        if (MsgBox(this, QMessageBox::Question, QString::fromLatin1(kAppTitle), text,
                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        replace = true;
    }
    scheduler_->ReplaceExisting = replace;
    XNVCL.ClearTasks();
    vsttree->verticalScrollBar()->setValue(0);
    // The automatic optimisation asks (unless AutoOpt is on) before the engines start.
    try {
        state_.AVSMemoryMax = AutoOptimizeList(
            *model_, state_.AutoOpt, [this](const QString& caption) { return AskOptimize(caption); },
            [this] { prefs_.SaveOptionBool(QStringLiteral("AutoOpt"), true); }, GetMemorySize(),
            [this](const TTaskNode* n) { return IsAVSFile(n->Rec, state_); });
    } catch (const std::exception& e) {
        ShowUnhandledError(this, QString::fromUtf8(e.what()));
        return;
    }
    scheduler_->Preview = state_.ShowRTPreview && chkEnableRealtimePreview->isChecked();
    failureWindow_.reset();
    // The main preview gives the machine to the batch.
    previewController_->StopPreview();
    scheduler_->StartBatch();
}

void TfrmMain::OnBatchStarted() {
    // Converting is set: Add, Start, Edit, Remove, Clear, merging and the check-all box go off,
    // Pause and Stop come on.
    RefreshListState();
    ScheduleTaskListSave(); // the names and states this batch gave its tasks
    btnOptions->setEnabled(false);
    btnAddSubtitieFile->setEnabled(false);
    PanelFGimage->SetAcceptFiles(false);
    if (scheduler_->Preview)
        OpenProgressWindow();
}

void TfrmMain::OpenProgressWindow() {
    frmProgress_ = std::make_unique<TfrmProgress>(this, state_.AfterConversionDoneMode);
    TfrmProgress& w = *frmProgress_;
    w.TaskProgress = [this](const QString& path, QString& text) { return TaskProgressText(*model_, path, text); };
    w.IsPaused = [this] { return scheduler_->Paused(); };
    w.PauseResume = [this] { PauseResumeClick(); };
    w.StopAll = [this] { return StopAllClick(true) && scheduler_->UserStopedAll(); };
    w.StopTask = [this](const QString& path) {
        if (TTaskNode* n = model_->CheckedNodeWritingTo(path))
            scheduler_->StopTask(*n, path);
    };
    w.AfterDoneChanged = [this](int mode) {
        ChooseAfterDoneMode(mode);
        state_.AfterConversionDoneMode = static_cast<uint8_t>(mode);
    };
    w.UpdateLanguage();
}

void TfrmMain::PauseResumeClick() {
    if (!state_.Converting)
        return;
    const bool pause = !scheduler_->Paused();
    pause ? scheduler_->Pause() : scheduler_->Resume();
    ShowPaused(pause);
}

void TfrmMain::ShowPaused(bool pause) {
    const QString caption = pause ? Tr(LK::Main_Menu_Actions_Resume) : Tr(LK::Main_Menu_Actions_Pause);
    menuPause->setText(caption);
    popupPauseResume->setText(caption);
    btnPauseResume->setText(QString(caption).remove(u'&'));
    btnPauseResume->setIcon(MakeIcon(pause ? TIcon::Start : TIcon::Pause, 24));
    btnPauseResume->setToolTip(pause ? Tr(LK::Hint_ResumeHint) : Tr(LK::Hint_PauseHint));
    if (frmProgress_)
        frmProgress_->UpdateLanguage();
}

bool TfrmMain::StopAllClick(bool ask) {
    if (!state_.Converting)
        return true;
    if (ask && MsgBox(this, QMessageBox::Question, QString::fromLatin1(kAppTitle) + QStringLiteral(" - ") + Tr(LK::Dialog_Stop),
                      Tr(LK::Dialog_BeforeStop), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    if (scheduler_->Paused())
        PauseResumeClick();
    if (frmProgress_) {
        frmProgress_->hide();
        setEnabled(true);
        activateWindow();
        raise();
    }
    scheduler_->StopAll();
    launcher_->Clear();
    return true;
}

void TfrmMain::StopSelectedClick() {
    std::vector<TTaskNode*> nodes;
    for (const QModelIndex& i : vsttree->SelectedRowsInOrder())
        nodes.push_back(model_->NodeFromIndex(i));
    scheduler_->StopSelected(nodes);
}

TfrmAddFile& TfrmMain::FailureWindow() {
    if (!failureWindow_)
        failureWindow_ = std::make_unique<TfrmAddFile>(this);
    failureWindow_->ShowFailures(scheduler_->Failures);
    failureWindow_->setWindowTitle(Tr(LK::AddFile_Caption));
    return *failureWindow_;
}

void TfrmMain::ShowBatchFailures() {
    if (scheduler_->Failures.isEmpty())
        return;
    TfrmAddFile& w = FailureWindow();
    w.llbFile->setText(Tr(LK::AddFile_Error));
    raise();
    w.show();
}

void TfrmMain::OnBatchEnded() {
    launcher_->Clear();
    if (frmProgress_) {
        frmProgress_->UserClosed = false;
        frmProgress_->close();
        frmProgress_.reset();
    }
    if (!scheduler_->Failures.isEmpty()) {
        // Every failure of the batch is reported at its end, also when no later slot started
        // and so the list was never shown while the batch ran.
        TfrmAddFile& w = FailureWindow();
        w.hide();
        setEnabled(true);
        ExecDialog(w);
    }
    failureWindow_.reset();
    btnOptions->setEnabled(true);
    PanelFGimage->SetAcceptFiles(true);
    // A batch can end while paused (its last task stopped): the next one starts unpaused.
    if (scheduler_->Paused())
        scheduler_->Resume();
    ShowPaused(false);
    // The selection's buttons (Add Subtitle and the like) and the list's commands come back.
    OnTreeFocusChanged();
    DeleteTempFiles(paths_.TempFolder);
    QTimer::singleShot(100, this, &TfrmMain::BatchFinished);
}

void TfrmMain::BatchFinished() {
    engine::TFFLogger::Instance().SetActive(false);
    QApplication::alert(this);
    const TAfterDonePlan plan =
        PlanAfterDone(state_.AfterConversionDoneMode, scheduler_->UserStopedAll(), !scheduler_->Stopped.isEmpty());
    if (plan.ShowStopped) {
        TfrmFinished w(this);
        w.lbxErrFile->addItems(scheduler_->Stopped);
        ExecDialog(w);
        return;
    }
    if (plan.ShowMessage)
        MsgBox(this, QMessageBox::Information, QString::fromLatin1(kAppTitle), Tr(LK::Dialog_Finished));
    QTimer::singleShot(afterDoneDelay_, this, [this, action = plan.Action] { RunAfterDone(action); });
}

void TfrmMain::RunAfterDone(TAfterDoneAction action) {
    if (afterDoneRunner_) {
        afterDoneRunner_(action);
        return;
    }
    TPowerAction power = TPowerAction::PowerOff;
    switch (action) {
    case TAfterDoneAction::None: return;
    case TAfterDoneAction::OpenFolder: OnOpenOutputFolder(); return;
    case TAfterDoneAction::Exit: close(); return;
    case TAfterDoneAction::PowerOff: break;
    case TAfterDoneAction::Hibernate: power = TPowerAction::Hibernate; break;
    case TAfterDoneAction::Suspend: power = TPowerAction::Suspend; break;
    }
    QString error;
    if (!RunPowerAction(power, &error))
        MsgBox(this, QMessageBox::Critical, QString::fromLatin1(kAppTitle), QStringLiteral("error: ") + error);
}

} // namespace clivora
