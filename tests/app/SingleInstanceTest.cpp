// Two real processes of the program: the second start hands over and ends.
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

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

TEST_F(InstanceFixture, SecondStartActivatesTheFirstAndEnds) {
    auto first = Start();
    TSingleInstance probe(sandbox.filePath("run"));
    ASSERT_TRUE(WaitUntilListening(probe)) << first->readAllStandardError().toStdString();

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
    // Only the first instance made the program folder's files.
    EXPECT_TRUE(QFile::exists(sandbox.filePath("bin/Options.qzs")));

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
