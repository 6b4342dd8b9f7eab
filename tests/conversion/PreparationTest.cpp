// Preparing tasks for the engines: the names a batch writes, the preparation the batch and the
// dry run share, and opening sources off the UI thread.
#include "BatchFixture.h"
#include "SlowFile.h"
#include "conversion/BatchOutputs.h"
#include "tasks/MergeTask.h"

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

// A source that takes long to open (here one held at its opening, as a slow disk holds it) must
// not freeze the window: the engine opens it off the UI thread while the UI thread goes on.
TEST_F(BatchFixture, ASlowSourceOpensWithoutHoldingTheUiThread) {
    TTaskNode* n = Add(Make("clip.mp4", 1, "320x240"));
    const QString junk = dir.filePath("junk.bin");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no media in here");
    }
    // Held until let through, at the latest after 15 s so a frozen UI thread fails the test
    // instead of hanging it.
    test::TSlowFile slow(dir.filePath("slow.mp4"), junk);
    ASSERT_TRUE(slow.Made());
    n->Rec.InputFileName = n->Rec.OutFileSet->FileName = slow.Path();
    state.ThreadCount = 1;

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    bool ended = false;
    QObject::connect(scheduler.get(), &TScheduler::BatchEnded, [&] { ended = true; });
    scheduler->StartBatch();
    // The task is being prepared, its source still unopened, and the UI thread keeps ticking.
    const bool uiRan = QTest::qWaitFor(
        [&] { return n->Rec.Progress == kProgressPreparing && slow.Waiting() && ticks >= 30; }, 15000);
    EXPECT_TRUE(uiRan && !slow.GaveUp()) << "the UI thread stood still while the source was opened";
    slow.Let(-1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 30000));
    ASSERT_EQ(scheduler->Failures.size(), 2); // what opened is no media
    EXPECT_EQ(scheduler->Failures[0], "1. " + slow.Path());
    EXPECT_TRUE(scheduler->Failures[1].startsWith("    File open error! ")) << scheduler->Failures[1].toStdString();
}

// The hand-over of a task that reads a script: the script is the input, the option builders
// leave to it what it did (cut, crop, bars), and the task keeps its own settings for next time.
TEST(ScriptPreparation, WhatTheScriptDoesTheOptionsDoNotRepeat) {
    QTemporaryDir dir;
    TMainState state;
    TScriptEnv env;
    env.ProgramFolder = "/opt/clivora/";
    env.TempFolder = dir.filePath("tmp") + "/";
    env.State = &state;
    TBuildContext ctx;
    ctx.OutPath = dir.path() + "/";
    ctx.FileExists = [](const QString&) { return false; };
    auto task = [&](TTaskNode& n) -> TOutFileSet& {
        n.Rec.ImageIndex = nkFile;
        n.Rec.OutFileSet = std::make_unique<TOutFileSet>();
        TOutFileSet& S = *n.Rec.OutFileSet;
        S.FileName = n.Rec.InputFileName = "/m/film.avi";
        S.OutputFileName = ctx.OutPath + "film.mp4";
        S.ProfileStr = "Cat||Key||Key||mp4||1&mp4@640*480&libx264&25&1000&44100&aac&2&128";
        S.IFP_VideoWidth = 720;
        S.IFP_VideoHeight = 576;
        S.IFP_VideoFrameRate = 25;
        S.IFP_InputChannels = 2;
        S.IFP_DisplayAspectRatio = "1.250";
        S.chkCutClipChecked = true;
        S.trcPreviewSelStart = 10000000;
        S.trcPreviewSelEnd = 20000000;
        S.chkCropChecked = true;
        S.chkCropAddBarChecked = false;
        S.edtCropTopText = S.edtCropBottomText = S.edtCropLeftText = S.edtCropRightText = "8";
        S.MyExtOptions = " -map 0:v -map 0:a:1";
        return S;
    };
    QStringList memo;
    TTaskNode n;
    TOutFileSet& S = task(n);
    S.SubtitleEnabled = true;
    S.SubtitleFile = "/m/film.ass";
    TPreparedTask p = PrepareNodeTask(n, ctx, env, memo);
    ASSERT_TRUE(p.Ok()) << p.Error.toStdString();
    EXPECT_EQ(p.InputFileName, env.TempFolder + "~temp1.avs");
    EXPECT_EQ(S.toAVSFileName, p.InputFileName);
    EXPECT_EQ(p.SourceFileName, "/m/film.avi");
    EXPECT_EQ(p.ScriptText, memo.join('\n'));
    EXPECT_TRUE(p.ScriptText.contains("clip=Trim(clip,250,500)"));
    EXPECT_TRUE(p.ScriptText.contains("clip=clip.crop(8,8,704,560)"));
    // No second cut, no second crop, and a script carries one audio stream: no -map.
    EXPECT_FALSE(QString::fromStdString(p.Input.Options).contains("-ss"));
    const QString out = QString::fromStdString(p.Output.Options);
    EXPECT_FALSE(out.contains("-t ")) << out.toStdString();
    EXPECT_FALSE(out.contains("crop=")) << out.toStdString();
    EXPECT_FALSE(out.contains("-map")) << out.toStdString();
    EXPECT_TRUE(S.MyExtOptions.isEmpty());
    EXPECT_TRUE(S.chkCutClipChecked); // the task keeps its cut for the next time
    EXPECT_EQ(S.FileName, "/m/film.avi");

    // The same task without its subtitle reads the source again, and now the options cut and
    // crop: what the last script did is no reason to leave them out.
    S.SubtitleEnabled = false;
    p = PrepareNodeTask(n, ctx, env, memo);
    ASSERT_TRUE(p.Ok());
    EXPECT_EQ(p.InputFileName, "/m/film.avi");
    EXPECT_TRUE(S.toAVSFileName.isEmpty());
    EXPECT_TRUE(p.ScriptText.isEmpty());
    EXPECT_TRUE(QString::fromStdString(p.Input.Options).contains("-ss 00:00:10.000"));
    EXPECT_TRUE(QString::fromStdString(p.Output.Options).contains("crop=704:560:8:8"));

    // A script that cannot be written fails the task with the reason.
    S.SubtitleEnabled = true;
    S.edtCropRightText = "eight";
    p = PrepareNodeTask(n, ctx, env, memo);
    EXPECT_FALSE(p.Ok());
    EXPECT_TRUE(p.Error.contains("eight"));
}

