// The progress window of a batch with the realtime preview on, fed by a real scheduler.
#include "conversion/ProgressText.h"
#include "conversion/ProgressWindow.h"
#include "conversion/Scheduler.h"
#include "engine/Decoder.h"
#include "i18n/Language.h"
#include "tasks/AddSource.h"
#include "tasks/TaskTreeModel.h"
#include "ui/Dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

struct PreviewBatch : ::testing::Test {
    QTemporaryDir dir;
    TMainState state;
    std::unique_ptr<TTaskTreeModel> model;
    std::unique_ptr<TScheduler> scheduler;
    engine::TFFEncoder probe;
    engine::TFFDecoder decoder;
    QWidget mainWindow;

    void SetUp() override {
        ResetLanguage();
        state.OutPath = dir.filePath("out") + "/";
        QDir().mkpath(state.OutPath);
        state.ThreadCount = 2;
        model = std::make_unique<TTaskTreeModel>(state);
        scheduler = std::make_unique<TScheduler>(*model, state);
        scheduler->Timing = {10, 20, 20, 10, 20, 200};
        scheduler->Build.EncoderExists = [](const QString& n) { return engine::EncoderExists(n.toStdString()); };
        scheduler->Preview = true;
    }
    TTaskNode* Add(const QString& name) {
        const QString path = dir.filePath(name);
        QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3",
                                     "-c:v", "libx264", "-preset", "ultrafast", path});
        TAddContext ctx;
        ctx.ProfileStr =
            QStringLiteral("General Video||MP4 160||MP4 160||mp4||1&MP4@160*120&x264&Original&200&44100&aac&2&96+");
        ctx.Build = scheduler->Build;
        ctx.Build.OutPath = state.OutPath;
        const TAddOutcome o = AddSourceFile(path, *model, probe, decoder, ctx);
        EXPECT_EQ(o.Result, TAddOutcome::Added) << o.Message.toStdString();
        return o.Node;
    }
};

} // namespace

TEST_F(PreviewBatch, TabsFollowTheRunningTasksAndTheGaugeTheSelectedOne) {
    TTaskNode* a = Add("a.mp4");
    TTaskNode* b = Add("b.mp4");
    ASSERT_TRUE(a && b);
    TfrmProgress w(&mainWindow, 1);
    EXPECT_EQ(w.cmbAfterConversionDone->currentIndex(), 1);
    EXPECT_EQ(w.spSkinGauge1->text(), "0.00%");
    w.TaskProgress = [&](const QString& path, QString& text) { return TaskProgressText(*model, path, text); };
    QObject::connect(scheduler.get(), &TScheduler::PreviewPicture, &w, &TfrmProgress::ShowPicture);
    QObject::connect(scheduler.get(), &TScheduler::TaskEnded, &w, &TfrmProgress::RemoveTask);

    int most = 0, pictures = 0;
    bool mainDisabledWhileShown = true, gaugeMoved = false;
    QSet<QString> captions;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const int n = w.PageControlFPreview->count();
        most = std::max(most, n);
        for (int i = 0; i < n; ++i) {
            if (!w.PageControlFPreview->tabText(i).isEmpty())
                captions << w.PageControlFPreview->tabText(i);
            auto* view = qobject_cast<QLabel*>(w.PageControlFPreview->widget(i));
            if (view && !view->pixmap().isNull())
                ++pictures;
        }
        if (n > 0 && w.isVisible() && mainWindow.isEnabled())
            mainDisabledWhileShown = false;
        if (w.spSkinGauge1->value() > 0 && w.spSkinGauge1->text().startsWith("Progress : "))
            gaugeMoved = true;
    });
    watch.start(50);
    QEventLoop loop;
    QObject::connect(scheduler.get(), &TScheduler::BatchEnded, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    scheduler->StartBatch();
    loop.exec();
    watch.stop();

    EXPECT_EQ(most, 2);           // one tab per running task, never more than the slots
    EXPECT_GT(pictures, 0);
    EXPECT_TRUE(captions.contains("Task  1"));
    EXPECT_TRUE(mainDisabledWhileShown);
    EXPECT_TRUE(gaugeMoved);
    EXPECT_EQ(w.PageControlFPreview->count(), 0); // every tab went with its task
    w.Step();
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(PreviewBatch, ClosingTheWindowMeansStopAll) {
    TfrmProgress w(&mainWindow, 0);
    bool stopAnswer = false;
    int asked = 0;
    w.StopAll = [&] { ++asked; return stopAnswer; };
    w.ShowPicture("/x/out.mp4", QImage(32, 24, QImage::Format_ARGB32));
    w.Step();
    ASSERT_TRUE(w.isVisible());
    EXPECT_FALSE(w.close()); // the user said No
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(mainWindow.isEnabled());
    stopAnswer = true;
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(mainWindow.isEnabled());
    // The scheduler closing it at the batch's end asks nothing.
    w.UserClosed = false;
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_EQ(asked, 2);

    // Closing a tab asks; Yes stops that task only.
    QString stopped;
    w.StopTask = [&](const QString& p) { stopped = p; };
    QMessageBox::StandardButton answer = QMessageBox::No;
    SetMessageBoxHook([&](QWidget*, QMessageBox::Icon, const QString&, const QString&, QMessageBox::StandardButtons) { return answer; });
    emit w.PageControlFPreview->tabCloseRequested(0);
    EXPECT_TRUE(stopped.isEmpty());
    answer = QMessageBox::Yes;
    emit w.PageControlFPreview->tabCloseRequested(0);
    EXPECT_EQ(stopped, "/x/out.mp4");
    EXPECT_EQ(w.PageControlFPreview->count(), 1); // the tab goes with the task, not before
    SetMessageBoxHook({});
}

TEST(TaskProgressText, NoTaskWritingThePathGivesTheEmptyText) {
    TMainState state;
    TTaskTreeModel model(state);
    QString text;
    EXPECT_EQ(TaskProgressText(model, "/out/A.mp4", text), 0);
    EXPECT_EQ(text, "0:00:00|:00:00");
}
