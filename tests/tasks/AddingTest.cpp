// The adding loop in the main window: files, folders and drops become tasks.
#include "app/MessageCapture.h"
#include "app/MainFrm.h"
#include "app/SandboxEnv.h"
#include "i18n/Language.h"
#include "conversion/Finished.h"
#include "conversion/ProgressWindow.h"
#include "conversion/Scheduler.h"
#include "tasks/AddSource.h"
#include "tasks/ShowAddFile.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QTimer>
#include <QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

struct AddFixture : ::testing::Test, MessageCapture {
    static QTemporaryDir* media;
    static QString clip, song;
    QTemporaryDir sandbox;
    TStartupEnv env;
    QStringList reported, dialogs;

    static void SetUpTestSuite() {
        media = new QTemporaryDir;
        clip = media->filePath("clip.mp4");
        song = media->filePath("song.mp3");
        ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=320x240:duration=1", "-f", "lavfi", "-i",
                                     "sine=duration=1", "-c:v", "libx264", "-c:a", "aac", clip}));
        ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame", song}));
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override {
        ResetLanguage();
        env = SandboxEnv(sandbox);
    }
    // Modal windows are looked at, not waited on: the failure report gives its list.
    void Hook(TfrmMain&) {
        SetDialogHook([this](QDialog& d) {
            dialogs << d.objectName();
            if (auto* report = qobject_cast<TfrmAddFile*>(&d)) {
                EXPECT_TRUE(report->FCanClose);
                EXPECT_TRUE(report->btnOk->isVisibleTo(report));
                EXPECT_EQ(report->llbFile->text(), Tr(LK::AddFile_ErrFiles));
                for (int i = 0; i < report->lbxErrFile->count(); ++i)
                    reported << report->lbxErrFile->item(i)->text();
            }
            return int(QDialog::Accepted);
        });
    }
    static QString Copy(const QString& from, const QString& to) {
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(from, to);
        return to;
    }
    // A window batch with the pacing shortened: Start, then atStart, then events until it ended.
    static void RunWindowBatch(TfrmMain& w, const std::function<void()>& atStart = {}) {
        w.SetAfterDoneDelay(10);
        w.Scheduler()->Timing = {10, 20, 20, 10, 20, 100};
        QEventLoop loop;
        QObject::connect(w.Scheduler(), &TScheduler::BatchEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        w.StartClick();
        if (atStart)
            atStart();
        loop.exec();
    }
    static QStringList Outputs(TfrmMain& w) {
        QStringList names;
        for (const auto& r : w.Model()->Roots())
            names << QFileInfo(r->Rec.OutputFileName).fileName();
        return names;
    }
};
QTemporaryDir* AddFixture::media = nullptr;
QString AddFixture::clip, AddFixture::song;

} // namespace

TEST_F(AddFixture, SameSourceThreeTimesAndATakenName) {
    TfrmMain w(env);
    Hook(w);
    QFile taken(w.State().OutPath + "song.mp4"); // a file on disk already has that name
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    EXPECT_TRUE(w.AddPaths({clip, clip, clip, song}, false).isEmpty());
    EXPECT_EQ(Outputs(w), QStringList({"clip.mp4", "clip_1.mp4", "clip_2.mp4", "song_1.mp4"}));
    const TMyRec& r = w.Model()->Roots()[0]->Rec;
    EXPECT_EQ(r.Caption, "clip");
    EXPECT_EQ(r.ImageIndex, nkFile);
    EXPECT_EQ(r.FileType, 1);
    EXPECT_EQ(r.OutFileSet->IFP_FileIndex, nkFile);
    EXPECT_NEAR(r.InputLength / 1e6, 1.0, 0.1);
    EXPECT_EQ(r.AudioList.size(), 1);
    EXPECT_TRUE(r.OutputSize.endsWith("MB"));
    EXPECT_FALSE(w.Model()->Roots()[3]->Rec.AudioList.isEmpty());
    EXPECT_EQ(w.LastAddNode, w.Model()->Roots()[3].get());
    EXPECT_EQ(w.Model()->NodeFromIndex(w.Tree()->currentIndex()), w.LastAddNode);
}

