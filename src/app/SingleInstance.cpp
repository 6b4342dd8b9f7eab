#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>

#include <memory>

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

namespace {

// A request is "activate" on its own line, then one line per file to open, each a file URL
// (percent-encoded, so no path can break a line). Nothing longer than this is read.
constexpr qint64 kMaxRequest = 1 << 20;
constexpr char kOpenPrefix[] = "open ";

} // namespace

void TSingleInstance::OnNewConnection() {
    while (QLocalSocket* sock = server_->nextPendingConnection()) {
        auto request = std::make_shared<QByteArray>();
        connect(sock, &QLocalSocket::readyRead, this, [sock, request] {
            *request += sock->read(kMaxRequest - request->size());
            if (request->size() >= kMaxRequest)
                sock->abort(); // not a request of ours
        });
        // The sender closes its end once everything is written.
        connect(sock, &QLocalSocket::disconnected, this, [this, sock, request] {
            *request += sock->read(kMaxRequest - request->size());
            sock->deleteLater();
            // Only the activation request is understood; nothing else is handed over.
            if (!request->startsWith(kActivateRequest) || request->size() >= kMaxRequest)
                return;
            QStringList files;
            for (const QByteArray& line : request->mid(qstrlen(kActivateRequest)).split('\n')) {
                if (!line.startsWith(kOpenPrefix))
                    continue;
                const QUrl url = QUrl::fromEncoded(line.mid(qstrlen(kOpenPrefix)), QUrl::StrictMode);
                if (url.isValid() && url.isLocalFile())
                    files << url.toLocalFile();
            }
            emit ActivateRequested(files);
        });
    }
}

bool TSingleInstance::SendActivate(const QStringList& files, int timeoutMs) const {
    QByteArray request(kActivateRequest);
    for (const QString& f : files)
        request += kOpenPrefix + QUrl::fromLocalFile(f).toEncoded() + '\n';
    QElapsedTimer t;
    t.start();
    do {
        QLocalSocket sock;
        sock.connectToServer(serverName_);
        if (sock.waitForConnected(200)) {
            sock.write(request);
            bool ok = true;
            while (ok && sock.bytesToWrite() > 0)
                ok = sock.waitForBytesWritten(1000);
            sock.disconnectFromServer();
            if (sock.state() != QLocalSocket::UnconnectedState)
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
