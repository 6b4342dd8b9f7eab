/*
 * Keeps the state of the update check and hands the installer over. StartUp loads the settings,
 * the install ids, the system text and tid; CheckUrl builds the check address for the current
 * server; StartCheck runs one TCheckUpDate thread whose finished handler stores the parsed
 * Response and LastError and emits CheckFinished. SwitchToFallback moves later checks to the
 * fallback server once. HandOver verifies the downloaded installer again before starting it.
 */
#include "update/UpdateService.h"

#include "app/AppPaths.h"
#include "common/SystemInfo.h"
#include "update/CheckUpDate.h"
#include "update/InstallerLaunch.h"
#include "update/UpdateDownload.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace clivora {

TUpdateService::TUpdateService(QString preferencesFile, QString programFolder, QString updateFolder,
                               QObject* parent)
    : QObject(parent), preferencesFile_(std::move(preferencesFile)), programFolder_(std::move(programFolder)),
      updateFolder_(std::move(updateFolder)) {}

TUpdateService::~TUpdateService() {
    // Abort is called and the thread waited for, so its finished handler cannot run on a destroyed
    // service.
    if (thread_) {
        thread_->Abort();
        thread_->wait();
    }
}

void TUpdateService::StartUp(const QDate& today) {
    Settings = LoadUpdateSettings(preferencesFile_);
    Ids = MakeInstallIds(ReadMachineId(), static_cast<unsigned>(getuid()), programFolder_);
    Os = OSVersionText();
    tid = CheckSameDayMark(preferencesFile_, today);
}

QString TUpdateService::CurrentServer() const {
    // The fallback serves after the switch or when no primary is set.
    if (FallbackUsed || Settings.Primary.isEmpty()) return Settings.Fallback;
    return Settings.Primary;
}

QString TUpdateService::CheckUrl() const {
    return BuildCheckUrl(CurrentServer(), Ids, Os, tid);
}

bool TUpdateService::SwitchToFallback() {
    // Switches once, and only when both servers are set.
    if (FallbackUsed || Settings.Fallback.isEmpty() || Settings.Primary.isEmpty()) return false;
    FallbackUsed = true;
    return true;
}

bool TUpdateService::StartCheck() {
    // One check at a time.
    if (!HasServer() || Checking()) return false;
    auto* thread = new TCheckUpDate(CheckUrl(), this);
    thread_ = thread;
    connect(thread, &TCheckUpDate::finished, this, [this, thread] {
        const THttpText& r = thread->Result();
        // A failed request leaves no answer behind: an older one would be handled as this one's.
        Response = r.Ok ? ParseCheckResponse(QString::fromUtf8(r.Body)) : TCheckResponse{};
        // The request's error, or a fixed text when the request worked but no version was parsed.
        LastError = QString::fromStdString(
            r.Ok && !Response.Valid ? std::string("the answer holds no version") : r.Error);
        // deleteLater, as this runs from the thread's own finished signal.
        thread->deleteLater();
        thread_.clear();
        emit CheckFinished();
    });
    thread->start();
    return true;
}

QString TUpdateService::InstallerPath() const {
    return updateFolder_ + QString::fromLatin1(kInstallerName);
}

void TUpdateService::RemoveLeftInstaller() {
    QFile::remove(InstallerPath());
    QDir().rmdir(updateFolder_); // only when empty
}

bool TUpdateService::HandOver() {
    if (!UpdateReady) return false;
    std::string why;
    const QString installer = InstallerPath();
    // Verified again right before launch; a file that fails is removed and UpdateReady cleared, so
    // it is not offered again.
    if (!VerifyInstaller(QFile::encodeName(installer).toStdString(), InstallerSize,
                         InstallerSha256.toStdString(), &why)) {
        qWarning("The update is not installed: %s", why.c_str());
        QFile::remove(installer);
        UpdateReady = false;
        return false;
    }
    return StartInstaller(InstallerCommand(installer, programFolder_, IsFolderWritable(programFolder_)));
}

} // namespace clivora
