// A main window in its own process, for the recovery test to kill: it starts in the sandbox
// folders under argv[1] (prog, data, docs, tmp, home), adds the files named after it, converts
// them one at a time and runs until it is killed. Every question is answered Yes.
//
// With --unhandled it is the application object alone: two event handlers throw (an exception
// and something that is none), each message box is printed as "caption|text", and the program
// says "still running" and ends with 0 if it went on after both.
#include "app/ClivoraApp.h"
#include "app/MainFrm.h"
#include "conversion/Scheduler.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <stdexcept>

using namespace clivora;

namespace {

int ThrowInHandlers(int argc, char* argv[]) {
    TClivoraApp app(argc, argv);
    SetMessageBoxHook([](QWidget*, QMessageBox::Icon, const QString& caption, const QString& text,
                         QMessageBox::StandardButtons) {
        std::printf("%s|%s\n", qPrintable(caption), qPrintable(text));
        std::fflush(stdout);
        return QMessageBox::Ok;
    });
    QTimer::singleShot(0, &app, [] { throw std::runtime_error("Disk full"); });
    QTimer::singleShot(10, &app, [] { throw 42; });
    QTimer::singleShot(50, &app, [] {
        std::puts("still running");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && std::strcmp(argv[1], "--unhandled") == 0)
        return ThrowInHandlers(argc, argv);
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    SetMessageBoxHook([](QWidget*, QMessageBox::Icon, const QString&, const QString&, QMessageBox::StandardButtons) {
        return QMessageBox::Yes;
    });
    SetDialogHook([](QDialog&) { return int(QDialog::Accepted); });
    const QDir sandbox(QString::fromLocal8Bit(argv[1]));
    TStartupEnv env;
    env.ProgramFolder = sandbox.filePath("prog");
    env.UserDataFolder = sandbox.filePath("data");
    env.DocumentsFolder = sandbox.filePath("docs");
    env.SystemTemp = sandbox.filePath("tmp");
    env.HomeFolder = sandbox.filePath("home");
    TfrmMain w(env);
    if (!w.StartupError().isEmpty())
        return 3;
    w.State().ThreadCount = 1;
    QStringList sources;
    for (int i = 2; i < argc; ++i)
        sources << QString::fromLocal8Bit(argv[i]);
    if (!w.AddPaths(sources, false).isEmpty())
        return 4;
    w.Scheduler()->Timing = {10, 20, 20, 10, 20, 100};
    QTimer::singleShot(0, &w, &TfrmMain::StartClick);
    return app.exec();
}
