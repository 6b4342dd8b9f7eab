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

TAfterDonePlan PlanAfterDone(int mode, bool userStoppedAll, bool someTasksStopped) {
    TAfterDonePlan plan;
    if (someTasksStopped) {
        plan.ShowStopped = true;
        return plan;
    }
    plan.ShowMessage = mode == 1 && !userStoppedAll;
    if (mode == 1) {
        plan.Action = TAfterDoneAction::OpenFolder; // also after Stop All: the finished files are there
        return plan;
    }
    // Leaving, or switching the computer off, never follows a batch the user stopped.
    if (userStoppedAll)
        return plan;
    switch (mode) {
    case 2: plan.Action = TAfterDoneAction::Exit; break;
    case 3: plan.Action = TAfterDoneAction::PowerOff; break;
    case 4: plan.Action = TAfterDoneAction::Hibernate; break;
    case 5: plan.Action = TAfterDoneAction::Suspend; break;
    default: break;
    }
    return plan;
}

} // namespace clivora