TEST_F(AddFixture, FoldersDropsAndBadFiles) {
    // top/a.mp4, top/notes.txt, top/empty.mkv, top/sub/b.mp3, top/sub/deeper/c.mp4
    const QString top = sandbox.filePath("top");
    Copy(clip, top + "/a.mp4");
    Copy(song, top + "/sub/b.mp3");
    Copy(clip, top + "/sub/deeper/c.mp4");
    QFile notes(top + "/notes.txt");
    notes.open(QIODevice::WriteOnly);
    notes.write("not a video");
    notes.close();
    QFile(top + "/empty.mkv").open(QIODevice::WriteOnly);

    EXPECT_EQ(ListFolderFiles(top, true),
              QStringList({top + "/a.mp4", top + "/empty.mkv", top + "/notes.txt", top + "/sub/b.mp3",
                           top + "/sub/deeper/c.mp4"}));
    EXPECT_TRUE(ListFolderFiles(top + "/missing", true).isEmpty());

    TfrmMain w(env);
    Hook(w);
    // A dropped folder gives its top level; a dropped path that is gone is reported.
    w.DropFiles({QUrl::fromLocalFile(top), QUrl::fromLocalFile(sandbox.filePath("gone.mp4"))}, true);
    EXPECT_EQ(Outputs(w), QStringList({"a.mp4"}));
    EXPECT_EQ(reported, QStringList({top + "/empty.mkv", top + "/notes.txt", sandbox.filePath("gone.mp4")}));

    // A folder with its subfolders reaches every depth, the folder's own files first.
    w.ClearAll();
    SetFolderDialogHook([&](QWidget*, const QString&, const QString&) { return top; });
    w.AddFolderClick(true);
    EXPECT_EQ(Outputs(w), QStringList({"a.mp4", "b.mp4", "c.mp4"}));
    EXPECT_EQ(w.State().LastOpenDir, top);
    w.ClearAll();
    w.AddFolderClick(false);
    EXPECT_EQ(Outputs(w), QStringList({"a.mp4"}));
}

TEST_F(AddFixture, NamesWithAccentsSpacesAndQuotes) {
    const QString odd = Copy(clip, sandbox.filePath(QStringLiteral("vidéos/le \"grand\" film ビデオ.mp4")));
    TfrmMain w(env);
    Hook(w);
    EXPECT_TRUE(w.AddPaths({odd}, false).isEmpty());
    EXPECT_TRUE(messages.isEmpty()); // no refusal of non-ASCII names
    ASSERT_EQ(w.Model()->Roots().size(), 1u);
    const TMyRec& r = w.Model()->Roots()[0]->Rec;
    EXPECT_EQ(r.InputFileName, odd);
    EXPECT_EQ(QFileInfo(r.OutputFileName).fileName(), QStringLiteral("le \"grand\" film ビデオ.mp4"));
    EXPECT_EQ(r.OutFileSet->IFP_VideoWidth, 320);
}

TEST_F(AddFixture, SubtitleBesideTheSourceIsAttachedAndNoTaskOfItsOwn) {
    // A folder with its subfolders: the subtitle beside the film opens as a file but holds
    // neither video nor audio, so it is reported like a file that cannot be read.
    const QString movie = Copy(clip, sandbox.filePath("films/deep/movie.mp4"));
    QFile srt(sandbox.filePath("films/deep/movie.srt"));
    ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
    srt.write("1\n00:00:00,100 --> 00:00:00,900\nHello\n\n");
    srt.close();
    TfrmMain w(env);
    Hook(w);
    SetFolderDialogHook([&](QWidget*, const QString&, const QString&) { return sandbox.filePath("films"); });
    w.AddFolderClick(true);
    ASSERT_EQ(w.Model()->Roots().size(), 1u);
    const TMyRec& r = w.Model()->Roots()[0]->Rec;
    EXPECT_EQ(r.InputFileName, movie);
    EXPECT_TRUE(r.OutFileSet->SubtitleEnabled);
    EXPECT_EQ(r.OutFileSet->SubtitleFile, srt.fileName());
    EXPECT_EQ(reported, QStringList({srt.fileName()}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(AddFixture, MissingOutputFolderStopsAdding) {
    TfrmMain w(env);
    Hook(w);
    QDir(w.State().OutPath).removeRecursively();
    w.DropFiles({QUrl::fromLocalFile(clip)}, true);
    EXPECT_FALSE(w.Model()->HasNodes());
    EXPECT_EQ(messages.value(0), Tr(LK::Dialog_InvalidDir));
    EXPECT_EQ(dialogs, QStringList({"TfrmMainSet"})); // the preferences open for a new folder
    // A drop on the list itself skips the check; the probe engine then refuses the output and
    // says so.
    w.DropFiles({QUrl::fromLocalFile(clip)}, false);
    EXPECT_FALSE(w.Model()->HasNodes());
    EXPECT_TRUE(messages.last().startsWith("Cannot convert, error: The output folder does not exist"))
        << messages.last().toStdString();
}

TEST_F(AddFixture, DropEventOnTheWindow) {
    TfrmMain w(env);
    Hook(w);
    w.show();
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(clip), QUrl::fromLocalFile(song)});
    // What the window system delivers: the drag enters the window, then drops.
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &drop);
    EXPECT_EQ(Outputs(w), QStringList({"clip.mp4", "song.mp4"}));
    EXPECT_TRUE(w.Tree()->isVisible()); // the list replaces the empty panel
    delete data;
}

