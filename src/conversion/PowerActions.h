#pragma once
// Shutting down, hibernating and standing by through systemd-logind (D-Bus), where it answers.
#include <QString>

namespace clivora {

enum class TPowerAction { PowerOff, Hibernate, Suspend };

// True when logind says the action may be done ("yes" or "challenge").
bool PowerActionAvailable(TPowerAction action);
// Asks logind to do it; false with a reason when it refused or is not there.
bool RunPowerAction(TPowerAction action, QString* error = nullptr);

// What the end of a batch does, by the after-conversion mode (0 nothing, 1 open the output
// folder, 2 exit, 3 shut down, 4 hibernate, 5 stand by).
enum class TAfterDoneAction { None, OpenFolder, Exit, PowerOff, Hibernate, Suspend };
struct TAfterDonePlan {
    bool ShowStopped = false; // the list of tasks the user stopped one by one; nothing else follows
    bool ShowMessage = false; // "All files conversion are completed."
    TAfterDoneAction Action = TAfterDoneAction::None;
};
TAfterDonePlan PlanAfterDone(int mode, bool userStoppedAll, bool someTasksStopped);

} // namespace clivora
