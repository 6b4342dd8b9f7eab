/*
 * Computes the batch's progress fraction from the task list and sends it to the desktop launcher
 * as a launcher-entry Update signal on the session bus. Show sends a value only when it differs
 * from the last one sent. Clear hides the bar and resets that remembered value, so the next Show
 * is always sent.
 */
#include "conversion/LauncherProgress.h"

#include "tasks/TaskList.h"
#include "tasks/TaskNode.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <cmath>

namespace clivora {

double BatchProgressFraction(const TTaskList& list) {
    int checked = 0;
    double sum = 0;
    list.ForEachNode([&](TTaskNode* n) {
        if (!n->Rec.Checked())
            return;
        ++checked;
        // Only converted tasks add progress, each rounded first: with two checked tasks and one of
        // them at 49.6, the result is 50 / 200 = 0.25.
        if (n->Rec.Converted && n->Rec.Progress > 0)
            sum += std::round(n->Rec.Progress);
    });
    // No checked task gives 0 rather than a division by zero.
    return checked == 0 ? 0 : std::clamp(sum / (checked * 100.0), 0.0, 1.0);
}

TLauncherProgress::TLauncherProgress(QString desktopId) : appUri_(QStringLiteral("application://") + desktopId) {}

// Progress events come every second per running task; the value only moves when a rounded
// percentage does.
void TLauncherProgress::Show(double fraction) {
    if (fraction == shown_)
        return;
    shown_ = fraction;
    Send(fraction, true);
}

void TLauncherProgress::Clear() {
    shown_ = -1;
    Send(0, false);
}

void TLauncherProgress::Send(double fraction, bool visible) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return; // no desktop session: nothing shows the value anyway
    QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/clivora"),
                                                QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                QStringLiteral("Update"));
    QVariantMap props;
    props.insert(QStringLiteral("progress"), fraction);
    props.insert(QStringLiteral("progress-visible"), visible);
    // The signal's arguments are the application URI, then the property map.
    m << appUri_ << props;
    bus.send(m);
}

} // namespace clivora
