#pragma once
// The application object. Errors that escape an event handler end here: the user sees the
// message followed by "(001)" and the program goes on instead of ending.
#include <QApplication>

namespace clivora {

class TClivoraApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace clivora
