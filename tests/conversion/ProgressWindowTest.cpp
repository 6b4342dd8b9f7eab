// The progress window of a batch with the realtime preview on, fed by a real scheduler.
#include "BatchFixture.h"
#include "conversion/ProgressText.h"
#include "conversion/ProgressWindow.h"
#include "ui/Dialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

struct PreviewBatch : clivora::testing::BatchFixture {
    QWidget mainWindow;
    void SetUp() override {
        BatchFixture::SetUp();
        scheduler->Preview = true;
    }
};

} // namespace

TEST_F(PreviewBatch, TabsFollowTheRunningTasksAndTheGaugeTheSelectedOne) {
    TTaskNode* a = Add(Make("a.mp4", 3, "320x240"));
    TTaskNode* b = Add(Make("b.mp4", 3, "320x240"));
    ASSERT_TRUE(a && b);
    // The output folder changed after the tasks were added: the builder moves their outputs,
    // and the tabs must follow the files as they are written.
    state.OutPath = dir.filePath("elsewhere") + "/";
    QDir().mkpath(state.OutPath);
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
    ASSERT_TRUE(RunBatch());
    watch.stop();

    EXPECT_EQ(most, 2);           // one tab per running task, never more than the slots
    EXPECT_GT(pictures, 0);
    EXPECT_TRUE(captions.contains("Task  1"));
    EXPECT_TRUE(mainDisabledWhileShown);
    EXPECT_TRUE(gaugeMoved);
    EXPECT_TRUE(a->Rec.OutputFileName.startsWith(state.OutPath));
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
