#pragma once
// Shutting down, hibernating and standing by through systemd-logind (D-Bus), where it answers.
#include <QString>
#include <functional>

namespace clivora {

enum class TPowerAction { PowerOff, Hibernate, Suspend };

// True when logind says the action may be done ("yes" or "challenge").
bool PowerActionAvailable(TPowerAction action);

// Whether an action is offered, and why not in words for a hint. Every place that offers the
// actions (the Actions menu, Options, the progress window) asks this one test; logind is asked
// once per action and run. UI thread.
struct TPowerOffer {
    bool Available = false;
    QString Why; // empty when available
};
TPowerOffer PowerActionOffer(TPowerAction action);
// Tests decide the answer instead of the system bus; an empty hook asks logind again.
void SetPowerOfferHook(std::function<TPowerOffer(TPowerAction)> hook);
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
