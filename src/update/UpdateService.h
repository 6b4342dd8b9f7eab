#pragma once
// What the main window keeps for updates, without a window: the service addresses and the
// fixed fields of the check request, which address is in use, whether the running check is an
// automatic one (Tag), the check thread, its answer, and the verified installer waiting for the
// exit. Owned by the main window; user-interface thread.
#include "update/UpdateCheck.h"

#include <QObject>
#include <QPointer>

namespace clivora {

class TCheckUpDate;

class TUpdateService : public QObject {
    Q_OBJECT
public:
    // updateFolder: where the installer and its parts go (trailing '/').
    TUpdateService(QString preferencesFile, QString programFolder, QString updateFolder,
                   QObject* parent = nullptr);
    ~TUpdateService() override;

    // Once at start-up: the addresses, the identifiers and the same-day mark (tid).
    void StartUp(const QDate& today);

    TUpdateSettings Settings;
    TInstallIds Ids;
    QString Os;
    int tid = 0;
    int Tag = 0;               // 1 while the check in progress is an automatic one
    bool FallbackUsed = false; // the fallback replaced the primary address for the rest of the run

    // The address checks go to now; empty when none is set (then nothing is ever contacted).
    QString CurrentServer() const;
    bool HasServer() const { return !CurrentServer().isEmpty(); }
    QString CheckUrl() const;
    // Switches to the fallback address once per run; false when there is none or it is in use.
    bool SwitchToFallback();

    // Starts the check thread; CheckFinished follows when it has ended. False when no address is
    // set or a check is running.
    bool StartCheck();
    bool Checking() const { return !thread_.isNull(); }
    // The last check's answer (Valid false when the request or the answer failed) and why it failed.
    TCheckResponse Response;
    QString LastError;

    const QString& UpdateFolder() const { return updateFolder_; }
    QString InstallerPath() const;
    // "Latest version": an installer left from before is deleted, and the folder when empty.
    void RemoveLeftInstaller();

    // The installer passed its checks and is started at exit.
    bool UpdateReady = false;
    qint64 InstallerSize = 0;
    QString InstallerSha256;
    // At exit: checks the installer once more and starts it; an installer that fails is deleted.
    bool HandOver();

signals:
    void CheckFinished();

private:
    QString preferencesFile_, programFolder_, updateFolder_;
    QPointer<TCheckUpDate> thread_;
};

} // namespace clivora
