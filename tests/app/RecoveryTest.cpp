// Crash recovery in the main window: a batch killed mid-conversion comes back at the next start
// when the user says Yes; No discards it; a normal exit leaves nothing to offer; a list that
// cannot be read is set aside without a question.
#include "app/MainFrm.h"
#include "app/MessageCapture.h"
#include "app/SandboxEnv.h"
#include "conversion/Scheduler.h"
#include "engine/OutputMuxer.h"
#include "i18n/Language.h"
#include "tasks/TaskListStore.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/PictureComboBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

// The saved list's root nodes, as the next start would read them (empty while there is none).
QJsonArray SavedNodes(const QString& listFile) {
    return QJsonDocument::fromJson(clivora::test::ReadAll(listFile)).object().value("Nodes").toArray();
}

QStringList PartFiles(const QString& folder) {
    return QDir(folder).entryList({"*" + QString(engine::TOutputMuxer::kPartSuffix)}, QDir::Files | QDir::Hidden);
}

struct RecoveryFixture : ::testing::Test, MessageCapture {
    static QTemporaryDir* media;
    static QString shortClip, longClip;
    QTemporaryDir sandbox;
    TStartupEnv env;
    QString listFile, markerFile;

    RecoveryFixture() : MessageCapture(false, QMessageBox::Yes) {}

    static void SetUpTestSuite() {
        media = new QTemporaryDir;
        shortClip = media->filePath("first.mp4");
        longClip = media->filePath("long.mp4");
        ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=320x240:duration=1", "-f", "lavfi", "-i",
                                     "sine=duration=1", "-c:v", "libx264", "-c:a", "aac", shortClip}));
        ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=320x240:duration=40", "-f", "lavfi", "-i",
                                     "sine=duration=40", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                     longClip}));
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override {
        ResetLanguage();
        env = SandboxEnv(sandbox);
        listFile = QDir(env.UserDataFolder).filePath(TTaskListStore::kListName);
        markerFile = QDir(env.UserDataFolder).filePath(TTaskListStore::kMarkerName);
    }
    bool Asked() const {
        for (const QString& m : messages)
            if (m.startsWith("Clivora did not close normally last time."))
                return true;
        return false;
    }
    // Runs the window's batch to its end; what follows a batch is skipped unless asked for.
    static void RunWindowBatch(TfrmMain& w, bool afterDone = false) {
        w.SetAfterDoneDelay(10);
        if (!afterDone)
            w.SetAfterDoneRunner([](TAfterDoneAction) {});
        w.Scheduler()->Timing = {10, 20, 20, 10, 20, 100};
        QEventLoop loop;
        QObject::connect(w.Scheduler(), &TScheduler::BatchEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(180000, &loop, &QEventLoop::quit);
        w.StartClick();
        loop.exec();
    }
};
QTemporaryDir* RecoveryFixture::media = nullptr;
QString RecoveryFixture::shortClip, RecoveryFixture::longClip;

} // namespace

