#include "conversion/PowerActions.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace clivora {
namespace {

const char* Method(TPowerAction a, bool ask) {
    switch (a) {
    case TPowerAction::PowerOff:
        return ask ? "CanPowerOff" : "PowerOff";
    case TPowerAction::Hibernate:
        return ask ? "CanHibernate" : "Hibernate";
    case TPowerAction::Suspend:
        return ask ? "CanSuspend" : "Suspend";
    }
    return "";
}

QDBusInterface* Logind() {
    if (!QDBusConnection::systemBus().isConnected())
        return nullptr;
    auto* i = new QDBusInterface(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                 QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
    if (!i->isValid()) {
        delete i;
        return nullptr;
    }
    return i;
}

} // namespace

bool PowerActionAvailable(TPowerAction action) {
    std::unique_ptr<QDBusInterface> i(Logind());
    if (!i)
        return false;
    const QDBusReply<QString> r = i->call(QString::fromLatin1(Method(action, true)));
    return r.isValid() && (r.value() == QStringLiteral("yes") || r.value() == QStringLiteral("challenge"));
}

bool RunPowerAction(TPowerAction action, QString* error) {
    std::unique_ptr<QDBusInterface> i(Logind());
    if (!i) {
        if (error)
            *error = QStringLiteral("systemd-logind is not available");
        return false;
    }
    const QDBusMessage r = i->call(QString::fromLatin1(Method(action, false)), true);
    if (r.type() == QDBusMessage::ErrorMessage) {
        if (error)
            *error = r.errorMessage();
        return false;
    }
    return true;
}

} // namespace clivora
