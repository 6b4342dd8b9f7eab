// The batch without a window: tasks added as the program adds them, converted on two slots.
#include "BatchFixture.h"
#include "conversion/LauncherProgress.h"
#include "conversion/LogExport.h"
#include "conversion/PowerActions.h"
#include "conversion/ProgressText.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTest>

using namespace clivora;
using clivora::testing::BatchFixture;

TEST_F(BatchFixture, ConvertsEveryCheckedTaskOnTwoSlots) {
    TTaskNode* a = Add(Make("a.mp4", 2));
    TTaskNode* b = Add(Make("b.mp4", 3));
    TTaskNode* c = Add(Make("c.mp4", 1, "320x240"));
    // Running, as the scheduler's own events tell it: from a task's first progress to its end.
    // The engines post both in their own order, so two tasks seen at once did run at once.
    QSet<TTaskNode*> running;
    int maxRunning = 0;
    QObject::connect(scheduler.get(), &TScheduler::TaskProgress, [&](TTaskNode* n) {
        running.insert(n);
        maxRunning = std::max(maxRunning, int(running.size()));
    });
    QObject::connect(scheduler.get(), &TScheduler::TaskEnded, [&](const QString& path) {
        for (TTaskNode* n : {a, b, c})
            if (n->Rec.OutputFileName == path)
                running.remove(n);
    });
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(maxRunning, 2); // both slots at work, and never a third task beside them
    EXPECT_FALSE(state.Converting);
    EXPECT_TRUE(scheduler->Failures.isEmpty());
    const double lengths[] = {2, 3, 1};
    int i = 0;
    for (TTaskNode* n : {a, b, c}) {
        EXPECT_EQ(n->Rec.Progress, 100);
        EXPECT_EQ(n->Rec.TaskIndex, -1);
        EXPECT_TRUE(n->Rec.Checked());
        EXPECT_TRUE(n->Rec.elespTime.endsWith(" / 00:00"));
        engine::TFFDecoder d;
        ASSERT_TRUE(d.LoadFile(n->Rec.OutputFileName.toStdString())) << n->Rec.OutputFileName.toStdString();
        EXPECT_EQ(d.FirstVideoStreamInfo().CodecName, "h264");
        EXPECT_EQ(d.FirstVideoStreamInfo().Width, 320);
        EXPECT_EQ(d.FirstVideoStreamInfo().Height, 240);
        EXPECT_EQ(d.FirstAudioStreamInfo().CodecName, "aac");
        EXPECT_NEAR(d.FileStreamInfo().Duration / 1e6, lengths[i++], 0.1);
    }
}

TEST_F(BatchFixture, AFailingTaskIsListedWhileTheOthersFinish) {
    TTaskNode* a = Add(Make("a.mp4", 1));
    const QString gone = Make("gone.mp4", 1);
    TTaskNode* g = Add(gone);
    TTaskNode* c = Add(Make("c.mp4", 1));
    QFile::remove(gone); // deleted after it was added
    state.ThreadCount = 1; // even a single slot goes on after a failure
    ASSERT_TRUE(RunBatch());
    ASSERT_EQ(scheduler->Failures.size(), 2);
    EXPECT_EQ(scheduler->Failures[0], "1. " + gone);
    EXPECT_TRUE(scheduler->Failures[1].startsWith("    File open error! ")) << scheduler->Failures[1].toStdString();
    EXPECT_EQ(a->Rec.Progress, 100);
    EXPECT_EQ(c->Rec.Progress, 100);
    EXPECT_NE(g->Rec.Progress, 100); // never reported as done
    EXPECT_FALSE(QFile::exists(g->Rec.OutputFileName));
}

// The output folder removed while a task writes into it: nothing is reported done.
TEST_F(BatchFixture, AnOutputFolderRemovedDuringTheBatchFailsItsTasks) {
    TTaskNode* a = Add(Make("a.mp4", 6));
    TTaskNode* b = Add(Make("b.mp4", 1));
    state.ThreadCount = 1;
    bool removed = false;
    QObject::connect(scheduler.get(), &TScheduler::TaskProgress, [&](TTaskNode* n) {
        if (!removed && n == a && n->Rec.Progress > 0) {
            removed = QDir(state.OutPath).removeRecursively();
        }
    });
    ASSERT_TRUE(RunBatch());
    ASSERT_TRUE(removed);
    EXPECT_NE(a->Rec.Progress, 100);
    EXPECT_NE(b->Rec.Progress, 100);
    EXPECT_EQ(scheduler->Errors.size() + scheduler->Failures.size() / 2, 2)
        << scheduler->Errors.join('\n').toStdString() << scheduler->Failures.join('\n').toStdString();
}

