// The update window and the main window's side of updates, against a loopback server: cancel
// and resume, an installer already there, a failed download, the check's messages with the
// fallback address, and the hand-over to the installer at exit.
#include "app/SandboxEnv.h"
#include "common/IniFile.h"
#include "i18n/Language.h"
#include "ui/Dialogs.h"
#include "conversion/PowerActions.h"
#include "update/InstallerLaunch.h"
#include "update/RangeServer.h"
#include "update/UpdateFrm.h"
#include "update/UpdateService.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <deque>

using namespace clivora;

// Events keep being processed while the condition is polled for up to 20 seconds. On timeout the
// message quotes the condition's source text.
#define ASSERT_SOON(cond)                                                                                    \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(cond); }, 20000)) << "never came: " #cond

namespace {

// Message boxes answered from a list (then No), web pages and installer starts recorded.
struct Desktop {
    QStringList messages;
    std::deque<QMessageBox::StandardButton> answers;
    QList<QUrl> opened;
    QList<TInstallerCommand> started;
    Desktop() {
        SetMessageBoxHook([this](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                                 QMessageBox::StandardButtons) {
            messages << text;
            // Once the queued answers run out, every further message box is answered No.
            if (answers.empty()) return QMessageBox::No;
            const auto a = answers.front();
            answers.pop_front();
            return a;
        });
        SetOpenUrlHook([this](const QUrl& u) {
            opened << u;
            return true;
        });
        SetInstallerStartHook([this](const TInstallerCommand& c) {
            started << c;
            return true;
        });
        // The main window asks logind what it may offer; the tests do not ask the system bus.
        SetPowerOfferHook([](TPowerAction) { return TPowerOffer{false, QStringLiteral("Not available")}; });
    }
    ~Desktop() {
        // Every hook is cleared, including the dialog hook some tests set themselves, so no later
        // test calls back into a destroyed Desktop.
        SetPowerOfferHook({});
        SetMessageBoxHook({});
        SetOpenUrlHook({});
        SetInstallerStartHook({});
        SetDialogHook({});
    }
};

class UpdateWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TRangeServer server;
    // Members are destroyed in reverse order, so the hooks are removed before the server and the
    // temporary directory go away.
    Desktop desktop;
    QString folder() const { return dir.filePath("update/"); }
    void Fill(TfrmUpdate& w, int parts) {
        w.ThreadCount = parts;
        w.UpdateUrl = QString::fromStdString(server.Url("/file"));
        w.UpdateSize = static_cast<qint64>(server.body.size());
        w.UpdateSha256 = QString::fromStdString(server.Sha256());
        w.UpdateFolder = folder();
        // The home page is what the window opens when the user gives up on a download or a
        // download fails.
        w.HomePage = "https://clivora.example/download";
    }
    int FileRequests() {
        int n = 0;
        for (const auto& s : server.Requests())
            n += s.target.find("/file") != std::string::npos;
        return n;
    }
};

} // namespace

TEST_F(UpdateWindow, CancelAsksTwiceKeepsThePartsAndTheNextWindowResumes) {
    const qint64 size = static_cast<qint64>(server.body.size());
    server.mode = TRangeServer::Mode::Stall;
    {
        TfrmUpdate w;
        Fill(w, 3);
        EXPECT_EQ(w.windowTitle(), "Clivora - Update");
        EXPECT_FALSE(w.btnFinish->isVisible());
        w.show();
        // The stalled server holds each part half-way, so the window is caught in the middle of
        // its download.
        ASSERT_SOON(server.StalledBytes() >= size / 2 - 3);
        EXPECT_EQ(w.Label1->text(), Tr(LK::Update_downloading));
        // No to the first question changes nothing.
        w.btnCancel->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.UpdateCanceled);
        desktop.answers = {QMessageBox::Yes, QMessageBox::Yes};
        w.btnCancel->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(w.UpdateCanceled);
        EXPECT_FALSE(w.UpdateReady);
        // The first message is the question that was answered No. The two Yes answers confirm the
        // cancel and accept the home-page offer, and that opens the page.
        ASSERT_EQ(desktop.messages.size(), 3);
        EXPECT_EQ(desktop.messages[1], Tr(LK::Update_Confirmation));
        EXPECT_EQ(desktop.messages[2], QString(Tr(LK::Update_HomePageDownload)).replace("%s", "\n\n"));
        EXPECT_EQ(desktop.opened, QList<QUrl>({QUrl("https://clivora.example/download")}));
    }
    // Releasing the server ends the stalled responses, which are still held after the window is
    // gone.
    server.Release();
    EXPECT_FALSE(QFile::exists(folder() + kInstallerName));

    server.mode = TRangeServer::Mode::Slow;
    TfrmUpdate w;
    Fill(w, 3);
    w.show();
    // The second window finds the parts left by the first and resumes them.
    ASSERT_SOON(w.ResumeDown);
    // The timer handler is called directly so the label shows the resume state at once, without
    // waiting for the timer to fire.
    w.Timer1Timer();
    EXPECT_TRUE(w.Label1->text().startsWith(Tr(LK::Update_downloading) + "  - [Resume] [ "))
        << w.Label1->text().toStdString();
    EXPECT_GE(w.spSkinGauge1->value(), size / 2 - 3); // what is on disk counts from the start
    ASSERT_SOON(w.Finished());
    EXPECT_TRUE(w.UpdateReady);
    EXPECT_EQ(w.Label1->text(), Tr(LK::Update_Finished));
    EXPECT_TRUE(w.btnFinish->isVisible());
    EXPECT_FALSE(w.btnCancel->isVisible());
    EXPECT_EQ(clivora::test::ReadAll(folder() + kInstallerName), QByteArray::fromStdString(server.body));
    w.btnFinish->click();
    EXPECT_FALSE(w.isVisible());
    // The home page opened during the earlier cancel is still the only one, so a successful finish
    // opens nothing more.
    EXPECT_EQ(desktop.opened.size(), 1); // OK after a good download opens nothing
}

