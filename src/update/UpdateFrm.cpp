/*
 * Modal window that runs one TUpdateDownload and shows its progress. The first showEvent queues
 * StartDownload, which builds the request from the public fields and calls Begin, then either
 * closes at once through Timer2, shows the end, or starts Timer1, whose ticks read Received for
 * the gauge, the rate and the launcher progress. The download's callback comes on a part thread
 * and reaches DownloadDone through a queued invokeMethod on the window. reject, CancelDownload and
 * btnFinishClick decide how the window closes, and closing_ lets the final accept or reject
 * through.
 */
#include "update/UpdateFrm.h"

#include "common/ThreadHandOff.h"
#include "conversion/LauncherProgress.h"
#include "i18n/Language.h"
#include "ui/Dialogs.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <climits>

namespace clivora {

TfrmUpdate::TfrmUpdate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("TfrmUpdate"));
    setModal(true);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setMinimumHeight(48);
    spSkinGauge1 = new QProgressBar(this);
    spSkinGauge1->setObjectName(QStringLiteral("spSkinGauge1"));
    spSkinGauge1->setFormat(QStringLiteral("%p%"));
    spSkinGauge1->setValue(0);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnFinish = new QPushButton(this);
    btnFinish->setObjectName(QStringLiteral("btnFinish"));
    btnFinish->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnFinish);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(spSkinGauge1);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setInterval(100);
    Timer2->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TfrmUpdate::Timer1Timer);
    // Accepts once, after the short delay, so the full gauge is seen before the window closes.
    connect(Timer2, &QTimer::timeout, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmUpdate::CancelDownload);
    connect(btnFinish, &QPushButton::clicked, this, &TfrmUpdate::btnFinishClick);
    UpdateLanguage();
}

TfrmUpdate::~TfrmUpdate() {
    // Reset before the launcher is cleared; the download's destructor joins its threads, so no
    // callback is queued after this.
    download_.reset(); // cancels and waits for the part threads
    if (launcher_) launcher_->Clear();
}

void TfrmUpdate::UpdateLanguage() {
    setWindowTitle(QString::fromLatin1(kAppTitle) + QStringLiteral(" - ") + Tr(LK::Update_Caption));
    btnCancel->setText(Tr(LK::Saveas_Cancel));
    btnFinish->setText(Tr(LK::Saveas_OK));
}

void TfrmUpdate::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // started_ keeps later show events from starting a second download.
    if (!started_) {
        started_ = true;
        // After the window is on the screen, as the first activation.
        QTimer::singleShot(0, this, &TfrmUpdate::StartDownload);
    }
}

// Bytes in gauge units, capped at INT_MAX for the int cast.
int TfrmUpdate::GaugeValue(qint64 bytes) const {
    return static_cast<int>(std::min<qint64>(bytes / gaugeUnit_, INT_MAX));
}

void TfrmUpdate::StartDownload() {
    started_ = true;
    Label1->setText(Tr(LK::Update_downloading));
    // Example: 5,000,000,000 bytes give a unit of 5,000,000,000 / 2,147,483,647 + 1 = 3, so the
    // maximum is 1,666,666,666 and fits an int.
    gaugeUnit_ = std::max<qint64>(1, UpdateSize / INT_MAX + 1);
    // At least 1, so a size of 0 does not give the busy indicator a 0 to 0 bar shows.
    spSkinGauge1->setMaximum(std::max(1, GaugeValue(UpdateSize)));
    TDownloadRequest request;
    request.Url = UpdateUrl.toStdString();
    request.Size = UpdateSize;
    request.Parts = ThreadCount;
    request.Sha256 = UpdateSha256.toStdString();
    request.Folder = QFile::encodeName(UpdateFolder).toStdString();
    // The result comes from the download's own thread.
    download_ = std::make_unique<TUpdateDownload>(request, [this](const TDownloadResult& r) {
        // The callback must not touch widgets from the part thread; it only queues DownloadDone on
        // the window's thread, with the result captured by value.
        HandOff([this](auto f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); },
                [this, r] { DownloadDone(r); });
    });
    std::string error;
    switch (download_->Begin(&error)) {
    // No callback comes in this case, so the window sets its own results.
    case TUpdateDownload::TStart::AlreadyComplete:
        btnCancel->hide();
        spSkinGauge1->setValue(spSkinGauge1->maximum());
        UpdateReady = true;
        finished_ = true;
        Timer2->start();
        return;
    case TUpdateDownload::TStart::Failed:
        // Begin fails without a callback, so the end is shown here.
        LastError = QString::fromStdString(error);
        finished_ = true;
        ShowEnd(Tr(LK::Update_Failed));
        return;
    case TUpdateDownload::TStart::Downloading:
        break;
    }
    ResumeDown = download_->Resuming();
    ResumeDownStr = ResumeDown ? Tr(LK::Update_Resume) : QString();
    // Starting from the bytes already on disk keeps the first tick from counting them as speed.
    lastTotal_ = download_->Received();
    spSkinGauge1->setValue(GaugeValue(lastTotal_));
    launcher_ = std::make_unique<TLauncherProgress>();
    Timer1->start();
}

