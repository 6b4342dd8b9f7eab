#include "app/ClivoraApp.h"

#include "ui/Dialogs.h"

#include <exception>

namespace clivora {

bool TClivoraApp::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        MsgBox(activeWindow(), QMessageBox::Critical, QString::fromLatin1(kAppTitle),
               QString::fromUtf8(e.what()) + QStringLiteral(" (001)"));
    } catch (...) {
        MsgBox(activeWindow(), QMessageBox::Critical, QString::fromLatin1(kAppTitle),
               QStringLiteral("Unexpected error (001)"));
    }
    return false;
}

} // namespace clivora
