// Two real processes of the program: the second start hands over and ends.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QDateTime>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <thread>

using namespace clivora;

namespace {

struct InstanceFixture : ::testing::Test {
    QTemporaryDir sandbox;
    QString program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    void SetUp() override {
        // A private copy of the program folder, so the test never touches build/bin's files.
        const QString bin = sandbox.filePath("bin");
        QDir().mkpath(bin + "/Languages");
        program = bin + "/clivora";
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLIVORA_BIN_DIR "/clivora"), program));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLIVORA_BIN_DIR "/QZVCP.qzv"), bin + "/QZVCP.qzv"));
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        QDir().mkpath(sandbox.filePath("run"));
        QFile::setPermissions(sandbox.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", sandbox.filePath("run"));
        env.insert("HOME", sandbox.filePath("home"));
        env.insert("XDG_CONFIG_HOME", sandbox.filePath("home/.config"));
        env.insert("XDG_DATA_HOME", sandbox.filePath("home/.local/share"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }

    std::unique_ptr<QProcess> Start(const QStringList& args = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    bool WaitUntilListening(const TSingleInstance& probe, int ms = 15000) {
        for (int waited = 0; waited < ms; waited += 100) {
            if (probe.IsRunning())
                return true;
            QThread::msleep(100);
        }
        return false;
    }
};

} // namespace

TEST(SingleInstance, OnlyOneHolderPerFolder) {
    QTemporaryDir dir;
    TSingleInstance first(dir.path());
    TSingleInstance second(dir.path());
    EXPECT_TRUE(first.BecomePrimary());
    EXPECT_FALSE(second.BecomePrimary());
}

// The files of a second start reach the running instance exactly, whatever their names hold;
// a request that is not an activation is ignored.
TEST(SingleInstance, FilesTravelWithTheActivation) {
    QTemporaryDir dir;
    TSingleInstance primary(dir.path());
    ASSERT_TRUE(primary.BecomePrimary());
    QList<QStringList> received;
    QObject::connect(&primary, &TSingleInstance::ActivateRequested,
                     [&](const QStringList& files) { received << files; });
    const QStringList odd = {QStringLiteral("/tmp/a b/film 100%.mp4"), QStringLiteral("/tmp/two\nlines.mkv"),
                             QStringLiteral("/tmp/vidéo ビデオ #1?.avi")};
    const QList<QStringList> sent = {odd, {}};
    for (const QStringList& files : sent) {
        bool ok = false;
        std::thread second([&] { ok = TSingleInstance(dir.path()).SendActivate(files); });
        const int before = received.size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() > before; }, 5000));
        second.join();
        EXPECT_TRUE(ok);
        ASSERT_EQ(received.size(), before + 1);
        EXPECT_EQ(received.last(), files);
    }
    // Anything else on the socket does nothing.
    std::thread stranger([&] {
        QLocalSocket sock;
        sock.connectToServer(primary.ServerName());
        if (sock.waitForConnected(2000)) {
            sock.write("open file:///etc/passwd\n");
            sock.waitForBytesWritten(1000);
            sock.disconnectFromServer();
        }
    });
    // Waits for the server to have read and dropped it (a third request behind it is answered).
    stranger.join();
    std::thread third([&] { TSingleInstance(dir.path()).SendActivate({QStringLiteral("/tmp/last.mp4")}); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() > 2; }, 5000));
    third.join();
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received.last(), QStringList{QStringLiteral("/tmp/last.mp4")});
}

TEST_F(InstanceFixture, SecondStartActivatesTheFirstAndEnds) {
    auto first = Start();
    TSingleInstance probe(sandbox.filePath("run"));
    ASSERT_TRUE(WaitUntilListening(probe)) << first->readAllStandardError().toStdString();

    // What the program folder holds once the first start has made its files: name, size, time
    // of the last change.
    auto folder = [&] {
        QStringList entries;
        QDirIterator it(sandbox.filePath("bin"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            entries << f.filePath() + QStringLiteral(" %1 %2").arg(f.size()).arg(
                                          f.lastModified().toMSecsSinceEpoch());
        }
        entries.sort();
        return entries;
    };
    // The first start writes its preferences while it settles: wait until a second goes by with
    // no change.
    QStringList before;
    QDeadlineTimer settled(1000);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList now = folder();
            if (now != before) {
                before = now;
                settled.setRemainingTime(1000);
            }
            return settled.hasExpired() && QFile::exists(sandbox.filePath("bin/Options.qzs"));
        },
        15000));

    auto second = Start();
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    QByteArray log;
    for (int i = 0; i < 50 && !log.contains("Activation requested"); ++i) {
        first->waitForReadyRead(100);
        log += first->readAllStandardError();
    }
    EXPECT_TRUE(log.contains("Activation requested by a second start")) << log.toStdString();
    // Only the first instance made the program folder's files: the second wrote none, and
    // changed none.
    EXPECT_TRUE(QFile::exists(sandbox.filePath("bin/Options.qzs")));
    EXPECT_EQ(folder(), before);

    first->terminate();
    ASSERT_TRUE(first->waitForFinished(10000));
}

// "Open with": the files a start is given are added to the list, the first start's (a path
// relative to where it was started) and a second start's alike.
TEST_F(InstanceFixture, FilesGivenAtStartAreAdded) {
    const QString clip = sandbox.filePath("media/first clip.mp4"), song = sandbox.filePath("media/second.mp3");
    QDir().mkpath(sandbox.filePath("media"));
    ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=160x120:duration=1", clip}));
    ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "sine=duration=1", song}));
    auto first = std::make_unique<QProcess>();
    first->setProcessEnvironment(env);
    first->setWorkingDirectory(sandbox.filePath("media"));
    first->start(program, {"first clip.mp4"});
    ASSERT_TRUE(first->waitForStarted(5000));
    TSingleInstance probe(sandbox.filePath("run"));
    ASSERT_TRUE(WaitUntilListening(probe)) << first->readAllStandardError().toStdString();
    auto second = Start({song});
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitCode(), 0);
    // The list as the window saves it after every addition.
    auto saved = [&] {
        QDirIterator it(sandbox.filePath("home"), QStringList{"TaskList.json"}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        if (!it.hasNext())
            return QByteArray();
        return clivora::test::ReadAll(it.next());
    };
    QByteArray list;
    for (int i = 0; i < 150 && !(list.contains("first clip.mp4") && list.contains("second.mp3")); ++i) {
        QThread::msleep(100);
        list = saved();
    }
    EXPECT_TRUE(list.contains(clip.toUtf8())) << list.toStdString() << first->readAllStandardError().toStdString();
    EXPECT_TRUE(list.contains(song.toUtf8())) << list.toStdString();
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(10000));
}

TEST_F(InstanceFixture, ReloadWaitsForThePreviousWindowToGo) {
    auto first = Start();
    TSingleInstance probe(sandbox.filePath("run"));
    ASSERT_TRUE(WaitUntilListening(probe));

    auto reloaded = Start({"/ReLoad"});
    // While the first runs, the restarted one waits instead of handing over and ending.
    EXPECT_FALSE(reloaded->waitForFinished(1500));
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(10000));
    // Once the old window is gone, the new one takes over.
    EXPECT_TRUE(WaitUntilListening(probe)) << reloaded->readAllStandardError().toStdString();
    EXPECT_EQ(reloaded->state(), QProcess::Running);
    reloaded->terminate();
    reloaded->waitForFinished(10000);
}