void TfrmUpdate::Timer1Timer() {
    if (!download_) return;
    const qint64 total = download_->Received();
    // Ticks are a second apart, so the step is the bytes per second; a drop, such as a part
    // truncated before a retry, shows as 0.
    const qint64 speed = std::max<qint64>(0, total - lastTotal_);
    lastTotal_ = total;
    // Passed to asprintf's %s as UTF-8 bytes.
    const QByteArray resume = ResumeDownStr.toUtf8();
    const QString rate =
        speed > 1054728
            ? QString::asprintf("  - %s [ %.2f MB/s ]", resume.constData(), speed / 1054729.0)
            : QString::asprintf("  - %s [ %3d KB/s ]", resume.constData(), static_cast<int>(speed / 1027));
    Label1->setText(Tr(LK::Update_downloading) + rate);
    spSkinGauge1->setValue(GaugeValue(total));
    if (launcher_ && UpdateSize > 0)
        launcher_->Show(static_cast<double>(total) / static_cast<double>(UpdateSize));
}

void TfrmUpdate::DownloadDone(const TDownloadResult& result) {
    // Set first so reject now acts as OK instead of asking to cancel.
    finished_ = true;
    Timer1->stop();
    if (launcher_) launcher_->Clear();
    // A cancel the user confirmed stands, even when the last part came in while it was asked.
    if (result.Outcome == TDownloadOutcome::Cancelled || UpdateCanceled)
        return; // the cancel questions close the window
    // Only Ready counts; a Failed outcome keeps its error for the log.
    UpdateReady = result.Outcome == TDownloadOutcome::Ready;
    if (!UpdateReady) {
        LastError = QString::fromStdString(result.Error);
        qWarning("The update download failed: %s", qPrintable(LastError));
    }
    ShowEnd(Tr(UpdateReady ? LK::Update_Finished : LK::Update_Failed));
}

void TfrmUpdate::ShowEnd(const QString& text) {
    spSkinGauge1->hide();
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setText(text);
    btnFinish->show();
    btnCancel->hide();
    btnFinish->setFocus();
}

void TfrmUpdate::CancelDownload() {
    // On No nothing changes and the download goes on.
    if (MsgBox(this, QMessageBox::Question, windowTitle(), Tr(LK::Update_Confirmation),
               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    UpdateCanceled = true;
    UpdateReady = false;
    if (download_) download_->Cancel();
    Timer1->stop();
    if (MsgBox(this, QMessageBox::Question, windowTitle(),
               QString(Tr(LK::Update_HomePageDownload)).replace(QStringLiteral("%s"), QStringLiteral("\n\n")),
               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        OpenHomePage();
    // Lets the reject below pass straight through.
    closing_ = true;
    QDialog::reject();
}

void TfrmUpdate::btnFinishClick() {
    // Without a ready installer, OK opens the web page for a manual download.
    if (!UpdateReady) OpenHomePage();
    closing_ = true;
    accept();
}

void TfrmUpdate::reject() {
    // Passes at once after a confirmed close, or when the download ended without the end shown,
    // which is Timer2's quick close.
    if (closing_ || (finished_ && !btnFinish->isVisible())) {
        QDialog::reject();
        return;
    }
    if (finished_) // the end is shown: closing is OK
        btnFinishClick();
    else
        CancelDownload();
}

// Both accept and reject end here, so the progress timer and launcher are cleared on every close.
void TfrmUpdate::done(int r) {
    Timer1->stop();
    if (launcher_) launcher_->Clear();
    QDialog::done(r);
}

void TfrmUpdate::OpenHomePage() {
    if (!HomePage.isEmpty()) OpenWebPage(QUrl(HomePage));
}

} // namespace clivora