TEST_F(UpdateWindow, AnInstallerAlreadyThereClosesTheWindowWithoutDownloading) {
    // The installer is written with the right bytes, so its size and hash both match the window's
    // fields.
    QDir().mkpath(folder());
    QFile f(folder() + kInstallerName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(server.body));
    f.close();
    TfrmUpdate w;
    Fill(w, 5);
    w.show();
    ASSERT_SOON(!w.isVisible());
    EXPECT_TRUE(w.UpdateReady);
    EXPECT_EQ(w.spSkinGauge1->value(), w.spSkinGauge1->maximum());
    EXPECT_EQ(FileRequests(), 0);
}

TEST_F(UpdateWindow, AFailedDownloadEndsWithTheWebPage) {
    TfrmUpdate w;
    Fill(w, 2);
    // No body has this hash, so the download must fail at the SHA-256 check.
    w.UpdateSha256 = QString(64, u'0');
    w.show();
    ASSERT_SOON(w.Finished());
    EXPECT_FALSE(w.UpdateReady);
    EXPECT_EQ(w.Label1->text(), Tr(LK::Update_Failed));
    EXPECT_TRUE(w.LastError.contains("SHA-256")) << w.LastError.toStdString();
    // The installer that failed its check is removed.
    EXPECT_FALSE(QFile::exists(folder() + kInstallerName));
    w.btnFinish->click();
    EXPECT_EQ(desktop.opened, QList<QUrl>({QUrl("https://clivora.example/download")}));
}

namespace {

class UpdatesMain : public UpdateWindow {
protected:
    TStartupEnv env;
    // Each test gets its own sandboxed start-up environment inside the temporary directory.
    void SetUp() override { env = SandboxEnv(dir); }
    void WriteAddresses(const QString& primary, const QString& fallback) {
        TIniFile ini;
        ini.Write("Options", "UpdateServer", primary);
        ini.Write("Options", "UpdateServerFallback", fallback);
        // The addresses go into the options file in the program folder, where the main window
        // reads them at start-up.
        ASSERT_TRUE(ini.Save(env.ProgramFolder + "/Options.qzs"));
    }
    // Checks are told apart from downloads by "index.php" in their target.
    std::vector<TRangeServer::Seen> Checks() {
        std::vector<TRangeServer::Seen> v;
        for (const auto& s : server.Requests())
            if (s.target.find("index.php") != std::string::npos) v.push_back(s);
        return v;
    }
};

} // namespace

TEST_F(UpdatesMain, WithoutAnAddressNothingIsContacted) {
    TfrmMain w(env);
    // Without an update address the timer is never armed, and a manual check only shows a message.
    EXPECT_FALSE(w.TimerUpdate->isActive());
    EXPECT_TRUE(w.menuCheckforupdates->isEnabled());
    w.menuCheckforupdates->trigger();
    EXPECT_FALSE(w.Updates()->Checking());
    EXPECT_EQ(desktop.messages, QStringList({Tr(LK::Update_NoServer)}));
}

