// Adding speed: the adding path over many files without a window, against probing alone.
// usage: clivora-add-bench FILE...
#include "engine/Decoder.h"
#include "engine/Encoder.h"
#include "i18n/Language.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/TOutFileSet.h"
#include "tasks/AddSource.h"
#include "tasks/MediaProbe.h"
#include "tasks/TaskTreeModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace clivora;

// Times two passes over the same file list and prints each pass's cost per file, plus the ratio of
// the adding pass to the probing pass.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    // Probing alone: one decoder open, MediaInfo, the labels.
    QElapsedTimer t;
    t.start();
    for (const QString& f : files) {
        engine::TFFDecoder dec;
        // A file the decoder cannot open is skipped here, but the time spent trying it still
        // counts toward the probing total.
        if (!dec.LoadFile(QFile::encodeName(f).toStdString()))
            continue;
        TOutFileSet S;
        ProbeSource(f, S, dec);
        double length = 0;
        QStringList labels;
        ReadAudioLabels(f, dec, length, labels);
    }
    const double probeMs = t.nsecsElapsed() / 1e6;

    // The adding path: probe, options, the probe engine's check, unique name, node.
    TMainState state;
    // The output folder is kept ending in a slash.
    state.OutPath = QDir::tempPath() + u'/';
    TTaskTreeModel model(state);
    engine::TFFEncoder probe;
    engine::TFFDecoder dec;
    TAddContext ctx;
    ctx.ProfileStr = QStringLiteral("General Video||MP4||MP4||mp4||1&MP4@640*480&x264&Original&1000&44100&aac&2&128+");
    ctx.Build = BuildContextFor(state);
    // Restarting here keeps the model and encoder setup out of the adding time.
    t.restart();
    int added = 0;
    for (const QString& f : files)
        added += AddSourceFile(f, model, probe, dec, ctx).Result == TAddOutcome::Added;
    const double addMs = t.nsecsElapsed() / 1e6;
    // The early return on an empty list keeps n from being zero in the divisions below.
    const int n = static_cast<int>(files.size());
    std::printf("%d files, %d added\n", n, added);
    std::printf("probing alone: %.2f ms per file\n", probeMs / n);
    // Files per second is n divided by the seconds, so 10 files in 500 ms gives 20.
    std::printf("adding:        %.2f ms per file, %.0f files per second\n", addMs / n, n / (addMs / 1000));
    std::printf("adding costs %.2f x probing\n", addMs / probeMs);
    return 0;
}