TEST(ScriptPreparation, MergesAndTrimGroups) {
    QTemporaryDir dir;
    TMainState state;
    TScriptEnv env{"/opt/clivora/", dir.filePath("tmp") + "/", &state};
    TBuildContext ctx;
    ctx.OutPath = dir.path() + "/";
    ctx.CPUThreadsCount = 4;
    ctx.FileExists = [](const QString&) { return false; };
    const QString profile = "Cat||Key||Key||mp4||1&mp4@640*360&libx264&&1000&44100&aac&2&128";
    auto settings = [&](const QString& file) {
        auto S = std::make_unique<TOutFileSet>();
        S->FileName = file;
        S->OutputFileName = ctx.OutPath + "Merge1.mp4";
        S->ProfileStr = profile;
        S->IFP_VideoWidth = 320;
        S->IFP_VideoHeight = 240;
        S->IFP_VideoFrameRate = 25;
        S->IFP_InputChannels = 2;
        S->IFP_AudioSampleRate = 44100;
        S->IFP_DisplayAspectRatio = "1.333";
        return S;
    };
    TTaskNode merge;
    merge.Rec.ImageIndex = nkMerge;
    merge.Rec.CheckType = TCheckType::ctCheckBox;
    merge.Rec.CheckState = TCheckState::csCheckedNormal;
    merge.Rec.InputFileNameList = QStringList{"/m/a.mp4", "/m/b.mp4", "/m/c.mp4"};
    merge.Rec.Caption = "Merge1";
    merge.Rec.OutFileSet = settings("/m/a.mp4");
    for (const QString& f : merge.Rec.InputFileNameList) {
        auto m = std::make_unique<TTaskNode>();
        m->Rec.Merged = true;
        m->Rec.InputFileName = f;
        m->Rec.OutFileSet = settings(f);
        m->Parent = &merge;
        merge.Children.push_back(std::move(m));
    }
    QStringList memo;
    // Joined by the engine: one task, every member an input, no script; the picture is shown
    // with the output frame's shape, and no -threads.
    TPreparedTask p = PrepareNodeTask(merge, ctx, env, memo);
    ASSERT_TRUE(p.Ok()) << p.Error.toStdString();
    EXPECT_TRUE(p.Output.Join);
    EXPECT_EQ(p.InputFileName, "/m/a.mp4");
    EXPECT_EQ(p.MoreInputs, (std::vector<std::string>{"/m/b.mp4", "/m/c.mp4"}));
    EXPECT_TRUE(p.ScriptText.isEmpty());
    const QString out = QString::fromStdString(p.Output.Options);
    EXPECT_TRUE(out.contains("-aspect 1.778")) << out.toStdString();
    EXPECT_FALSE(out.contains("-threads")) << out.toStdString();

    // A member with a cut: the merge script is the one input.
    merge.Rec.MergedUseInCore = false;
    p = PrepareNodeTask(merge, ctx, env, memo);
    ASSERT_TRUE(p.Ok()) << p.Error.toStdString();
    EXPECT_FALSE(p.Output.Join);
    EXPECT_TRUE(p.MoreInputs.empty());
    EXPECT_TRUE(p.InputFileName.endsWith("~temp1.avs"));
    EXPECT_EQ(merge.Rec.OutFileSet->toAVSFileName, p.InputFileName);
    EXPECT_TRUE(p.ScriptText.contains("clip=clip+clip3.changefps(OutPutFPS).DisplayRatio(DAR)"));
    EXPECT_TRUE(p.ScriptText.contains("OutPutWidth = 640"));
    EXPECT_EQ(p.SourceFileName, "Merge1"); // its messages name the merge, not its first member
    // Joined by the engine again later: the first member is the input, not the old script.
    merge.Rec.MergedUseInCore = true;
    p = PrepareNodeTask(merge, ctx, env, memo);
    EXPECT_EQ(p.InputFileName, "/m/a.mp4");

    // A merged trim group reads its trim-merge script.
    TTaskNode group;
    group.Rec.ImageIndex = nkTrim;
    group.Rec.CheckType = TCheckType::ctCheckBox;
    group.Rec.CheckState = TCheckState::csCheckedNormal;
    group.Rec.InputFileName = "/m/a.mp4";
    group.Rec.OutFileSet = settings("/m/a.mp4");
    for (int i = 0; i < 2; ++i) {
        auto clip = std::make_unique<TTaskNode>();
        clip->Rec.InputFileName = "/m/a.mp4";
        clip->Rec.OutFileSet = settings("/m/a.mp4");
        clip->Rec.OutFileSet->trcPreviewSelStart = (i * 20 + 10) * 1000000LL;
        clip->Rec.OutFileSet->trcPreviewSelEnd = (i * 20 + 15) * 1000000LL;
        clip->Parent = &group;
        group.Children.push_back(std::move(clip));
    }
    p = PrepareNodeTask(group, ctx, env, memo);
    ASSERT_TRUE(p.Ok()) << p.Error.toStdString();
    EXPECT_TRUE(p.InputFileName.endsWith("~temp2.avs")) << p.InputFileName.toStdString();
    EXPECT_TRUE(p.ScriptText.contains("clip3=clip2 + Trim(clip1,750,875)"));
    EXPECT_TRUE(p.ScriptText.contains("return clip3"));
    EXPECT_FALSE(QString::fromStdString(p.Input.Options).contains("-ss"));
}

