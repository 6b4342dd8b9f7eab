#pragma once
// The whole batch's progress on the desktop's launcher (docks and task managers that follow the
// launcher-entry signal), sent over the session bus when there is one.
#include <QString>

namespace clivora {

class TTaskList;

// Sum of the rounded progress of the checked tasks already taken, over 100 per checked task.
double BatchProgressFraction(const TTaskList& list);

class TLauncherProgress {
public:
    explicit TLauncherProgress(QString desktopId = QStringLiteral("clivora.desktop"));
    void Show(double fraction); // 0..1; a value already shown is not sent again
    void Clear();

private:
    void Send(double fraction, bool visible);
    QString appUri_;
    double shown_ = -1; // the value last sent; -1 when the bar is hidden
};

} // namespace clivora
