/*
 * Lays out the batch progress dialog and keeps it in step with the running tasks. Each task gets a
 * preview tab whose tooltip holds its output path, the key used by every lookup. A 500 ms timer
 * calls Step, which shows the dialog and disables the main window while tabs exist, and hides it
 * and re-enables the main window when none are left. The gauge follows the selected tab through
 * the TaskProgress hook. Pause, stopping and the after-done choice go out through the other
 * std::function hooks; an empty hook does nothing, or counts as a refusal where a bool is
 * expected.
 */
#include "conversion/ProgressWindow.h"

#include "common/Numbers.h"

#include "i18n/Language.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace clivora {

// Example: a 1280 × 720 picture on a 480 × 300 tab has a ratio within 16:9, so it takes the full
// height with a width of 533, and its left edge is (480 − 533) / 2 = −26, which cuts both sides. A
// 1920 × 800 picture on the same tab takes the full width with a height of 200, and its top is 50.
QRect FitPreviewPicture(int bw, int bh, int tw, int th) {
    // Before any picture has arrived the size is 0 × 0, so the label gets an empty rectangle and
    // shows nothing.
    if (bw <= 0 || bh <= 0 || tw <= 0 || th <= 0) return {};
    // Products in integers first; the left or top offset drops its remainder toward zero.
    if (static_cast<double>(bw) / bh <= 1.7777777777777777778) {
        // The product is taken in 64 bits so that large sizes cannot overflow int.
        const int w = static_cast<int>(RoundHalfEven(static_cast<double>(int64_t{bw} * th) / bh));
        return {(tw - w) / 2, 0, w, th};
    }
    const int h = static_cast<int>(RoundHalfEven(static_cast<double>(int64_t{bh} * tw) / bw));
    return {0, (th - h) / 2, tw, h};
}

namespace {

// A task's preview tab: black, with the picture stretched over the place FitPreviewPicture gives
// it, again whenever the tab changes its size.
class TPreviewTab : public QWidget {
public:
    TPreviewTab() {
        setObjectName(QStringLiteral("TabSheet"));
        setStyleSheet(QStringLiteral("background: black;"));
        setMinimumSize(320, 180);
        FImage = new QLabel(this);
        FImage->setObjectName(QStringLiteral("FImage"));
        // The pixmap is stretched over whatever geometry Fit sets, so scaling comes from the
        // label's rectangle alone.
        FImage->setScaledContents(true);
    }
    void SetPicture(const QImage& picture) {
        // The size is kept so that a later resize can refit the label without reading the pixmap
        // back.
        pictureSize_ = picture.size();
        FImage->setPixmap(QPixmap::fromImage(picture));
        Fit();
    }
    QLabel* FImage;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        Fit();
    }

private:
    void Fit() {
        FImage->setGeometry(
            FitPreviewPicture(pictureSize_.width(), pictureSize_.height(), width(), height()));
    }
    QSize pictureSize_;
};

} // namespace

