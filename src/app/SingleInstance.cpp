#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace clivora {

TSingleInstance::TSingleInstance(const QString& runtimeFolder, QObject* parent) : QObject(parent) {
    QDir().mkpath(runtimeFolder);
    const QString base = QDir(runtimeFolder).filePath(QString::fromLatin1(kWindowClassName));
    serverName_ = base + QStringLiteral(".sock");
    lock_ = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0); // a crashed instance's lock is stale at once (its PID is gone)
}

TSingleInstance::~TSingleInstance() {
    if (server_)
        server_->close();
    if (lock_)
        lock_->unlock();
}

bool TSingleInstance::BecomePrimary() {
    if (!lock_->tryLock(0))
        return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName_); // left behind by a crash; we hold the lock
    if (!server_->listen(serverName_))
        return true; // still the only instance; a second start just cannot reach us
    connect(server_, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
    return true;
}

void TSingleInstance::OnNewConnection() {
    while (QLocalSocket* sock = server_->nextPendingConnection()) {
        connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
        connect(sock, &QLocalSocket::readyRead, this, [this, sock] {
            const QByteArray line = sock->readAll();
            // Only the activation request is understood; nothing else is handed over.
            if (line.startsWith(kActivateRequest))
                emit ActivateRequested();
            sock->disconnectFromServer();
        });
    }
}

bool TSingleInstance::SendActivate(int timeoutMs) const {
    QElapsedTimer t;
    t.start();
    do {
        QLocalSocket sock;
        sock.connectToServer(serverName_);
        if (sock.waitForConnected(200)) {
            sock.write(kActivateRequest);
            const bool ok = sock.waitForBytesWritten(1000);
            sock.waitForDisconnected(1000);
            return ok;
        }
        QThread::msleep(100);
    } while (t.elapsed() < timeoutMs);
    return false;
}

bool TSingleInstance::IsRunning() const {
    QLocalSocket sock;
    sock.connectToServer(serverName_);
    const bool up = sock.waitForConnected(200);
    sock.abort();
    return up;
}

void TSingleInstance::WaitForPreviousToExit() const {
    while (IsRunning())
        QThread::msleep(100);
    QThread::msleep(1000);
}

} // namespace clivora
