// Benchmark driver: converts one file as a batch of the program does, with the edit values of a
// preferences file (overlays, channel filter), the overlay and channel hooks, and, when asked,
// the realtime preview painted in the progress window. Prints the pictures the window got.
// usage: clivora-overlay-batch SOURCE OUTPUT_FOLDER EDITS_FILE PROFILE_STRING preview(0|1|plan)
// "plan" prints the output options the task's engine would get, and converts nothing.
#include "conversion/Preparation.h"
#include "conversion/ProgressWindow.h"
#include "common/SystemInfo.h"
#include "conversion/Scheduler.h"
#include "editing/EditDefaultsFile.h"
#include "engine/Decoder.h"
#include "engine/Encoder.h"
#include "options/OutputOptions.h"
#include "tasks/AddSource.h"
#include "tasks/TaskTreeModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

using namespace clivora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s SOURCE OUTPUT_FOLDER EDITS_FILE PROFILE_STRING preview(0|1)\n", argv[0]);
        return 2;
    }
    GetDefualtValue(QString::fromLocal8Bit(argv[3]));
    TMainState state;
    state.OutPath = QDir(QString::fromLocal8Bit(argv[2])).absolutePath() + QLatin1Char('/');
    state.ThreadCount = 1;
    state.CPUThreadsCount = GetCPUCount(); // as the program finds it at start-up
    TTaskTreeModel model(state);
    TScheduler scheduler(model, state);
    scheduler.TempFolder = QDir::tempPath() + QLatin1Char('/');
    scheduler.Preview = QByteArray(argv[5]) == "1";
    engine::TFFEncoder probe;
    engine::TFFDecoder decoder;
    TAddContext ctx;
    ctx.ProfileStr = QString::fromLocal8Bit(argv[4]);
    ctx.Build = BuildContextFor(state);
    ctx.Build.OutPath = state.OutPath;
    const TAddOutcome added = AddSourceFile(QString::fromLocal8Bit(argv[1]), model, probe, decoder, ctx);
    if (added.Result != TAddOutcome::Added) {
        std::fprintf(stderr, "cannot add: %s\n", qPrintable(added.Message));
        return 1;
    }
    if (QByteArray(argv[5]) == "plan") {
        scheduler.DryRun([](const TTaskNode&, const TPreparedTask& p) {
            std::printf("%s\n", p.Output.Options.c_str());
        });
        return 0;
    }
    // The progress window as the main window opens it for a previewed batch.
    TfrmProgress window(nullptr, 0);
    int pictures = 0;
    if (scheduler.Preview) {
        window.show();
        QObject::connect(&scheduler, &TScheduler::PreviewPicture, &window, [&](const QString& path, const QImage& p) {
            window.ShowPicture(path, p);
            ++pictures;
        });
    }
    // The batch's fixed pacing (slots 100 ms apart, an engine 500 ms after its preparation, the
    // batch's end after its slot is recycled) is the same for a task of any length: the
    // conversion is timed from the batch's start to its task's end, without the waits before.
    scheduler.Timing.SlotStagger = 0;
    scheduler.Timing.EngineStartDelay = 0;
    QElapsedTimer clock;
    double converted = -1;
    QObject::connect(&scheduler, &TScheduler::TaskEnded, &app, [&] { converted = clock.elapsed() / 1000.0; });
    // exit, not quit: quit asks the windows first, and the progress window refuses while it is
    // in the middle of its batch.
    QObject::connect(&scheduler, &TScheduler::BatchEnded, &app, [] { QApplication::exit(0); });
    clock.start();
    scheduler.StartBatch();
    app.exec();
    const bool ok = scheduler.Failures.isEmpty() && added.Node->Rec.Progress == 100;
    if (!ok)
        std::fprintf(stderr, "failed: %s\n", qPrintable(scheduler.Failures.join(QLatin1Char('\n'))));
    std::printf("preview pictures: %d\n", pictures);
    std::printf("conversion seconds: %.3f\n", converted);
    return ok ? 0 : 1;
}
