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
#include <QSet>
#include <QTabWidget>
#include <QTest>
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

    // The window is looked at right after it handled each of the scheduler's events.
    int most = 0, pictures = 0;
    bool mainDisabledWhileShown = true, gaugeMoved = false;
    QSet<QString> captions;
    auto look = [&] {
        const int n = w.PageControlFPreview->count();
        most = std::max(most, n);
        for (int i = 0; i < n; ++i)
            if (!w.PageControlFPreview->tabText(i).isEmpty())
                captions << w.PageControlFPreview->tabText(i);
        if (n > 0 && !(w.isVisible() && !mainWindow.isEnabled()))
            mainDisabledWhileShown = false;
    };
    QObject::connect(scheduler.get(), &TScheduler::PreviewPicture, &w, [&](const QString& path) {
        look();
        for (int i = 0; i < w.PageControlFPreview->count(); ++i) {
            auto* view = w.PageControlFPreview->widget(i)->findChild<QLabel*>("FImage");
            if (w.PageControlFPreview->tabToolTip(i) == path && view && !view->pixmap().isNull())
                ++pictures;
        }
    });
    QObject::connect(scheduler.get(), &TScheduler::TaskEnded, &w, look);
    QObject::connect(scheduler.get(), &TScheduler::TaskProgress, &w, [&](TTaskNode* n) {
        look();
        if (n->Rec.OutputFileName != w.CurentProgressFile || n->Rec.Progress <= 0)
            return;
        // What the window's refresh timer does every 500 ms, done at the event so that a batch
        // quicker than the timer is still seen: the gauge shows the selected task.
        EXPECT_TRUE(w.Timer1->isActive());
        w.Step();
        EXPECT_NEAR(w.spSkinGauge1->value(), n->Rec.Progress, 1.0);
        EXPECT_TRUE(w.spSkinGauge1->text().startsWith("Progress : ")) << w.spSkinGauge1->text().toStdString();
        gaugeMoved = true;
    });
    ASSERT_TRUE(RunBatch());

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

// Every task's tab is named as it comes; while up, the window stays where the user moved it,
// and each time it appears it is centred; the after-conversion box shows its longest choice whole.
TEST(ProgressWindowLook, NamedTabsAPlaceThatStaysAndWholeChoices) {
    QWidget mainWindow;
    mainWindow.resize(900, 700);
    mainWindow.show();
    TfrmProgress w(&mainWindow, 1);
    const QImage picture(32, 24, QImage::Format_ARGB32);
    w.ShowPicture("/x/a.mp4", picture);
    w.ShowPicture("/x/b.mp4", picture);
    w.Step();
    ASSERT_TRUE(w.isVisible());
    EXPECT_LE((w.frameGeometry().center() - mainWindow.frameGeometry().center()).manhattanLength(), 4);
    EXPECT_EQ(w.PageControlFPreview->tabText(0), "Task  1");
    EXPECT_EQ(w.PageControlFPreview->tabText(1), "Task  2");
    EXPECT_EQ(w.CurentProgressFile, "/x/b.mp4"); // the gauge follows the newest task

    // While it is up, a new task does not move it from where the user put it.
    const QPoint moved = w.pos() + QPoint(-37, 23);
    w.move(moved);
    w.ShowPicture("/x/c.mp4", picture);
    w.Step();
    EXPECT_EQ(w.pos(), moved);
    EXPECT_EQ(w.PageControlFPreview->tabText(2), "Task  3");
    // Hidden when no task runs, it comes back centred over the main window, as it first came.
    for (const char* t : {"/x/a.mp4", "/x/b.mp4", "/x/c.mp4"})
        w.RemoveTask(t);
    w.Step();
    EXPECT_FALSE(w.isVisible());
    w.ShowPicture("/x/d.mp4", picture);
    w.Step();
    ASSERT_TRUE(w.isVisible());
    EXPECT_LE((w.frameGeometry().center() - mainWindow.frameGeometry().center()).manhattanLength(), 4);
    EXPECT_EQ(w.PageControlFPreview->tabText(0), "Task  4");

    QComboBox* done = w.cmbAfterConversionDone;
    EXPECT_EQ(done->currentText(), "Open Output Folder");
    EXPECT_GE(done->width(), std::max(120, done->sizeHint().width()));
    w.UserClosed = false;
}

// A picture of 16:9 or narrower takes the tab's height, a wider one its width, centred.
TEST(ProgressWindowLook, PicturesAreFittedToTheirTab) {
    const struct {
        int bw, bh, tw, th;
        QRect fit;
    } cases[] = {
        {1920, 1080, 640, 400, {-35, 0, 711, 400}}, // exactly 16:9 takes the height; its sides are cut
        {2350, 1000, 640, 400, {0, 64, 640, 272}},  // 2.35:1 takes the width
        {640, 480, 640, 400, {53, 0, 533, 400}},    // 4:3 takes the height
        {480, 270, 960, 540, {0, 0, 960, 540}},     // a small picture grows to a large tab
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitPreviewPicture(c.bw, c.bh, c.tw, c.th), c.fit)
            << c.bw << "x" << c.bh << " on " << c.tw << "x" << c.th;
    EXPECT_TRUE(FitPreviewPicture(0, 0, 640, 400).isEmpty());

    // On the window: a small 16:9 picture fills the height of a larger tab that is narrower
    // than 16:9 (its sides cut off); a large 2.35:1 picture is seen whole on a smaller tab, its
    // left and right edges at the tab's.
    QWidget mainWindow;
    mainWindow.show();
    TfrmProgress w(&mainWindow, 1);
    w.UserClosed = false;
    QImage small(192, 108, QImage::Format_RGB32);
    small.fill(Qt::red);
    w.ShowPicture("/x/small.mp4", small);
    w.Step();
    ASSERT_TRUE(w.isVisible());
    QWidget* tab = w.PageControlFPreview->currentWidget();
    tab->resize(640, 400);
    QImage seen = tab->grab().toImage();
    for (const QPoint p : {QPoint(320, 1), QPoint(320, 398), QPoint(1, 1), QPoint(638, 398)})
        EXPECT_EQ(seen.pixel(p), QColor(Qt::red).rgb()) << p.x() << "," << p.y();

    QImage wide(2350, 1000, QImage::Format_RGB32);
    wide.fill(Qt::green);
    for (int y = 0; y < wide.height(); ++y)
        for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 2342, 2343, 2344, 2345, 2346, 2347, 2348, 2349})
            wide.setPixel(x, y, qRgb(0, 0, 255)); // blue edges
    w.ShowPicture("/x/wide.mp4", wide);
    tab = w.PageControlFPreview->currentWidget();
    tab->resize(640, 400);
    seen = tab->grab().toImage();
    auto blue = [&](int x) { return qBlue(seen.pixel(x, 200)) > 200 && qGreen(seen.pixel(x, 200)) < 60; };
    EXPECT_TRUE(blue(0));
    EXPECT_TRUE(blue(639));
    EXPECT_GT(qGreen(seen.pixel(320, 200)), 200);
    EXPECT_GT(qGreen(seen.pixel(320, 65)), 200); // the picture: rows 64 to 335
    EXPECT_GT(qGreen(seen.pixel(320, 334)), 200);
    EXPECT_EQ(seen.pixel(320, 62), QColor(Qt::black).rgb());  // above it
    EXPECT_EQ(seen.pixel(320, 337), QColor(Qt::black).rgb()); // below it
}