TEST_F(UpdatesMain, PrimaryDownThenTheFallbackSilently) {
    // Nothing listens on port 1, so the primary address always fails and only the fallback reaches
    // the loopback server.
    WriteAddresses("http://127.0.0.1:1", QString::fromStdString(server.Url("/")));
    const QString left = env.ProgramFolder + "/update/" + kInstallerName;
    QDir().mkpath(env.ProgramFolder + "/update");
    // An empty installer is left over from an earlier session, and the check must remove it
    // together with its folder.
    QFile(left).open(QIODevice::WriteOnly);
    TfrmMain w(env);
    EXPECT_TRUE(w.TimerUpdate->isActive()); // armed after start-up
    // The start-up timer is stopped and the check timer set to zero, so the test triggers the
    // check itself and the check does not wait.
    w.TimerUpdate->stop();
    w.TimerCheckUpdat1->setInterval(0);
    w.menuCheckforupdatesClick();
    // The menu item is disabled while a check runs and enabled again when it ends.
    EXPECT_FALSE(w.menuCheckforupdates->isEnabled());
    ASSERT_SOON(w.menuCheckforupdates->isEnabled());
    // The manual check's error once; the retry on the fallback finds the latest version silently.
    EXPECT_EQ(desktop.messages, QStringList({QString(Tr(LK::Dialog_NetworkErr)).replace("%s", "\n\n")}));
    EXPECT_TRUE(w.Updates()->FallbackUsed);
    EXPECT_EQ(w.Updates()->Tag, 0);
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_FALSE(QDir(env.ProgramFolder + "/update").exists());
    const auto checks = Checks();
    // Only the retry on the fallback reaches the server, so exactly one check is recorded.
    ASSERT_EQ(checks.size(), 1u);
    const QUrlQuery q(QUrl(QString::fromStdString(checks[0].target)).query());
    EXPECT_EQ(q.queryItemValue("ver"), "20150119");
    EXPECT_EQ(q.queryItemValue("tid"), "0"); // the first start of the day
    EXPECT_EQ(q.queryItemValue("m"), w.Updates()->Ids.m);

    // A manual check now asks the fallback at once and says the version is the latest.
    desktop.messages.clear();
    w.menuCheckforupdatesClick();
    ASSERT_SOON(w.menuCheckforupdates->isEnabled() && !desktop.messages.isEmpty());
    EXPECT_EQ(desktop.messages, QStringList({Tr(LK::Dialog_LasterVer)}));
    // The second manual check adds one request to the server.
    EXPECT_EQ(Checks().size(), 2u);
}

TEST_F(UpdatesMain, ANewVersionIsDownloadedAndItsInstallerStartsAtExit) {
    // The fallback is left empty, so every check goes to the loopback server.
    WriteAddresses(QString::fromStdString(server.Url("")), "");
    // The check's answer carries the download's address, size and hash, built from the server's
    // own body so that the download can pass its checks.
    server.SetCheckAnswer("ok20150120&tc=3&u=" + server.Url("/file") +
                          "&s=" + std::to_string(server.body.size()) + "&h=" + server.Sha256());
    TfrmMain w(env);
    w.TimerUpdate->stop();
    w.TimerCheckUpdat1->setInterval(0);
    desktop.answers = {QMessageBox::Yes};
    bool sawWindow = false;
    // The dialog hook plays the part of the modal run: it shows the update window, waits until it
    // has finished, presses Finish and returns the window's result.
    SetDialogHook([&](QDialog& d) {
        auto* u = qobject_cast<TfrmUpdate*>(&d);
        sawWindow = u != nullptr;
        if (!u) return 0;
        u->show();
        if (!QTest::qWaitFor([&] { return u->Finished(); }, 20000)) return 0;
        u->btnFinish->click();
        return u->result();
    });
    w.menuCheckforupdatesClick();
    // The installer starts only at exit, so its recorded start is what the test waits for.
    ASSERT_SOON(!desktop.started.isEmpty());
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(desktop.messages, QStringList({QString(Tr(LK::Dialog_NewVer)).replace("%s", "Clivora")}));
    const QString installer = w.Paths().DataFolder + "update/" + kInstallerName;
    EXPECT_EQ(clivora::test::ReadAll(installer), QByteArray::fromStdString(server.body));
    const TInstallerCommand& c = desktop.started.first();
    // The installer is unpacked with tar into the program folder.
    EXPECT_TRUE(c.Program.endsWith("/tar")) << c.Program.toStdString();
    EXPECT_EQ(c.Arguments.mid(0, 5),
              QStringList({"--extract", "--file", installer, "--directory", w.Paths().ProgramFolder}));
}

TEST_F(UpdatesMain, AnInstallerChangedAfterItsCheckIsDeletedNotStarted) {
    // The service is built on its own, with no main window, so that only the hand-over is tested.
    TUpdateService u(dir.filePath("Options.qzs"), dir.path() + "/", folder());
    QDir().mkpath(folder());
    QFile f(u.InstallerPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One byte is replaced, which keeps the recorded size but changes the hash.
    f.write(QByteArray::fromStdString(server.body).replace(10, 1, "?"));
    f.close();
    u.UpdateReady = true;
    u.InstallerSize = static_cast<qint64>(server.body.size());
    u.InstallerSha256 = QString::fromStdString(server.Sha256());
    // The hand-over checks the file against its size and hash again, refuses it and deletes it
    // without starting anything.
    EXPECT_FALSE(u.HandOver());
    EXPECT_TRUE(desktop.started.isEmpty());
    EXPECT_FALSE(QFile::exists(u.InstallerPath()));
}
