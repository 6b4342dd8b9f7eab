#include "update/CheckUpDate.h"

#include "common/ThreadHandOff.h"

#include <QMetaObject>
#include <QPointer>

namespace clivora {

TCheckUpDate::~TCheckUpDate() { wait(); }

void TCheckUpDate::start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] {
        result_ = HttpGetText(url_.toStdString(), 30000, 64 * 1024, &abort_);
        // A queued call to this object is dropped if the object goes first.
        HandOff([this](auto f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); },
                [this] { emit finished(); });
    });
}

void TCheckUpDate::wait() {
    abort_ = true;
    if (thread_.joinable()) thread_.join();
}

} // namespace clivora
