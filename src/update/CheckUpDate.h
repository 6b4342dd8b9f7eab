#pragma once
// The thread of one update check: a GET of the check address with a 30 s limit, through the
// proxy of the environment. The owner reads Result() after finished(); deleting the owner's
// object waits for the thread, which Abort() ends at once.
#include "update/HttpTransfer.h"

#include <QThread>
#include <atomic>

namespace clivora {

class TCheckUpDate : public QThread {
    Q_OBJECT
public:
    TCheckUpDate(QString AUrl, QObject* parent = nullptr) : QThread(parent), url_(std::move(AUrl)) {}
    ~TCheckUpDate() override;
    void Abort() { abort_ = true; }
    // Valid after the thread has finished.
    const THttpText& Result() const { return result_; }

protected:
    void run() override;

private:
    QString url_;
    THttpText result_;
    std::atomic<bool> abort_{false};
};

} // namespace clivora
