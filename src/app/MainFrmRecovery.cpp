// The main window's side of crash recovery: the task list is saved after every change that
// matters, a marker says a session is running, and a start that finds an earlier session's
// marker offers that session's list back.
#include "app/MainFrm.h"
#include "tasks/TaskListStore.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTimer>

namespace clivora {

// What the window keeps for recovery; a child of the window, so it goes with it.
class TRecovery : public QObject {
public:
    TRecovery(const QString& folder, QObject* parent) : QObject(parent), Store(folder) {
        SaveTimer.setSingleShot(true);
        SaveTimer.setInterval(0);
    }
    TTaskListStore Store;
    QTimer SaveTimer;
    bool Pending = false; // an earlier session's list waits for the user's answer
    bool Ended = false;
    qint64 CrashedPid = 0;
    QJsonObject EarlierList;
};

TTaskListStore* TfrmMain::TaskListStore() const { return recovery_ ? &recovery_->Store : nullptr; }

void TfrmMain::StartRecovery() {
    if (!startupError_.isEmpty())
        return; // the program ends at once; an earlier list stays for a start that works
    // Per user: a program folder several users share must not mix their sessions.
    const QString folder = env_.UserDataFolder.isEmpty() ? paths_.DataFolder : env_.UserDataFolder;
    QDir().mkpath(folder);
    recovery_ = new TRecovery(folder, this);
    connect(&recovery_->SaveTimer, &QTimer::timeout, this, [this] {
        if (recovery_->Pending || recovery_->Ended)
            return;
        recovery_->Store.Save(TTaskListStore::Snapshot(model_->Tree(), state_));
    });
    // Changes of the list's shape and checks; records while no batch runs (a batch's progress
    // is not worth a save, its tasks' ends are saved by themselves).
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_, signal, this, &TfrmMain::ScheduleTaskListSave);
    connect(model_, &QAbstractItemModel::rowsMoved, this, &TfrmMain::ScheduleTaskListSave);
    connect(model_, &QAbstractItemModel::modelReset, this, &TfrmMain::ScheduleTaskListSave);
    connect(model_, &QAbstractItemModel::layoutChanged, this, &TfrmMain::ScheduleTaskListSave);
    connect(model_, &TTaskTreeModel::CheckStateChanged, this, &TfrmMain::ScheduleTaskListSave);
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        if (!state_.Converting)
            ScheduleTaskListSave();
    });

    TTaskListStore& store = recovery_->Store;
    const qint64 earlier = store.MarkerPid();
    if (earlier >= 0) {
        const TTaskListStore::TLoaded loaded = store.Load();
        if (loaded.Status == TTaskListStore::TLoad::Ok && !loaded.List.value(QStringLiteral("Nodes")).toArray().isEmpty()) {
            recovery_->Pending = true;
            recovery_->CrashedPid = earlier;
            recovery_->EarlierList = loaded.List;
            // Asked once the window is up; this session's marker follows the answer.
            QTimer::singleShot(0, this, &TfrmMain::OfferRecovery);
            return;
        }
    } else {
        QFile::remove(store.ListFile()); // left by a normal end that could not delete it
    }
    if (!store.WriteMarker(QCoreApplication::applicationPid()))
        qWarning("Cannot write %s: this session's list cannot be offered after a crash", qPrintable(store.MarkerFile()));
}

void TfrmMain::OfferRecovery() {
    if (!recovery_ || !recovery_->Pending)
        return;
    const bool restore =
        MsgBox(this, QMessageBox::Question, QString::fromLatin1(kAppTitle),
               QStringLiteral("Clivora did not close normally last time. Bring back the task list as it was?\n\n"
                              "Finished tasks are marked done; the interrupted ones are ready to convert again."),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    recovery_->Pending = false;
    TTaskListStore& store = recovery_->Store;
    TTaskListStore::TRestored restored;
    if (restore) {
        restored = TTaskListStore::Restore(recovery_->EarlierList, model_->Tree(), state_);
        vsttree->expandAll();
        RefreshListState();
        ScheduleTaskListSave();
    } else {
        // Read only for the interrupted outputs; the list itself goes.
        TMainState scratchState;
        TTaskTree scratch(scratchState);
        restored = TTaskListStore::Restore(recovery_->EarlierList, scratch, scratchState);
        store.Discard();
    }
    // Either way the crashed session's half-written outputs are of no use.
    for (const QString& path : TTaskListStore::RemovePartFiles(restored.Interrupted, recovery_->CrashedPid, restored.Sources))
        qInfo("Removed the unfinished output %s", qPrintable(path));
    recovery_->EarlierList = {};
    if (!store.WriteMarker(QCoreApplication::applicationPid()))
        qWarning("Cannot write %s", qPrintable(store.MarkerFile()));
}

void TfrmMain::ScheduleTaskListSave() {
    if (recovery_ && !recovery_->Pending && !recovery_->Ended)
        recovery_->SaveTimer.start();
}

void TfrmMain::EndRecovery() {
    if (!recovery_ || recovery_->Ended)
        return;
    recovery_->Ended = true;
    recovery_->SaveTimer.stop();
    if (recovery_->Pending) {
        // Never answered: the earlier session's list and marker stay to be offered next time.
        recovery_->Store.WaitForWrites();
        return;
    }
    recovery_->Store.Discard();
    recovery_->Store.RemoveMarker();
}

} // namespace clivora