// main_ is the window that Step disables while tasks run and that the destructor and closeEvent
// enable again.
TfrmProgress::TfrmProgress(QWidget* mainWindow, int afterDoneMode) : QDialog(mainWindow), main_(mainWindow) {
    setObjectName(QStringLiteral("TfrmProgress"));
    auto* v = new QVBoxLayout(this);
    gbRealtimePreview = new QGroupBox(this);
    gbRealtimePreview->setObjectName(QStringLiteral("gbRealtimePreview"));
    auto* gv = new QVBoxLayout(gbRealtimePreview);
    PageControlFPreview = new QTabWidget(gbRealtimePreview);
    PageControlFPreview->setObjectName(QStringLiteral("PageControlFPreview"));
    PageControlFPreview->setTabPosition(QTabWidget::South);
    // A tab's close button only asks the user, through CloseTab; the tab is removed later by
    // RemoveTask when its task ends.
    PageControlFPreview->setTabsClosable(true);
    PageControlFPreview->setMinimumSize(480, 300);
    gv->addWidget(PageControlFPreview);
    v->addWidget(gbRealtimePreview, 1);

    spSkinGauge1 = new QProgressBar(this);
    spSkinGauge1->setObjectName(QStringLiteral("spSkinGauge1"));
    spSkinGauge1->setRange(0, 100);
    spSkinGauge1->setValue(0);
    spSkinGauge1->setFormat(QStringLiteral("0.00%"));
    spSkinGauge1->setAlignment(Qt::AlignCenter);
    // Wide enough for the whole line of the selected task on one row.
    spSkinGauge1->setMinimumWidth(spSkinGauge1->fontMetrics().horizontalAdvance(
                                      QStringLiteral("Progress : 100.00% , Time Elapsed / Remaining : 0:00:00 / "
                                                     "0:00:00 , File Size : 1000.00MB")) + 24);
    v->addWidget(spSkinGauge1);

    auto* row = new QHBoxLayout;
    lblAfterDone = new QLabel(this);
    lblAfterDone->setObjectName(QStringLiteral("lblAfterDone"));
    cmbAfterConversionDone = new QComboBox(this);
    cmbAfterConversionDone->setObjectName(QStringLiteral("cmbAfterConversionDone"));
    // At least 120 pixels, and wide enough that no choice is cut in this font.
    cmbAfterConversionDone->setMinimumWidth(120);
    cmbAfterConversionDone->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->setSpacing(2);
    row->addWidget(lblAfterDone);
    row->addWidget(cmbAfterConversionDone);
    row->addStretch(1);
    row->setSpacing(8);
    btnPauseResume = new QPushButton(this);
    btnPauseResume->setObjectName(QStringLiteral("btnPauseResume"));
    btnStop = new QPushButton(this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnMin = new QPushButton(this);
    btnMin->setObjectName(QStringLiteral("btnMin"));
    for (QPushButton* b : {btnPauseResume, btnStop, btnMin}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    v->addLayout(row);

    // The combo box must be filled before its index is set; the clamp keeps any stored mode within
    // the six choices.
    UpdateLanguage();
    cmbAfterConversionDone->setCurrentIndex(std::clamp(afterDoneMode, 0, 5));
    UserClosed = true;
    CurentIndex = 0;

    // activated fires only on a user's choice, so the combo box refilled by UpdateLanguage does
    // not report a change.
    connect(cmbAfterConversionDone, &QComboBox::activated, this, [this](int mode) {
        if (AfterDoneChanged)
            AfterDoneChanged(mode);
    });
    connect(btnPauseResume, &QPushButton::clicked, this, [this] {
        if (PauseResume)
            PauseResume();
        // Run after the hook so that the button caption follows the new paused state that IsPaused
        // reports.
        UpdateLanguage();
    });
    connect(btnStop, &QPushButton::clicked, this, [this] {
        if (StopAll)
            StopAll();
    });
    connect(btnMin, &QPushButton::clicked, this, [this] {
        // Minimising the window that owns us takes the whole program down.
        if (main_)
            main_->showMinimized();
        showMinimized();
    });
    connect(PageControlFPreview, &QTabWidget::currentChanged, this, &TfrmProgress::TabShown);
    connect(PageControlFPreview, &QTabWidget::tabCloseRequested, this, &TfrmProgress::CloseTab);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TfrmProgress::Step);
    Timer1->start();
}

// The main window was disabled by Step; it is enabled again here so it is never left locked.
TfrmProgress::~TfrmProgress() {
    if (main_)
        main_->setEnabled(true);
}

void TfrmProgress::UpdateLanguage() {
    setWindowTitle(Tr(LK::TrialInfo_Title));
    btnStop->setText(Tr(LK::TrialInfo_Stop));
    const bool paused = IsPaused && IsPaused();
    btnPauseResume->setText(paused ? Tr(LK::Main_Menu_Actions_Resume) : Tr(LK::Main_Menu_Actions_Pause));
    btnMin->setText(Tr(LK::TrialInfo_Min));
    lblAfterDone->setText(Tr(LK::Options_AfterConDone) + QStringLiteral(" : "));
    // clear() resets the current index to −1, so the choice is read before the refill and put back
    // afterwards.
    const int keep = cmbAfterConversionDone->currentIndex();
    cmbAfterConversionDone->clear();
    cmbAfterConversionDone->addItems({Tr(LK::Options_NoAction), Tr(LK::Options_OpenFolder), Tr(LK::Options_Exit),
                                      Tr(LK::Options_Shutdown), Tr(LK::Options_Hibernate), Tr(LK::Options_Standby)});
    OfferPowerChoices(*cmbAfterConversionDone);
    if (keep >= 0)
        cmbAfterConversionDone->setCurrentIndex(keep);
}

// A linear search by tooltip path; −1 when no tab belongs to that path.
int TfrmProgress::TabOf(const QString& path) const {
    for (int i = 0; i < PageControlFPreview->count(); ++i)
        if (PageControlFPreview->tabToolTip(i) == path)
            return i;
    return -1;
}

void TfrmProgress::ShowPicture(const QString& path, const QImage& picture) {
    int i = TabOf(path);
    if (i < 0) {
        auto* view = new TPreviewTab;
        // Blocking signals stops addTab and setCurrentIndex from firing currentChanged, so
        // TabShown runs exactly once below, after the tooltip it reads has been set.
        const QSignalBlocker quiet(PageControlFPreview);
        i = PageControlFPreview->addTab(view, QString());
        PageControlFPreview->setTabToolTip(i, path);
        // A new task's tab comes to the front, which names it and points the gauge at it.
        PageControlFPreview->setCurrentIndex(i);
        TabShown(i);
    }
    if (auto* view = dynamic_cast<TPreviewTab*>(PageControlFPreview->widget(i))) view->SetPicture(picture);
}

void TfrmProgress::RemoveTask(const QString& path) {
    const int i = TabOf(path);
    if (i < 0)
        return;
    QWidget* w = PageControlFPreview->widget(i);
    // removeTab does not delete the page, so it is deleted by hand. When the last tab goes, Step
    // hides the dialog at once instead of waiting for the timer.
    PageControlFPreview->removeTab(i);
    delete w;
    if (PageControlFPreview->count() == 0)
        Step();
}

void TfrmProgress::TabShown(int index) {
    if (index < 0)
        return;
    // A tab is named only once, with the next number from CurentIndex, so tabs are numbered in the
    // order they were first shown.
    if (PageControlFPreview->tabText(index).isEmpty())
        PageControlFPreview->setTabText(index, Tr(LK::TrialInfo_Task) + QStringLiteral(" ") +
                                                   QString::number(++CurentIndex));
    CurentProgressFile = PageControlFPreview->tabToolTip(index);
    gbRealtimePreview->setTitle(QFileInfo(CurentProgressFile).fileName());
    Step();
}

void TfrmProgress::Step() {
    if (PageControlFPreview->count() > 0) {
        // This branch runs only while the main window is still enabled, which in practice means
        // the first Step after tabs appear, so the dialog is centred once per showing.
        if (main_ && main_->isEnabled()) {
            main_->setEnabled(false);
            setEnabled(true); // a child of the main window would follow it otherwise
            // Centred over the main window each time it appears (while it stays up, it stays
            // where the user moved it).
            adjustSize();
            const QRect m = main_->frameGeometry();
            move(m.center() - rect().center());
            show();
            raise();
        }
    } else {
        hide();
        if (main_)
            main_->setEnabled(true);
    }
    RefreshGauge();
}

void TfrmProgress::RefreshGauge() {
    if (!TaskProgress)
        return;
    QString text;
    const double value = TaskProgress(CurentProgressFile, text);
    // A result of 0, with no task found or no progress yet, leaves the gauge as it was.
    if (value > 0) {
        spSkinGauge1->setFormat(text);
        spSkinGauge1->setValue(static_cast<int>(RoundHalfEven(value)));
    }
}

void TfrmProgress::CloseTab(int index) {
    // The tab stays; its task stops when the user says so and the tab goes with the task.
    const QString path = PageControlFPreview->tabToolTip(index);
    if (MsgBox(this, QMessageBox::Question, QString::fromLatin1(kAppTitle) + QStringLiteral(" - ") + Tr(LK::Dialog_Stop),
               Tr(LK::Dialog_StopSelect), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (StopTask)
        StopTask(path);
}

// Routing Escape through close() means it goes through closeEvent and its stop question.
void TfrmProgress::reject() { close(); }

void TfrmProgress::closeEvent(QCloseEvent* e) {
    // With UserClosed set, the dialog closes only if StopAll reports that everything stopped. An
    // empty hook or a refusal keeps it open and keeps the main window locked. When UserClosed is
    // cleared, the dialog closes without asking.
    if (UserClosed) {
        const bool stopped = StopAll && StopAll();
        if (!stopped) {
            e->ignore();
            if (main_)
                main_->setEnabled(false);
            setEnabled(true);
            return;
        }
    }
    if (main_)
        main_->setEnabled(true);
    e->accept();
}

} // namespace clivora