TEST_F(AddFixture, ABatchFromTheWindow) {
    TfrmMain w(env);
    Hook(w);
    w.State().AfterConversionDoneMode = 0; // nothing to open afterwards
    w.State().ThreadCount = 2;
    w.AddPaths({clip, song, clip}, false);
    ASSERT_EQ(w.Model()->Roots().size(), 3u);
    EXPECT_TRUE(w.btnStart->isEnabled());
    EXPECT_TRUE(w.btnAddSubtitieFile->isEnabled()); // the last added task is selected
    RunWindowBatch(w, [&] {
        EXPECT_TRUE(w.State().Converting);
        EXPECT_FALSE(w.btnStart->isEnabled());
        EXPECT_FALSE(w.btnRemove->isEnabled());
        EXPECT_TRUE(w.btnStop->isEnabled());
        EXPECT_FALSE(w.Tree()->CheckAllBox()->isEnabled());
    });
    EXPECT_FALSE(w.State().Converting);
    for (const auto& r : w.Model()->Roots()) {
        EXPECT_EQ(r->Rec.Progress, 100) << r->Rec.OutputFileName.toStdString();
        EXPECT_TRUE(QFile::exists(r->Rec.OutputFileName));
    }
    EXPECT_TRUE(w.btnStart->isEnabled());
    EXPECT_FALSE(w.btnStop->isEnabled());
    EXPECT_TRUE(w.Tree()->CheckAllBox()->isEnabled());
    EXPECT_TRUE(w.btnAddSubtitieFile->isEnabled());
    EXPECT_TRUE(w.isEnabled()); // the progress window gave the main window back

    // Starting again asks before overwriting; No leaves everything as it is.
    answer = QMessageBox::No;
    w.StartClick();
    EXPECT_FALSE(w.State().Converting);
    EXPECT_TRUE(messages.last().startsWith("You will overwrite the output files, if you start conversion again."));

    // Yes: a second batch, with frames shown. Every task starts it as a new one waits, not with
    // the last run's bar and times; the progress window's gauge shows what the task's row shows.
    answer = QMessageBox::Yes;
    w.State().ShowRTPreview = true;
    w.chkEnableRealtimePreview->setChecked(true);
    bool resetSeen = false, waitingSeen = false, gaugeSeen = false;
    QObject::connect(w.Scheduler(), &TScheduler::BatchStarted, &w, [&] {
        resetSeen = true;
        for (const auto& r : w.Model()->Roots()) {
            EXPECT_EQ(r->Rec.Progress, kProgressReady);
            EXPECT_EQ(r->Rec.elespTime, "00:00 / 00:00");
            EXPECT_EQ(r->Rec.CurSecond, 0);
        }
    });
    QObject::connect(w.Scheduler(), &TScheduler::TaskProgress, &w, [&](TTaskNode* n) {
        for (const auto& r : w.Model()->Roots())
            if (!r->Rec.Converted) {
                waitingSeen = true;
                EXPECT_EQ(r->Rec.Progress, kProgressReady);
                EXPECT_EQ(r->Rec.elespTime, "00:00 / 00:00");
            }
        TfrmProgress* p = w.ProgressWindow();
        if (p && n->Rec.Progress > 0 && n->Rec.OutputFileName == p->CurentProgressFile) {
            gaugeSeen = true;
            const QString row = QString::number(n->Rec.Progress, 'f', 2) + "%";
            EXPECT_TRUE(p->spSkinGauge1->text().startsWith("Progress : " + row))
                << p->spSkinGauge1->text().toStdString();
        }
    });
    RunWindowBatch(w);
    EXPECT_TRUE(resetSeen);
    EXPECT_TRUE(waitingSeen); // two slots, three tasks: one waited while the others ran
    EXPECT_TRUE(gaugeSeen);
    for (const auto& r : w.Model()->Roots())
        EXPECT_EQ(r->Rec.Progress, 100);
}

