#include "conversion/PowerActions.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <array>
#include <optional>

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

// One call to logind's manager on the system bus, without introspecting it first. The reply is
// an error message when the bus or logind is not there.
QDBusMessage CallLogind(TPowerAction action, bool ask) {
    QDBusConnection bus = QDBusConnection::systemBus();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QString::fromLatin1(Method(action, ask)));
    if (!ask)
        call << true; // interactive: polkit may ask the user
    if (!bus.isConnected())
        return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
                                     QStringLiteral("systemd-logind is not available"));
    // A question must not hold the window for the bus's default 25 seconds.
    return bus.call(call, QDBus::Block, ask ? 3000 : -1);
}

} // namespace

bool PowerActionAvailable(TPowerAction action) { return PowerActionOffer(action).Available; }

namespace {

// logind's answer in words the user can act on.
TPowerOffer AskLogind(TPowerAction action) {
    const QDBusMessage r = CallLogind(action, true);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
        return {false, QStringLiteral("Not available: systemd-logind, which switches the computer off or to "
                                      "sleep, does not answer on this system.")};
    const QString answer = r.arguments().constFirst().toString();
    if (answer == QStringLiteral("yes") || answer == QStringLiteral("challenge"))
        return {true, {}};
    if (answer == QStringLiteral("no"))
        return {false, QStringLiteral("Not available: this user is not allowed to do it on this computer.")};
    return {false, QStringLiteral("Not available: this computer does not support it.")};
}

std::function<TPowerOffer(TPowerAction)>& OfferHook() {
    static std::function<TPowerOffer(TPowerAction)> hook;
    return hook;
}

std::array<std::optional<TPowerOffer>, 3>& OfferCache() {
    static std::array<std::optional<TPowerOffer>, 3> cache;
    return cache;
}

} // namespace

TPowerOffer PowerActionOffer(TPowerAction action) {
    if (OfferHook())
        return OfferHook()(action);
    // The answer does not change while the program runs, and each question is a blocking call.
    std::optional<TPowerOffer>& cached = OfferCache()[static_cast<size_t>(action)];
    if (!cached)
        cached = AskLogind(action);
    return *cached;
}

void SetPowerOfferHook(std::function<TPowerOffer(TPowerAction)> hook) {
    OfferHook() = std::move(hook);
    OfferCache() = {};
}

bool RunPowerAction(TPowerAction action, QString* error) {
    const QDBusMessage r = CallLogind(action, false);
    if (r.type() == QDBusMessage::ErrorMessage) {
        const QString name = r.errorName();
        const bool absent = name == QStringLiteral("org.freedesktop.DBus.Error.NoServer") ||
                            name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
                            name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
        if (error)
            *error = absent ? QStringLiteral("systemd-logind is not available") : r.errorMessage();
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
