/*
 * Catches any exception that escapes an event's delivery and shows its message over the active
 * window, so the program goes on running.
 */
#include "app/ClivoraApp.h"

#include "ui/Dialogs.h"

#include <exception>

namespace clivora {

bool TClivoraApp::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowUnhandledError(activeWindow(), QString::fromUtf8(e.what()));
    } catch (...) {
        ShowUnhandledError(activeWindow(), QStringLiteral("Unexpected error"));
    }
    // Reached only after an exception: the event counts as not handled.
    return false;
}

} // namespace clivora