// The end of a batch in the window: failures are reported even when no task ever started, and
// the after-conversion action follows the mode as the user chose it last.
TEST_F(AddFixture, FailuresAreReportedAtTheEndEvenWhenNothingStarted) {
    TfrmMain w(env);
    Hook(w);
    std::vector<TAfterDoneAction> actions;
    w.SetAfterDoneRunner([&](TAfterDoneAction a) { actions.push_back(a); });
    w.State().AfterConversionDoneMode = 1;
    const QString gone = Copy(clip, sandbox.filePath("src/gone.mp4"));
    w.AddPaths({gone}, false);
    ASSERT_EQ(w.Model()->Roots().size(), 1u);
    QFile::remove(gone);
    RunWindowBatch(w);
    ASSERT_FALSE(w.State().Converting);
    ASSERT_EQ(reported.size(), 2);
    EXPECT_EQ(reported[0], "1. " + gone);
    EXPECT_TRUE(reported[1].startsWith("    File open error! "));
    (void)QTest::qWaitFor([&] { return !actions.empty(); }, 5000);
    EXPECT_EQ(actions, std::vector<TAfterDoneAction>({TAfterDoneAction::OpenFolder}));
    EXPECT_TRUE(w.isEnabled());
}

TEST_F(AddFixture, ProgressWindowChoiceAndStopsDecideTheEnd) {
    const QString longClip = media->filePath("long.mp4");
    if (!QFile::exists(longClip)) {
        ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=1280x720:duration=30", "-c:v", "libx264",
                                     "-preset", "ultrafast", longClip}));
    }
    const struct {
        bool stopOne, stopAll;
        QStringList finishedLines;
        std::vector<TAfterDoneAction> actions;
    } cases[] = {
        // One task stopped: it is listed and no action follows (not even shutting down).
        {true, false, {"1. long.mp4 -- Users to stop conversion."}, {}},
        // Stop All after a single stop: no list, and a stopped batch never shuts down.
        {true, true, {}, {TAfterDoneAction::None}},
    };
    for (const auto& c : cases) {
        TfrmMain w(env);
        QStringList finished;
        SetDialogHook([&](QDialog& d) {
            if (auto* f = qobject_cast<TfrmFinished*>(&d))
                for (int i = 0; i < f->lbxErrFile->count(); ++i)
                    finished << f->lbxErrFile->item(i)->text();
            return int(QDialog::Accepted);
        });
        std::vector<TAfterDoneAction> actions;
        w.SetAfterDoneRunner([&](TAfterDoneAction a) { actions.push_back(a); });
        w.State().AfterConversionDoneMode = 0;
        w.State().ShowRTPreview = true;
        w.chkEnableRealtimePreview->setChecked(true);
        w.AddPaths({longClip}, false);
        ASSERT_EQ(w.Model()->Roots().size(), 1u);
        TTaskNode* n = w.Model()->Roots()[0].get();
        bool acted = false;
        QObject::connect(w.Scheduler(), &TScheduler::TaskProgress, &w, [&] {
            if (acted || !w.ProgressWindow())
                return;
            acted = true;
            QComboBox* combo = w.ProgressWindow()->cmbAfterConversionDone;
            combo->setCurrentIndex(3); // the user picks "Shutdown"
            emit combo->activated(3);
            w.PauseResumeClick(); // the batch ends while paused
            if (c.stopOne)
                w.Scheduler()->StopSelected({n});
            if (c.stopAll)
                w.StopAllClick(false);
        });
        RunWindowBatch(w);
        ASSERT_TRUE(acted);
        ASSERT_FALSE(w.State().Converting);
        EXPECT_EQ(w.State().AfterConversionDoneMode, 3); // the window's choice is the mode now
        EXPECT_FALSE(w.Scheduler()->Paused());
        EXPECT_EQ(w.btnPauseResume->text(), "Pause"); // the next batch starts unpaused
        // The end comes after the batch: either the list of stopped tasks or the action.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty() || !actions.empty(); }, 30000));
        // An action that wrongly followed the list would be queued with the after-done delay; a
        // timer of the same delay started now fires after it.
        bool settled = false;
        QTimer::singleShot(10, &w, [&] { settled = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 30000));
        EXPECT_EQ(finished, c.finishedLines);
        EXPECT_EQ(actions, c.actions);
    }
}