TEST_F(BatchFixture, StopSelectedEndsOneTaskAndTheSlotGoesOn) {
    TTaskNode* big = Add(Make("big.mp4", 30, "1280x720"));
    TTaskNode* small = Add(Make("small.mp4", 1));
    state.ThreadCount = 1;
    bool stopped = false;
    QObject::connect(scheduler.get(), &TScheduler::TaskProgress, [&](TTaskNode* n) {
        if (n == big && !stopped) {
            stopped = true;
            scheduler->StopSelected({big});
        }
    });
    ASSERT_TRUE(RunBatch());
    ASSERT_TRUE(stopped);
    EXPECT_EQ(scheduler->Stopped, QStringList({"1. big.mp4 -- Users to stop conversion."}));
    EXPECT_LT(big->Rec.Progress, 100);
    EXPECT_EQ(small->Rec.Progress, 100);
    // A stopped task leaves no file that could pass for a finished conversion.
    EXPECT_FALSE(QFileInfo::exists(big->Rec.OutputFileName));
    EXPECT_TRUE(QDir(QFileInfo(big->Rec.OutputFileName).path()).entryList({"*.clivora-part"}, QDir::Files | QDir::Hidden).isEmpty());
}

// Stop Selected in the moment between a task's preparation and its engine's start: the task is
// not converted after all, and the slot goes on with the next one.
TEST_F(BatchFixture, StopSelectedBeforeTheEngineStarts) {
    TTaskNode* a = Add(Make("a.mp4", 1));
    TTaskNode* b = Add(Make("b.mp4", 1));
    state.ThreadCount = 1;
    scheduler->Timing.EngineStartDelay = 300;
    bool stopped = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!stopped && a->Rec.TaskIndex >= 0) {
            ASSERT_FALSE(scheduler->Slots()[0].Engine->Working());
            stopped = true;
            scheduler->StopSelected({a});
        }
    });
    poll.start(5);
    ASSERT_TRUE(RunBatch());
    ASSERT_TRUE(stopped);
    EXPECT_EQ(scheduler->Stopped, QStringList({"1. a.mp4 -- Users to stop conversion."}));
    EXPECT_EQ(a->Rec.Progress, kProgressReady);
    EXPECT_FALSE(QFile::exists(a->Rec.OutputFileName));
    EXPECT_EQ(b->Rec.Progress, 100);
}

// Pause holds the engine that converts and also one that starts while the batch is paused (the
// short task's slot takes the next task then); Resume lets both finish.
TEST_F(BatchFixture, PauseHoldsEveryEngineAndResumeFinishes) {
    TTaskNode* a = Add(Make("a.mp4", 10));
    TTaskNode* s = Add(Make("s.mp4", 1, "320x240"));
    TTaskNode* c = Add(Make("c.mp4", 4));
    bool paused = false, drained = false, resumed = false, ended = false;
    QMap<TTaskNode*, int> whilePaused;
    QObject::connect(scheduler.get(), &TScheduler::TaskEnded, [&](const QString& path) {
        if (paused || path != s->Rec.OutputFileName)
            return;
        paused = true;
        scheduler->Pause();
        // Progress the engines posted before the pause is still queued; it all comes before this.
        QMetaObject::invokeMethod(scheduler.get(), [&] { drained = true; }, Qt::QueuedConnection);
    });
    QObject::connect(scheduler.get(), &TScheduler::TaskProgress, [&](TTaskNode* n) {
        if (drained && !resumed)
            ++whilePaused[n];
    });
    QObject::connect(scheduler.get(), &TScheduler::BatchEnded, [&] { ended = true; });
    scheduler->StartBatch();

    ASSERT_TRUE(QTest::qWaitFor([&] { return paused; }, 120000));
    const TSlot& first = scheduler->Slots()[0];
    ASSERT_TRUE(first.Engine && first.Engine->Working() && !first.Engine->Terminated()) << "a ended before s";
    EXPECT_TRUE(first.Engine->Paused());
    // The short task's slot starts its next engine while the batch is paused.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const TSlot& second = scheduler->Slots()[1];
        return c->Rec.TaskIndex >= 0 && second.Engine && second.Engine->Working();
    }, 120000));
    EXPECT_TRUE(scheduler->Slots()[1].Engine->Paused());
    ASSERT_TRUE(QTest::qWaitFor([&] { return drained; }, 120000));
    // Held while ffmpeg encodes a clip of the kind converted here, so the hold stretches with the
    // machine's load: an engine left running would convert meanwhile and report several times.
    Make("clock.mp4", 4, "1280x720");
    bool settled = false; // what the engines posted during the hold comes before this
    QMetaObject::invokeMethod(scheduler.get(), [&] { settled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 120000));
    // A held engine may still report the step it was in when the pause came, and no more.
    EXPECT_LE(whilePaused.value(a), 1);
    EXPECT_LE(whilePaused.value(c), 1);
    EXPECT_LT(c->Rec.Progress, 100);
    resumed = true;
    scheduler->Resume();

    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 120000));
    EXPECT_TRUE(scheduler->Failures.isEmpty());
    for (TTaskNode* n : {a, s, c})
        EXPECT_EQ(n->Rec.Progress, 100) << n->Rec.OutputFileName.toStdString();
}

