#pragma once
// Shutting down, hibernating and standing by through systemd-logind (D-Bus), where it answers.
#include <QString>

namespace clivora {

enum class TPowerAction { PowerOff, Hibernate, Suspend };

// True when logind says the action may be done ("yes" or "challenge").
bool PowerActionAvailable(TPowerAction action);
// Asks logind to do it; false with a reason when it refused or is not there.
bool RunPowerAction(TPowerAction action, QString* error = nullptr);

} // namespace clivora
