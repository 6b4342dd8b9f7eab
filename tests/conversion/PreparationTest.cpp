// Preparing tasks for the engines: the names a batch writes, the preparation the batch and the
// dry run share, and opening sources off the UI thread.
#include "BatchFixture.h"
#include "conversion/BatchOutputs.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTest>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace clivora;
using clivora::testing::BatchFixture;

namespace {

QByteArray Digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST(BatchOutputs, NamesAreHeldFirstComeAndSourcesAreFilesNotTexts) {
    QTemporaryDir dir;
    const QString src = dir.filePath("film.mp4");
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    ASSERT_TRUE(QFile::link(src, dir.filePath("alias.mp4")));
    ASSERT_TRUE(QFile::copy(src, dir.filePath("copy.mp4")));
    TBatchOutputs o;
    o.AddSource(src);
    o.Reserve(dir.filePath("out/a.mp4"), 1);
    o.Reserve(dir.filePath("out/a.mp4"), 2); // the first holder keeps it
    const struct {
        QString path;
        int task;
        bool taken;
    } cases[] = {
        {dir.filePath("out/a.mp4"), 1, false},
        {dir.filePath("out/a.mp4"), 2, true},
        {dir.filePath("out/A.MP4"), 2, true}, // the list compares names without regard to case
        {dir.filePath("out/../out/a.mp4"), 2, true},
        {src, 1, true},
        {dir.filePath("alias.mp4"), 1, true}, // a link to a source is the source
        {dir.filePath("copy.mp4"), 1, false}, // a copy is not
        {dir.filePath("out/b.mp4"), 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(o.Taken(c.path, c.task), c.taken) << c.path.toStdString() << " task " << c.task;
    o.Claim(dir.filePath("out/b.mp4"), 2);
    EXPECT_TRUE(o.Taken(dir.filePath("out/b.mp4"), 1));
}

// The output folder changed after adding: one task's output is now its own source, and two
// tasks added before and after the change share a name. Start was answered with "overwrite".
TEST_F(BatchFixture, NoOutputOverwritesASourceOrAnotherTasksOutput) {
    QDir().mkpath(dir.filePath("a"));
    QDir().mkpath(dir.filePath("b"));
    const QString first = Make("a/x.mp4", 1, "320x240");
    const QString second = Make("b/x.mp4", 2, "320x240");
    const QString self = Make("self.mp4", 1, "320x240");
    const QByteArray selfBefore = Digest(self);

    TTaskNode* own = Add(self);       // out/self.mp4
    TTaskNode* x1 = Add(first);       // out/x.mp4
    state.OutPath = dir.filePath("b") + "/";
    TTaskNode* x2 = Add(second);      // b/x_1.mp4 (b/x.mp4 exists), then the folder moves again
    state.OutPath = dir.path() + "/"; // the sources' own folder
    x2->Rec.OutputFileName = x2->Rec.OutFileSet->OutputFileName = state.OutPath + "x.mp4";

    // Only outputs that are someone else's files are worth the overwrite question; here every
    // clash is with a source or within the batch.
    EXPECT_TRUE(scheduler->FirstExistingOutput().isEmpty()) << scheduler->FirstExistingOutput().toStdString();
    ASSERT_TRUE(RunBatch());
    EXPECT_TRUE(scheduler->Failures.isEmpty()) << scheduler->Failures.join('\n').toStdString();
    EXPECT_TRUE(scheduler->Errors.isEmpty()) << scheduler->Errors.join('\n').toStdString();

    EXPECT_EQ(Digest(self), selfBefore) << "the source was written over";
    EXPECT_EQ(own->Rec.OutputFileName, dir.filePath("self_1.mp4"));
    QSet<QString> outputs;
    for (TTaskNode* n : {own, x1, x2}) {
        EXPECT_EQ(n->Rec.Progress, 100) << n->Rec.OutputFileName.toStdString();
        outputs.insert(n->Rec.OutputFileName);
        engine::TFFDecoder d;
        EXPECT_TRUE(d.LoadFile(QFile::encodeName(n->Rec.OutputFileName).toStdString()));
    }
    EXPECT_EQ(outputs.size(), 3) << "two tasks wrote one file";
    // Each output holds its own source: the 2-second one is not overwritten by the 1-second one.
    engine::TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(QFile::encodeName(x2->Rec.OutputFileName).toStdString()));
    EXPECT_NEAR(d.FileStreamInfo().Duration / 1e6, 2, 0.2);
}

// The dry run prints what the batch hands to the engines: the same names, options and order.
TEST_F(BatchFixture, TheDryRunPreparesWhatTheBatchHandsOver) {
    const QString clip = Make("clip.mp4", 1, "320x240");
    TTaskNode* a = Add(clip);
    TTaskNode* b = Add(clip);
    state.OutPath = dir.filePath("later") + "/"; // the folder moves after adding
    QDir().mkpath(state.OutPath);
    QFile old(state.OutPath + "clip_1.mp4"); // an old output the user agreed to replace
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    a->Rec.OutFileSet->EnabledCBR = true;

    struct TSeen {
        QString input, inputOptions, output, outputOptions;
        bool operator==(const TSeen&) const = default;
    };
    QMap<int, TSeen> dry, handed;
    scheduler->DryRun([&](const TTaskNode& n, const TPreparedTask& p) {
        ASSERT_TRUE(p.Ok()) << p.Error.toStdString();
        dry[n.Rec.TaskID] = {QString::fromStdString(p.Input.FileName), QString::fromStdString(p.Input.Options),
                             QString::fromStdString(p.Output.FileName), QString::fromStdString(p.Output.Options)};
    });
    ASSERT_EQ(dry.size(), 2);
    EXPECT_EQ(Digest(state.OutPath + "clip_1.mp4"), QCryptographicHash::hash("old", QCryptographicHash::Sha256))
        << "the dry run deleted or wrote a file";
    EXPECT_EQ(QDir(state.OutPath).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(dry[b->Rec.TaskID].output, state.OutPath + "clip_1.mp4"); // replaced, as the batch will
    EXPECT_EQ(dry[a->Rec.TaskID].output, state.OutPath + "clip.mp4");
    EXPECT_EQ(a->Rec.Progress, kProgressReady); // the records are left as they were

    // What each engine holds while it converts.
    QObject::connect(scheduler.get(), &TScheduler::TaskProgress, [&](TTaskNode* n) {
        for (const TSlot& s : scheduler->Slots())
            if (s.State == n->Rec.TaskID && s.Engine && s.Engine->Task(0)) {
                const engine::TTaskObject& t = *s.Engine->Task(0);
                handed[n->Rec.TaskID] = {QString::fromStdString(t.Inputs.at(0).FileName),
                                         QString::fromStdString(t.Inputs.at(0).Options),
                                         QString::fromStdString(t.Output.FileName),
                                         QString::fromStdString(t.Output.Options)};
            }
    });
    ASSERT_TRUE(RunBatch());
    ASSERT_EQ(handed.size(), 2);
    for (int id : dry.keys()) {
        EXPECT_EQ(handed[id].input, dry[id].input);
        EXPECT_EQ(handed[id].inputOptions, dry[id].inputOptions);
        EXPECT_EQ(handed[id].output, dry[id].output);
        EXPECT_EQ(handed[id].outputOptions, dry[id].outputOptions);
    }
    EXPECT_TRUE(dry[a->Rec.TaskID].outputOptions.contains("-minrate"));
}

// A source that takes long to open (here a named pipe nobody writes to yet) must not freeze the
// window: the engine opens it off the UI thread while the UI thread goes on.
TEST_F(BatchFixture, ASlowSourceOpensWithoutHoldingTheUiThread) {
    TTaskNode* n = Add(Make("clip.mp4", 1, "320x240"));
    const QString pipe = dir.filePath("slow.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    n->Rec.InputFileName = n->Rec.OutFileSet->FileName = pipe;
    state.ThreadCount = 1;

    std::atomic<bool> released{false}, release{false};
    // Lets the pipe's reader go (an empty pipe), at the latest after 20 s so a frozen UI thread
    // fails the test instead of hanging it.
    std::thread writer([&] {
        for (int i = 0; i < 400 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        released = true;
        for (int i = 0; i < 400; ++i) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    bool ended = false;
    QObject::connect(scheduler.get(), &TScheduler::BatchEnded, [&] { ended = true; });
    scheduler->StartBatch();
    // The task is being prepared, its source still unopened, and the UI thread keeps ticking.
    const bool uiRan = QTest::qWaitFor([&] { return n->Rec.Progress == kProgressPreparing && ticks >= 30; }, 15000);
    EXPECT_TRUE(uiRan && !released) << "the UI thread stood still while the source was opened";
    release = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 30000));
    writer.join();
    ASSERT_EQ(scheduler->Failures.size(), 2); // an empty pipe is no media
    EXPECT_EQ(scheduler->Failures[0], "1. " + pipe);
    EXPECT_TRUE(scheduler->Failures[1].startsWith("    File open error! ")) << scheduler->Failures[1].toStdString();
}
