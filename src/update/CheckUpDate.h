#pragma once
// One update check: a GET of the check address with a 30 s limit, through the proxy of the
// environment, on a thread of its own. finished() reaches the owner's thread when the answer is
// in; Result() is valid from then. Deleting the object ends the request at once and joins the
// thread. The thread is a standard one and the result is handed over with HandOff, so
// ThreadSanitizer sees both (Qt's own thread and signal hand-over use locks it cannot see).
#include "update/HttpTransfer.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

namespace clivora {

class TCheckUpDate : public QObject {
    Q_OBJECT
public:
    TCheckUpDate(QString AUrl, QObject* parent = nullptr) : QObject(parent), url_(std::move(AUrl)) {}
    ~TCheckUpDate() override;
    void start();
    void Abort() { abort_ = true; }
    // Ends the request and waits for the thread; finished() is not sent after this.
    void wait();
    const THttpText& Result() const { return result_; }

signals:
    void finished();

private:
    QString url_;
    THttpText result_; // written by the thread before it hands finished() over, read after
    std::atomic<bool> abort_{false};
    std::thread thread_;
};

} // namespace clivora