// The real thing: a window process converting two files one at a time is killed with SIGKILL
// while it writes the second; the next start brings the list back.
TEST_F(RecoveryFixture, KilledBatchComesBackOnTheNextStart) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(RECOVERY_CHILD), {sandbox.path(), shortClip, longClip});
    ASSERT_TRUE(child.waitForStarted());
    const QString pid = QString::number(child.processId());
    // Killed once the first task is saved as finished and the second one's part file exists.
    QString outFolder;
    const bool cutOff = QTest::qWaitFor(
        [&] {
            const QJsonArray nodes = SavedNodes(listFile);
            if (child.state() != QProcess::Running || nodes.size() != 2 || nodes[0]["Progress"].toDouble() < 100)
                return false;
            const QFileInfo output(nodes[1]["OutputFileName"].toString());
            outFolder = output.path();
            const QStringList parts = PartFiles(outFolder);
            return parts.size() == 1 && parts[0].startsWith("." + output.fileName() + "." + pid);
        },
        180000);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_TRUE(cutOff) << "the child exited (" << child.exitCode() << ") or never reached its second task";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(clivora::test::ReadAll(markerFile).trimmed(), pid.toUtf8()); // what a killed run leaves
    ASSERT_EQ(PartFiles(outFolder).size(), 1u);

    TfrmMain w(env);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Asked(); }, 10000));
    const auto& roots = w.Model()->Roots();
    ASSERT_EQ(roots.size(), 2u);
    const TMyRec& done = roots[0]->Rec;
    const TMyRec& cut = roots[1]->Rec;
    EXPECT_EQ(QFileInfo(done.InputFileName).fileName(), "first.mp4");
    EXPECT_EQ(done.Progress, 100);
    EXPECT_TRUE(QFile::exists(done.OutputFileName));
    EXPECT_EQ(QFileInfo(cut.InputFileName).fileName(), "long.mp4");
    EXPECT_EQ(cut.Progress, kProgressReady);
    EXPECT_TRUE(cut.Checked());
    EXPECT_EQ(cut.elespTime, "00:00 / 00:00");
    ASSERT_TRUE(cut.OutFileSet);
    EXPECT_FALSE(cut.OutFileSet->ProfileStr.isEmpty());
    EXPECT_FALSE(QFile::exists(cut.OutputFileName));
    EXPECT_TRUE(PartFiles(outFolder).isEmpty());
    EXPECT_TRUE(w.btnStart->isEnabled());
    // This session took over: its own marker, and the list saved again as it now is.
    EXPECT_EQ(clivora::test::ReadAll(markerFile).trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return SavedNodes(listFile).size() == 2; }, 10000));

    // The list converts again; asked about replacing the finished output, the answer is Yes.
    RunWindowBatch(w);
    for (const auto& r : roots) {
        EXPECT_EQ(r->Rec.Progress, 100) << r->Rec.OutputFileName.toStdString();
        EXPECT_TRUE(QFile::exists(r->Rec.OutputFileName));
    }
    EXPECT_TRUE(PartFiles(outFolder).isEmpty());
    w.close();
    EXPECT_FALSE(QFile::exists(markerFile));
    EXPECT_FALSE(QFile::exists(listFile));
}

