#pragma once
// The update window: downloads the installer in parallel parts with the progress, the speed and
// the launcher's progress, and ends with OK (ready, or the web page for a manual download) or
// Cancel. Created, shown modally and freed by the main window; user-interface thread. The
// download's threads report through a queued call, and the window waits for them when it goes.
#include "update/UpdateDownload.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace clivora {

class TLauncherProgress;

class TfrmUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUpdate(QWidget* parent = nullptr);
    ~TfrmUpdate() override;

    // Set by the opener before the window is shown.
    int ThreadCount = 5;
    QString UpdateUrl;
    qint64 UpdateSize = 0;
    QString UpdateSha256; // empty when the service gave none
    QString UpdateFolder; // trailing '/'
    QString HomePage;     // the product's web page; empty: none to open

    // Results.
    bool UpdateReady = false;
    bool UpdateCanceled = false;
    bool ResumeDown = false;
    QString ResumeDownStr;
    QString LastError; // why the download failed, for the log

    QLabel* Label1 = nullptr;
    QProgressBar* spSkinGauge1 = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnFinish = nullptr;
    QTimer* Timer1 = nullptr; // progress, every second
    QTimer* Timer2 = nullptr; // closes the window 100 ms after an installer was found complete

    void UpdateLanguage();
    // Runs on the window's first activation.
    void StartDownload();
    void Timer1Timer();
    void CancelDownload();
    void btnFinishClick();
    bool Finished() const { return finished_; }

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override; // Escape and the window manager's close ask as Cancel does
    void done(int r) override;

private:
    void DownloadDone(const TDownloadResult& result);
    void ShowEnd(const QString& text);
    void OpenHomePage();
    int GaugeValue(qint64 bytes) const;

    std::unique_ptr<TUpdateDownload> download_;
    std::unique_ptr<TLauncherProgress> launcher_;
    qint64 lastTotal_ = 0;
    qint64 gaugeUnit_ = 1; // the gauge counts in units of this many bytes (it holds 31 bits)
    bool started_ = false;
    bool finished_ = false;
    bool closing_ = false;
};

} // namespace clivora