TEST_F(BatchFixture, StopAllLeavesTheRestReady) {
    TTaskNode* a = Add(Make("a.mp4", 20, "1280x720"));
    TTaskNode* b = Add(Make("b.mp4", 1));
    state.ThreadCount = 1;
    bool once = false;
    QObject::connect(scheduler.get(), &TScheduler::TaskProgress, [&](TTaskNode* n) {
        if (!once) {
            once = true;
            scheduler->StopSelected({n});
            scheduler->StopAll();
        }
    });
    ASSERT_TRUE(RunBatch());
    EXPECT_TRUE(scheduler->Stopped.isEmpty()); // no list of single stops after Stop All
    EXPECT_LT(a->Rec.Progress, 100);
    EXPECT_EQ(b->Rec.Progress, kProgressReady);
    EXPECT_EQ(model->data(model->IndexFromNode(b, 3), Qt::DisplayRole).toString(), "Ready");
}

// The encoder threads follow the preferences as they stand when a task is prepared.
TEST_F(BatchFixture, TaskOptionsFollowTheThreadPreferences) {
    TTaskNode* n = Add(Make("a.mp4", 1));
    ASSERT_NE(n, nullptr);
    struct {
        int cpus;
        bool multi;
        bool threads;
    } cases[] = {{4, true, true}, {4, false, false}, {1, true, false}};
    for (const auto& c : cases) {
        state.CPUThreadsCount = c.cpus;
        state.MultiThreadingEncoding = c.multi;
        engine::TOutputOptions OO;
        SetOutputOptions(OO, *n->Rec.OutFileSet, scheduler->OptionsContext());
        EXPECT_EQ(QString::fromStdString(OO.Options).contains(QString("-threads %1").arg(c.cpus)), c.threads)
            << c.cpus << ' ' << c.multi << ' ' << OO.Options;
        EXPECT_TRUE(QString::fromStdString(OO.FileName).startsWith(state.OutPath));
    }
}

// Stop All before any engine started (the slots are still preparing): the batch ends cleanly
// and nothing was written.
TEST_F(BatchFixture, StopAllDuringPreparationEndsTheBatch) {
    TTaskNode* a = Add(Make("a.mp4", 1));
    TTaskNode* b = Add(Make("b.mp4", 1));
    ASSERT_TRUE(RunBatch([&] { scheduler->StopAll(); }));
    EXPECT_TRUE(scheduler->UserStopedAll());
    for (TTaskNode* n : {a, b}) {
        EXPECT_NE(n->Rec.Progress, 100);
        EXPECT_FALSE(QFile::exists(n->Rec.OutputFileName));
    }
    EXPECT_TRUE(scheduler->Failures.isEmpty());
    EXPECT_FALSE(state.Converting);
}

// The launcher's value: rounded progress of the tasks taken so far over all checked tasks.
TEST_F(BatchFixture, BatchProgressFractionCountsTakenTasksOnly) {
    const QString src = Make("a.mp4", 1);
    TTaskNode* a = Add(src);
    TTaskNode* b = Add(src);
    TTaskNode* c = Add(src);
    EXPECT_EQ(BatchProgressFraction(*model), 0);
    a->Rec.Converted = true;
    a->Rec.Progress = 49.6;  // counts as 50
    b->Rec.Progress = 80;    // not taken yet: counts nothing
    c->Rec.Converted = true;
    c->Rec.Progress = 100;
    EXPECT_DOUBLE_EQ(BatchProgressFraction(*model), 150.0 / 300.0);
    c->Rec.CheckState = TCheckState::csUncheckedNormal; // an unchecked task is not part of the batch
    EXPECT_DOUBLE_EQ(BatchProgressFraction(*model), 50.0 / 200.0);
}

TEST(ProgressText, ElapsedAndRemaining) {
    EXPECT_EQ(ElapsedRemainingText(100, 0, 5), "00:00 / 00:00");
    EXPECT_EQ(ElapsedRemainingText(100, 200, 65), "01:05 / 00:00");
    EXPECT_EQ(ElapsedRemainingText(100000000, 25000000, 10), "00:10 / 00:30");
    EXPECT_EQ(ElapsedRemainingText(7200000000, 1000000000, 600), "10:00 / 1:02:00");

    TMyRec r;
    engine::TProgressInfo p;
    p.TotalDuration = 100000000;
    p.CurrentDuration = 50000000;
    p.CurrentSize = 3 * 1024 * 1024;
    ApplyProgress(r, p, 1000);
    EXPECT_EQ(r.Progress, 50);
    EXPECT_EQ(r.OutputSize, "3.00MB");
    ApplyProgress(r, p, 2000); // one second later
    EXPECT_EQ(r.CurSecond, 1000);
    ApplyProgress(r, p, 60000); // after a pause: only one more second counts
    EXPECT_EQ(r.CurSecond, 2000);
    p.CurrentDuration = 200000000;
    ApplyProgress(r, p, 60500);
    EXPECT_EQ(r.Progress, 100);
}