TEST_F(RecoveryFixture, NoDiscardsTheListAndANormalExitLeavesNothing) {
    QByteArray savedList, savedMarker;
    {
        TfrmMain w(env);
        QCoreApplication::processEvents();
        EXPECT_FALSE(Asked());
        EXPECT_EQ(clivora::test::ReadAll(markerFile).trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
        ASSERT_TRUE(w.AddPaths({shortClip}, false).isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return SavedNodes(listFile).size() == 1; }, 10000));
        // A profile chosen for the selected task is saved with it.
        TTaskNode* node = w.Model()->Roots()[0].get();
        w.Tree()->selectionModel()->select(w.Model()->IndexFromNode(node),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const int other = w.cbxProfile2->currentIndex() == 0 ? 1 : 0;
        w.SelectProfile(other, true);
        const QString profile = node->Rec.OutFileSet->ProfileStr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QJsonArray nodes = SavedNodes(listFile);
                return nodes.size() == 1 && nodes[0]["OutFileSet"]["ProfileStr"].toString() == profile;
            },
            10000));
        // What a killed run would leave behind, kept for later.
        savedList = clivora::test::ReadAll(listFile);
        savedMarker = clivora::test::ReadAll(markerFile);
        EXPECT_TRUE(w.close());
        EXPECT_FALSE(QFile::exists(markerFile));
        EXPECT_FALSE(QFile::exists(listFile));
    }
    {
        // After a normal exit nothing is offered.
        TfrmMain w(env);
        QCoreApplication::processEvents();
        EXPECT_FALSE(Asked());
        EXPECT_TRUE(w.Model()->Roots().empty());
    }
    EXPECT_FALSE(QFile::exists(markerFile)); // the window went without a close, in order all the same

    auto leave = [&](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    leave(listFile, savedList);
    leave(markerFile, savedMarker);
    {
        // No: the list is not restored and is gone for good.
        answer = QMessageBox::No;
        TfrmMain w(env);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Asked(); }, 10000));
        EXPECT_TRUE(w.Model()->Roots().empty());
        EXPECT_FALSE(QFile::exists(listFile));
        EXPECT_EQ(clivora::test::ReadAll(markerFile).trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
    }
    {
        messages.clear();
        TfrmMain w(env);
        QCoreApplication::processEvents();
        EXPECT_FALSE(Asked());
    }

    // A list that cannot be read is set aside and nothing is asked.
    leave(listFile, savedList.left(savedList.size() / 2));
    leave(markerFile, savedMarker);
    {
        TfrmMain w(env);
        QCoreApplication::processEvents();
        EXPECT_FALSE(Asked());
        EXPECT_TRUE(w.Model()->Roots().empty());
        const QStringList aside = QDir(env.UserDataFolder).entryList({"TaskList.json.unread-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(clivora::test::ReadAll(QDir(env.UserDataFolder).filePath(aside[0])), savedList.left(savedList.size() / 2));
    }
}

// An unanswered question keeps the earlier list for the next start: recovery is never forced.
TEST_F(RecoveryFixture, AnUnansweredOfferIsMadeAgain) {
    QDir().mkpath(env.UserDataFolder);
    {
        TTaskListStore store(env.UserDataFolder);
        TMainState state;
        TTaskTree tree(state);
        TMyRec t;
        t.ImageIndex = nkFile;
        t.Caption = "earlier";
        tree.AddNode(t, nullptr);
        store.Save(TTaskListStore::Snapshot(tree, state));
        store.WaitForWrites();
        ASSERT_TRUE(store.WriteMarker(1));
    }
    const QByteArray earlier = clivora::test::ReadAll(listFile);
    {
        TfrmMain w(env); // goes before its question is shown
    }
    EXPECT_FALSE(Asked());
    EXPECT_EQ(clivora::test::ReadAll(listFile), earlier);
    EXPECT_TRUE(QFile::exists(markerFile));
    TfrmMain w(env);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Asked(); }, 10000));
    ASSERT_EQ(w.Model()->Roots().size(), 1u);
    EXPECT_EQ(w.Model()->Roots()[0]->Rec.Caption, "earlier");
}

// Before Start: outputs estimated larger than the output folder's free space are said, and No
// starts nothing. After the batch, "Exit" closes the window as a normal exit does.
TEST_F(RecoveryFixture, TheDiskCheckAsksBeforeStartAndExitClosesTheWindowAfterTheBatch) {
    TfrmMain w(env);
    w.show();
    ASSERT_TRUE(w.AddPaths({shortClip}, false).isEmpty());
    TMyRec& task = w.Model()->Roots()[0]->Rec;
    const double length = task.InputLength;
    task.InputLength = 1e14; // three years of video: no disk holds its estimate
    QString question = Tr(LK::Dialog_OutputDisksizeConfirm);
    question.replace(QStringLiteral("%0:s"), QStringLiteral("\n\r\n\r"));
    answer = QMessageBox::No;
    w.StartClick();
    EXPECT_EQ(messages, QStringList{question});
    EXPECT_FALSE(w.State().Converting);
    EXPECT_FALSE(QFile::exists(task.OutputFileName));

    messages.clear();
    task.InputLength = length;
    w.State().AfterConversionDoneMode = 2; // Exit
    RunWindowBatch(w, true);
    EXPECT_FALSE(messages.contains(question));
    EXPECT_EQ(task.Progress, 100);
    EXPECT_TRUE(QFile::exists(task.OutputFileName));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000));
    // Closed as the user's own exit closes it: the session's marker and list are gone.
    EXPECT_FALSE(QFile::exists(markerFile));
    EXPECT_FALSE(QFile::exists(listFile));
}

// The application's last chance: an error that escapes an event handler is shown, "(001)" after
// it, and the program goes on.
TEST(UnhandledError, AnErrorEscapingAHandlerIsShownAndTheProgramGoesOn) {
    QProcess child;
    child.start(QStringLiteral(RECOVERY_CHILD), {"--unhandled"});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              QStringList({"Clivora - Error|Disk full.(001)", "Clivora - Error|Unexpected error.(001)", "still running"}));
}