TEST_F(AddFixture, PipesSocketsAndDevicesInAFolderAreSkipped) {
    // A named pipe would block the decoder for ever: dropping its folder must still finish.
    const QString top = sandbox.filePath("odd");
    Copy(clip, top + "/a.mp4");
    ASSERT_EQ(QProcess::execute("mkfifo", {top + "/pipe.mp4"}), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", top + "/zero.mp4"));
    EXPECT_EQ(ListFolderFiles(top, false), QStringList({top + "/a.mp4"}));
    TfrmMain w(env);
    Hook(w);
    w.DropFiles({QUrl::fromLocalFile(top)}, true);
    EXPECT_EQ(Outputs(w), QStringList({"a.mp4"}));
    // Named directly, such a file is refused at once rather than opened.
    engine::TFFEncoder probe;
    engine::TFFDecoder decoder;
    TAddContext ctx;
    ctx.Build.OutPath = w.State().OutPath;
    for (const QString& path : {top + "/pipe.mp4", top + "/zero.mp4"}) {
        const TAddOutcome o = AddSourceFile(path, *w.Model(), probe, decoder, ctx);
        EXPECT_EQ(o.Result, TAddOutcome::OpenFailed) << path.toStdString();
        EXPECT_TRUE(o.Message.contains("not a regular file")) << o.Message.toStdString();
    }
}

TEST_F(AddFixture, AnEmptyOrRelativeOutputFolderCountsAsMissing) {
    QDir::setCurrent(sandbox.path());
    QDir().mkpath(sandbox.filePath("rel"));
    for (const QString& folder : {QString(), QStringLiteral("rel/")}) {
        TfrmMain w(env);
        Hook(w);
        messages.clear();
        dialogs.clear();
        w.State().OutPath = folder;
        w.findChild<QLineEdit*>("edOutPath")->setText(folder);
        w.DropFiles({QUrl::fromLocalFile(clip)}, true);
        EXPECT_FALSE(w.Model()->HasNodes()) << folder.toStdString();
        EXPECT_EQ(messages.value(0), Tr(LK::Dialog_InvalidDir)) << folder.toStdString();
    }
    EXPECT_TRUE(QDir(sandbox.filePath("rel")).isEmpty()); // nothing landed in the working folder
}

// Files of different sizes, rates and sound, merged in the window and converted: one output of
// their whole length; with a subtitle on one member the join goes through the merge script.
TEST_F(AddFixture, MergedFilesConvertToOneOutput) {
    QTemporaryDir work;
    const QString a = work.filePath("a.mp4"), b = work.filePath("b.mkv"), c = work.filePath("c.avi");
    ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1.5", "-f", "lavfi", "-i",
                                 "sine=duration=1.5:sample_rate=22050", "-c:v", "libx264", "-c:a", "aac", a}));
    ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=1", "-f", "lavfi", "-i",
                                 "sine=duration=1:sample_rate=48000", "-ac", "6", "-c:v", "libx264", "-c:a", "aac", b}));
    ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "smptebars=size=176x144:rate=15:duration=1", "-c:v", "mpeg4", c}));
    // The frame server's library script, as the program folder holds it.
    QDir().mkpath(env.ProgramFolder + "/Plugins");
    QFile::copy(QStringLiteral(CLIVORA_BIN_DIR "/Plugins/DPF.pat"), env.ProgramFolder + "/Plugins/DPF.pat");
    for (const bool viaScript : {false, true}) {
        TfrmMain w(env);
        Hook(w);
        ASSERT_TRUE(w.AddPaths({a, b, c}, false).isEmpty());
        if (viaScript) {
            TOutFileSet& S = *w.Model()->Roots()[1]->Rec.OutFileSet;
            QFile srt(work.filePath("b.srt"));
            ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
            srt.write("1\n00:00:00,000 --> 00:00:01,000\nMIDDLE\n\n");
            srt.close();
            S.SubtitleEnabled = true;
            S.SubtitleFile = srt.fileName();
        }
        w.popupMenuMergeAllFiles->trigger();
        ASSERT_EQ(w.Model()->Roots().size(), 4u);
        const TMyRec& m = w.Model()->Roots()[3]->Rec;
        EXPECT_EQ(m.MergedUseInCore, !viaScript);
        RunWindowBatch(w);
        EXPECT_EQ(m.Progress, 100) << viaScript;
        const QString out = m.OutputFileName;
        EXPECT_TRUE(QFileInfo(out).fileName().startsWith("Merge1")) << out.toStdString();
        // Only the merge was converted: its members' own outputs were not written.
        EXPECT_EQ(QDir(w.State().OutPath).entryList(QDir::Files).size(), 1) << viaScript;
        const std::string probe = test::Capture("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" +
                                                out.toStdString() + "'");
        EXPECT_NEAR(std::atof(probe.c_str()), 3.5, 0.2) << viaScript;
        QDir(w.State().OutPath).removeRecursively();
        QDir().mkpath(w.State().OutPath);
    }
}