// The end of a batch by mode and by how it ended.
TEST(AfterDone, PlanByModeAndHowTheBatchEnded) {
    using A = TAfterDoneAction;
    const struct {
        int mode;
        bool stoppedAll, someStopped;
        bool showStopped, message;
        A action;
    } cases[] = {
        {0, false, false, false, false, A::None},
        {1, false, false, false, true, A::OpenFolder},
        {1, true, false, false, false, A::OpenFolder}, // Stop All: no message, the folder opens
        {2, false, false, false, false, A::Exit},
        {2, true, false, false, false, A::None},
        {3, false, false, false, false, A::PowerOff},
        {3, true, false, false, false, A::None},        // a stopped batch never shuts down
        {4, false, false, false, false, A::Hibernate},
        {5, false, false, false, false, A::Suspend},
        {5, true, false, false, false, A::None},
        {1, false, true, true, false, A::None},         // single stops are listed, nothing follows
        {3, false, true, true, false, A::None},
    };
    for (const auto& c : cases) {
        const TAfterDonePlan p = PlanAfterDone(c.mode, c.stoppedAll, c.someStopped);
        EXPECT_EQ(p.ShowStopped, c.showStopped) << c.mode << c.stoppedAll << c.someStopped;
        EXPECT_EQ(p.ShowMessage, c.message) << c.mode << c.stoppedAll << c.someStopped;
        EXPECT_EQ(p.Action, c.action) << c.mode << c.stoppedAll << c.someStopped;
    }
}

TEST(LogExport, ByteTransformation) {
    const struct {
        QByteArray log;
        uint8_t k1, k2;
        QByteArray body; // the transformed bytes after the seven-byte head
    } cases[] = {
        // b=1 (odd): k1=10-1=9, 'A'(65)-9=56; b=2 (even): k1=7, k2=20+1+2=23, 'B'(66)+23=89
        {"AB", 10, 20, QByteArray("\x38\x59", 2)},
        {"", 1, 2, QByteArray()},
        {QByteArray(1, '\0'), 0, 0, QByteArray(1, '\x01')}, // 0 - (0-1) = 1
    };
    for (const auto& c : cases) {
        const QByteArray out = ScrambleLog(c.log, c.k1, c.k2);
        EXPECT_EQ(out.left(5), "LOG10");
        EXPECT_EQ(static_cast<uint8_t>(out[5]), c.k1);
        EXPECT_EQ(static_cast<uint8_t>(out[6]), c.k2);
        EXPECT_EQ(out.mid(7), c.body);
        EXPECT_EQ(UnscrambleLog(out), c.log);
    }
    // The byte number starts again at 1 in every block of 10 000 bytes; the keys carry on.
    QByteArray big(25001, 'x');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    const QByteArray out = ScrambleLog(big, 200, 100);
    EXPECT_EQ(out.size(), big.size() + 7);
    EXPECT_EQ(UnscrambleLog(out), big);
    // Worked out separately: the last byte of the first block (b = 10 000, even) and the first
    // bytes of the next blocks (b = 1 again, odd, with the keys carried over).
    const struct {
        int at;
        uint8_t value;
    } bytes[] = {{9999, 213}, {10000, 177}, {20000, 41}, {25000, 77}};
    for (const auto& b : bytes)
        EXPECT_EQ(static_cast<uint8_t>(out[7 + b.at]), b.value) << b.at;

    QTemporaryDir dir;
    const QString running = dir.filePath("~xn.tmp"), exported = dir.filePath("Converter.Log");
    ASSERT_TRUE(StartRunningLog(running, "6.1", "64 bit"));
    QFile f(running);
    f.open(QIODevice::ReadOnly);
    const QByteArray text = f.readAll();
    f.close();
    EXPECT_TRUE(text.startsWith("[Log]\nID= "));
    EXPECT_TRUE(text.contains(",Version: 20150119 ,WinOS: 6.1 ( 64 bit )"));
    ASSERT_TRUE(ExportLog(running, exported));
    EXPECT_FALSE(QFile::exists(running));
    QFile e(exported);
    e.open(QIODevice::ReadOnly);
    EXPECT_EQ(UnscrambleLog(e.readAll()), text);
}
