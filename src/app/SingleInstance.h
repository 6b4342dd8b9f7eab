#pragma once
// One running window per user. The first start holds a lock file and listens on a local socket
// named after the main window's class; a later start sends the activation request, with the
// files it was asked to open, and ends.
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;

namespace clivora {

inline constexpr char kWindowClassName[] = "VODoze_DUD_Class";
inline constexpr char kActivateRequest[] = "activate\n";

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // runtimeFolder: a per-user folder for the lock and the socket.
    explicit TSingleInstance(const QString& runtimeFolder, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this process is now the running instance (it then listens for requests).
    bool BecomePrimary();
    // Sends the activation request, and the files to open (absolute paths), to the running
    // instance; waits up to timeoutMs for it to listen (it may still be creating its window).
    // False when nobody answered.
    bool SendActivate(const QStringList& files = {}, int timeoutMs = 5000) const;
    // True while a running instance answers on the socket.
    bool IsRunning() const;
    // "/ReLoad": waits until the previous window is gone (checking every 100 ms), then 1000 ms.
    void WaitForPreviousToExit() const;

    QString ServerName() const { return serverName_; }

signals:
    void ActivateRequested(const QStringList& files);

private:
    void OnNewConnection();

    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace clivora
