#pragma once
// The progress window of a batch with the realtime preview on: a tab of pictures per running
// task, the gauge of the selected one, Pause, Stop, Minimise and the after-conversion choice.
#include <QDialog>
#include <QRect>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace clivora {

// Where a picture of bw × bh pixels lies on a preview tab of tw × th: a picture of 16:9 or
// narrower takes the tab's whole height (its sides cut off on a narrower tab), a wider one the
// whole width; centred either way.
QRect FitPreviewPicture(int bw, int bh, int tw, int th);

class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    TfrmProgress(QWidget* mainWindow, int afterDoneMode);
    ~TfrmProgress() override;
    void UpdateLanguage();

    // What the window asks of the rest of the program.
    std::function<double(const QString& path, QString& text)> TaskProgress;
    std::function<void()> PauseResume;
    std::function<bool()> StopAll;           // asks first; true when everything was stopped
    std::function<void(const QString& path)> StopTask;
    std::function<void(int mode)> AfterDoneChanged;
    std::function<bool()> IsPaused;

    // A picture of the task writing path; its tab is made with the first one.
    void ShowPicture(const QString& path, const QImage& picture);
    void RemoveTask(const QString& path);
    void Step(); // the 500 ms refresh
    // The gauge from the selected task's row; also run at each progress event of a task.
    void RefreshGauge();

    bool UserClosed = true;
    QString CurentProgressFile;
    int CurentIndex = 0;

    QGroupBox* gbRealtimePreview = nullptr;
    QTabWidget* PageControlFPreview = nullptr;
    QProgressBar* spSkinGauge1 = nullptr;
    QPushButton *btnPauseResume = nullptr, *btnStop = nullptr, *btnMin = nullptr;
    QLabel* lblAfterDone = nullptr;
    QComboBox* cmbAfterConversionDone = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override; // Escape closes like the title bar's button

private:
    int TabOf(const QString& path) const;
    void TabShown(int index);
    void CloseTab(int index);
    QWidget* main_;
};

} // namespace clivora
