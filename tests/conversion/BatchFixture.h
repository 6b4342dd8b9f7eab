/*
 * Builds a task model and a scheduler over one shared state, whose output folder lies inside a
 * temporary folder, and uses them to make test media, add it as tasks and run a batch. Make writes
 * a clip through test::MakeMedia, Add adds it with the fixed profile, and RunBatch spins a local
 * event loop until the scheduler reports the end. SetUp must run first, since each helper uses the
 * model and scheduler it creates.
 */
#pragma once
// Tasks added as the program adds them, and a scheduler to convert them without a window.
#include "conversion/Scheduler.h"
#include "engine/Decoder.h"
#include "i18n/Language.h"
#include "tasks/AddSource.h"
#include "tasks/TaskTreeModel.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace clivora::testing {

const QString kProfile =
    QStringLiteral("General Video||MP4 320||MP4 320||mp4||1&MP4@320*240&x264&Original&400&44100&aac&2&96+");

struct BatchFixture : ::testing::Test {
    QTemporaryDir dir;
    TMainState state;
    std::unique_ptr<TTaskTreeModel> model;
    std::unique_ptr<TScheduler> scheduler;
    engine::TFFEncoder probe;
    engine::TFFDecoder decoder;

    void SetUp() override {
        ResetLanguage();
        state.OutPath = dir.filePath("out") + "/";
        QDir().mkpath(state.OutPath);
        state.ThreadCount = 2;
        model = std::make_unique<TTaskTreeModel>(state);
        // Declared after the model it is given, so it is destroyed before that model.
        scheduler = std::make_unique<TScheduler>(*model, state);
        scheduler->Timing = {10, 20, 20, 10, 20, 100};
    }
    QString Make(const QString& name, int seconds, const QString& size = "640x360") {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::MakeMedia({"-f", "lavfi", "-i",
                                     QString("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(seconds), "-f",
                                     "lavfi", "-i", QString("sine=duration=%1").arg(seconds), "-c:v", "libx264",
                                     "-preset", "ultrafast", "-c:a", "aac", "-shortest", path}));
        return path;
    }
    TTaskNode* Add(const QString& path) {
        TAddContext ctx;
        ctx.ProfileStr = kProfile;
        // Starts from the scheduler's build settings and then points the output at the temporary
        // out folder.
        ctx.Build = scheduler->Build;
        ctx.Build.OutPath = state.OutPath;
        const TAddOutcome o = AddSourceFile(path, *model, probe, decoder, ctx);
        EXPECT_EQ(o.Result, TAddOutcome::Added) << o.Message.toStdString();
        return o.Node;
    }
    // Runs the event loop until the batch ends (or a minute passes).
    bool RunBatch(const std::function<void()>& whileRunning = {}) {
        QEventLoop loop;
        bool ended = false;
        // The loop is the context object, so the lambda's captured locals are only touched while
        // the loop exists.
        QObject::connect(scheduler.get(), &TScheduler::BatchEnded, &loop, [&] {
            ended = true;
            loop.quit();
        });
        // If the batch never ends, this quits the loop with ended still false, so RunBatch returns
        // false.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        scheduler->StartBatch();
        if (whileRunning)
            QTimer::singleShot(0, whileRunning);
        loop.exec();
        return ended;
    }
};


} // namespace clivora::testing