// A member of a join that has gone by the time the batch runs is reported under the merge
// task's name and left out; the rest are joined. A script that falls into its catch branch
// fails its task with the script's reason, named by the source, instead of converting the
// error picture.
TEST_F(BatchFixture, JoinAndScriptFailuresAreReportedByName) {
    const QString a = Make("a.mp4", 1), b = Make("b.mp4", 1), c = Make("c.mp4", 1);
    for (const QString& f : {a, b, c})
        Add(f);
    TMergeContext mc{"Merge", clivora::testing::kProfile, 0, 0};
    TTaskNode* merge = AddMergeTask(model->Tree(), MergeAllCandidates(model->Tree()), mc);
    ASSERT_NE(merge, nullptr);
    ASSERT_TRUE(QFile::remove(b));
    // A task whose script cannot find the library script it imports.
    const QString d = Make("d.mp4", 1);
    TTaskNode* scripted = Add(d);
    scripted->Rec.OutFileSet->chbUseExternaDecoderChecked = true;
    scheduler->TempFolder = dir.filePath("tmp") + "/";
    scheduler->ProgramFolder = dir.filePath("no program") + "/";
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(merge->Rec.Progress, 100);
    ASSERT_EQ(scheduler->Failures.size(), 4) << scheduler->Failures.join('\n').toStdString();
    EXPECT_EQ(scheduler->Failures[0], "1. Merge1");
    EXPECT_TRUE(scheduler->Failures[1].startsWith("    File open error: ")) << scheduler->Failures[1].toStdString();
    EXPECT_TRUE(scheduler->Failures[1].contains("b.mp4"));
    EXPECT_EQ(scheduler->Failures[2], "2. " + d);
    EXPECT_TRUE(scheduler->Failures[3].startsWith("    File open error! " + d + ": the script failed: "))
        << scheduler->Failures[3].toStdString();
    EXPECT_NE(scripted->Rec.Progress, 100);
    EXPECT_FALSE(QFileInfo::exists(state.OutPath + "d.mp4"));
    const std::string probe = test::Capture("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" +
                                            merge->Rec.OutputFileName.toStdString() + "'");
    EXPECT_NEAR(std::atof(probe.c_str()), 2.0, 0.2); // the two members that are there
}
