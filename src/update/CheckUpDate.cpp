#include "update/CheckUpDate.h"

namespace clivora {

TCheckUpDate::~TCheckUpDate() {
    Abort();
    wait();
}

void TCheckUpDate::run() {
    result_ = HttpGetText(url_.toStdString(), 30000, 64 * 1024, &abort_);
}

} // namespace clivora
