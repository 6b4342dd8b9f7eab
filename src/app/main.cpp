// Program entry: one running window per user; a second start brings it to the front, hands it
// the files it was given, and ends.
#include "app/ClivoraApp.h"
#include "app/MainFrm.h"
#include "app/SingleInstance.h"
#include "engine/Logger.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <csignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>

using namespace clivora;

int main(int argc, char* argv[]) {
    // A file-size limit makes writes fail like a full disk instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    TClivoraApp app(argc, argv);
    // FFmpeg's own messages go to the engine log from the start, never to the terminal.
    engine::TFFLogger::Instance().Install();
    QApplication::setApplicationName(QStringLiteral("Clivora"));
    QApplication::setOrganizationName(QStringLiteral("Clivora"));
    QApplication::setApplicationVersion(QStringLiteral(CLIVORA_VERSION));

    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    TSingleInstance instance(runtime);
    // "/ReLoad" (an updater restarting us): wait until the previous window is gone.
    const QStringList args = QCoreApplication::arguments().mid(1);
    const bool reload = !args.isEmpty() && args.first().compare(QStringLiteral("/ReLoad"), Qt::CaseInsensitive) == 0;
    if (reload)
        instance.WaitForPreviousToExit();
    // Files to open ("Open with" from a file manager): absolute, as the running window has its
    // own working folder.
    QStringList files;
    for (const QString& a : reload ? args.mid(1) : args) {
        const QUrl url(a);
        files << QFileInfo(url.isLocalFile() ? url.toLocalFile() : a).absoluteFilePath();
    }
    if (!instance.BecomePrimary()) {
        instance.SendActivate(files);
        return 0;
    }

    Q_INIT_RESOURCE(resources); // the style sheet lives in a static library
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFile qss(QStringLiteral(":/clivora/clivora.qss"));
    if (qss.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(qss.readAll()));

    TStartupEnv env;
    env.ProgramFolder = QApplication::applicationDirPath();
    env.UserDataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    env.DocumentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    env.SystemTemp = QDir::tempPath();
    env.HomeFolder = QDir::homePath();

    TfrmMain window(env);
    if (!window.StartupError().isEmpty()) {
        MsgBox(nullptr, QMessageBox::Critical, QString::fromLatin1(kAppTitle),
               window.StartupError() + QStringLiteral("\n\nReinstall Clivora to restore it."));
        return 1;
    }
    QObject::connect(&instance, &TSingleInstance::ActivateRequested, &window, [&window](const QStringList& more) {
        qInfo("Activation requested by a second start");
        window.ActivateFromSecondInstance();
        window.OpenFiles(more);
    });
    window.show();
    if (!files.isEmpty())
        QTimer::singleShot(0, &window, [&window, files] { window.OpenFiles(files); });
    return app.exec();
}
