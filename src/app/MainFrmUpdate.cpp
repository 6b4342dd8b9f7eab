// The main window's side of updates: the automatic check after start-up, the Help menu's check,
// the answer's handling, the update window, and the installer at exit.
#include "app/MainFrm.h"
#include "i18n/Language.h"
#include "ui/Dialogs.h"
#include "update/UpdateFrm.h"
#include "update/UpdateService.h"

#include <QAction>
#include <QDate>
#include <QTimer>

namespace clivora {
namespace {
QString UpdateCaption() {
    return QString::fromLatin1(kAppTitle) + QStringLiteral(" - ") + Tr(LK::Dialog_Update);
}
} // namespace

void TfrmMain::ConnectUpdates() {
    updates_ = new TUpdateService(paths_.PreferencesFile, paths_.ProgramFolder,
                                  paths_.DataFolder + QStringLiteral("update/"), this);
    updates_->StartUp(QDate::currentDate());
    TimerUpdate = new QTimer(this);
    TimerUpdate->setObjectName(QStringLiteral("TimerUpdate"));
    TimerUpdate->setInterval(100);
    TimerUpdate->setSingleShot(true);
    TimerCheckUpdat1 = new QTimer(this);
    TimerCheckUpdat1->setObjectName(QStringLiteral("TimerCheckUpdat1"));
    TimerCheckUpdat1->setInterval(1000);
    TimerCheckUpdat1->setSingleShot(true);
    connect(TimerUpdate, &QTimer::timeout, this, [this] {
        updates_->Tag = 1;
        menuCheckforupdates->trigger();
    });
    connect(TimerCheckUpdat1, &QTimer::timeout, this, &TfrmMain::TimerCheckUpdat1Timer);
    connect(updates_, &TUpdateService::CheckFinished, TimerCheckUpdat1, qOverload<>(&QTimer::start));
    connect(menuCheckforupdates, &QAction::triggered, this, &TfrmMain::menuCheckforupdatesClick);
    // Without an address nothing is ever contacted, so there is nothing to arm.
    if (state_.AutoCheckNewVer && updates_->HasServer()) TimerUpdate->start();
}

void TfrmMain::menuCheckforupdatesClick() {
    TimerUpdate->stop();
    if (!updates_->HasServer()) {
        if (updates_->Tag == 0)
            MsgBox(this, QMessageBox::Information, UpdateCaption(), Tr(LK::Update_NoServer));
        updates_->Tag = 0;
        return;
    }
    if (updates_->Checking()) return;
    menuCheckforupdates->setEnabled(false);
    updates_->StartCheck();
}

void TfrmMain::TimerCheckUpdat1Timer() {
    TimerCheckUpdat1->stop();
    TUpdateService& u = *updates_;
    const TCheckResponse r = u.Response;
    const bool automatic = u.Tag != 0;
    // A newer build the answer does not fully describe cannot be fetched: a failed check too.
    if (!r.Valid || (r.Version > kBuildVersion && !r.Downloadable())) {
        if (!u.LastError.isEmpty()) qWarning("Update check failed: %s", qPrintable(u.LastError));
        if (!automatic)
            MsgBox(this, QMessageBox::Critical, UpdateCaption(),
                   QString(Tr(LK::Dialog_NetworkErr)).replace(QStringLiteral("%s"), QStringLiteral("\n\n")));
        if (u.SwitchToFallback()) {
            // Once per run, silently, on the fallback address; the menu entry waits for it.
            u.Tag = 1;
            u.StartCheck();
            return;
        }
    } else if (r.Version <= kBuildVersion) {
        if (!automatic) MsgBox(this, QMessageBox::Information, UpdateCaption(), Tr(LK::Dialog_LasterVer));
        u.RemoveLeftInstaller();
    } else if (MsgBox(this, QMessageBox::Question, UpdateCaption(),
                      QString(Tr(LK::Dialog_NewVer))
                          .replace(QStringLiteral("%s"), QString::fromLatin1(kAppTitle)),
                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        TfrmUpdate frmUpdate(this);
        frmUpdate.ThreadCount = r.ThreadCount;
        frmUpdate.UpdateUrl = r.Url;
        frmUpdate.UpdateSize = r.Size;
        frmUpdate.UpdateSha256 = r.Sha256;
        frmUpdate.UpdateFolder = u.UpdateFolder();
        frmUpdate.HomePage = u.Settings.HomePage;
        ExecDialog(frmUpdate);
        u.UpdateReady = frmUpdate.UpdateReady;
        u.InstallerSize = r.Size;
        u.InstallerSha256 = r.Sha256;
    }
    u.Tag = 0;
    menuCheckforupdates->setEnabled(true);
    if (u.UpdateReady) close(); // the installer starts on the way out
}

void TfrmMain::HandOverUpdate() {
    if (updates_ && updates_->UpdateReady && !updates_->HandOver())
        qWarning("The downloaded update was not started");
}

} // namespace clivora
