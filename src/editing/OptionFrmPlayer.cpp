// The edit window's preview player: play, pause, stop and restart, the buffering cover, the
// player's events, and the three hooks that put the flips, negation, overlays, crop frame and
// channel choice into what it plays.
#include "common/TimeText.h"
#include "editing/OptionFrm.h"
#include "editing/PictureAdjust.h"
#include "editing/PreviewHooks.h"
#include "editing/RadioGroup.h"
#include "editing/TrimTrack.h"
#include "editing/WaitSpinner.h"
#include "engine/Logger.h"
#include "i18n/Language.h"
#include "preview/PlayerView.h"
#include "ui/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

namespace clivora {

using engine::TPlayState;

void TfrmOption::BuildPlayer() {
    ScreenPreview->Attach(&FFPlayer1);
    FFPlayer1.OnFileOpen = [this](engine::TFFPlayer&, int64_t d, int w, int h, int& sw, int& sh) {
        FFPlayer1FileOpen(d, w, h, sw, sh);
    };
    FFPlayer1.OnPosition = [this](engine::TFFPlayer&, int64_t pts) { FFPlayer1Position(pts); };
    FFPlayer1.OnState = [this](engine::TFFPlayer&, TPlayState s) { FFPlayer1State(s); };
    FFPlayer1.OnVideoHook = [this](engine::TFFPlayer&, engine::TBitmap& b, int64_t pts, bool& update) {
        FFPlayer1VideoHook(b, pts, update);
    };
    FFPlayer1.OnFrameHook = [this](engine::TFFPlayer&, AVFrame* f, int fmt, int w, int h, int64_t pts) {
        FFPlayer1FrameHook(f, fmt, w, h, pts);
    };
    FFPlayer1.OnAudioHook = [this](engine::TFFPlayer&, int64_t pts, uint8_t* s, int bytes, int rate, int ch) {
        FFPlayer1AudioHook(pts, s, bytes, rate, ch);
    };
    TimerPlay = new QTimer(this);
    TimerPlay->setObjectName(QStringLiteral("TimerPlay"));
    TimerPlay->setInterval(500);
    TimerPlay->setSingleShot(true);
    connect(TimerPlay, &QTimer::timeout, this, &TfrmOption::TimerPlayTimer);
    connect(btnPlay, &QToolButton::clicked, this, &TfrmOption::btnPlayClick);
    connect(btnStop, &QToolButton::clicked, this, &TfrmOption::btnStopClick);
    connect(this, &TfrmOption::PreviewRestartRequested, this, &TfrmOption::RePlay);
    btnStop->setToolTip(Tr(LK::Hint_StopPreHint));
    SetPlayImage(0);
}

void TfrmOption::SetScriptFolders(const QString& programFolder, const QString& tempFolder) {
    scriptEnv_.ProgramFolder = programFolder;
    scriptEnv_.TempFolder = tempFolder;
}

// ---------------------------------------------------------------------------------------------
// Play, stop, restart

void TfrmOption::SetPlayImage(int image) {
    playImage_ = image;
    btnPlay->setIcon(MakeIcon(image == 1 ? TIcon::Pause : TIcon::Play, 16));
    btnPlay->setToolTip(Tr(image == 1 ? LK::Hint_PausePreHint : LK::Hint_PlayHint));
}

void TfrmOption::SetPreviewReady(bool ready) {
    previewReady_ = ready;
    for (QWidget* w :
         std::initializer_list<QWidget*>{Panel4, btnCancel, btnOk, btnSaveAsDefault, btnApplyToAlls})
        w->setEnabled(ready);
    PanelBuffering->setVisible(!ready);
    if (!ready) PanelBuffering->raise();
}

QString TfrmOption::GetPreviewFileName() {
    if (!FOutFileSet) return {};
    TOutFileSet& S = *FOutFileSet;
    // Without a place for scripts the source plays as it is.
    if (scriptEnv_.TempFolder.isEmpty()) return S.FileName;
    TPreviewControls c;
    c.ExternalDecoder = chbUseExternaDecoder->isChecked();
    c.AutoPadItem = std::max(0, cboAutoPadBlackBarOrCropLeftRight->currentIndex());
    c.SubtitleGroupChecked = chkEnableSubtitle->isChecked();
    c.SubtitleFileText = edtSubtitleFile->text();
    c.CropGroupChecked = chkCrop->isChecked();
    try {
        const QString name = GetAVSFileName(S, c, scriptMemo_, scriptEnv_);
        if (name != S.FileName) previewScripts_ << name;
        return name;
    } catch (const std::exception& e) {
        // The source itself is the next best preview.
        engine::TFFLogger::Instance().Log(engine::TLogLevel::llWarning,
                                          std::string("Edit preview: no preview script: ") + e.what());
        return S.FileName;
    }
}

void TfrmOption::DeletePreviewScripts() {
    for (const QString& path : std::as_const(previewScripts_))
        QFile::remove(path);
    previewScripts_.clear();
}

void TfrmOption::PreparePlayer() {
    openFilter_ =
        PreviewFilterText(FBrightness, FSaturation, FHue, cmbRotate->currentIndex() > 0 ? Degree : 0);
    FFPlayer1.VideoFilters = openFilter_.toStdString();
    FFPlayer1.Deinterlace = true;
    FFPlayer1.VerticalFlip = VerticalFlip;
    // The player places the picture by the source's shape; a turned picture has the other one.
    const bool turned = cmbRotate->currentIndex() > 0 && Degree > 0;
    FFPlayer1.AspectRatio =
        AspectRatio <= 0 && turned && vw_ > 0 && vh_ > 0 ? float(vh_) / float(vw_) : AspectRatio;
    FFPlayer1.AudioStreamIndex = mainAudioStream_;
    resendFilter_ = false;
    SyncHooks();
}

void TfrmOption::StartPreview() {
    PreparePlayer();
    btnPlay->setEnabled(false);
    btnStop->setEnabled(false);
    SetPreviewReady(false);
    if (FOutFileSet) FOutFileSet->toAVSFile = false;
    const QString name = GetPreviewFileName();
    // No message for a file that does not open: the preview stays black.
    if (name.isEmpty() || !FFPlayer1.Open(QFile::encodeName(name).toStdString(), false))
        ScreenPreview->Clear();
    btnPlay->setEnabled(true);
    btnStop->setEnabled(true);
    SetPreviewReady(true);
}

void TfrmOption::btnPlayClick() {
    if (playImage_ == 1 || FFPlayer1.PlayState() == TPlayState::psPause) {
        FFPlayer1.TogglePause();
        return;
    }
    StartPreview();
}

void TfrmOption::btnStopClick() {
    FFPlayer1.Stop(true);
}

void TfrmOption::RePlay() {
    // A hidden window plays nothing; the next show starts from the settings then.
    if (!isVisible()) return;
    const int64_t p = FFPlayer1.CurrentPTS();
    FFPlayer1.Stop(true);
    PreparePlayer();
    btnPlay->setEnabled(false);
    btnStop->setEnabled(false);
    SetPreviewReady(false);
    if (FOutFileSet) FOutFileSet->toAVSFile = false;
    const QString name = GetPreviewFileName();
    if (!name.isEmpty() && FFPlayer1.Open(QFile::encodeName(name).toStdString(), false)) {
        layoutTags_ = 0;
        btnPlay->setEnabled(true);
        btnStop->setEnabled(true);
        SetPreviewReady(true);
    } else {
        // The cover stays until an open succeeds, but the window can still be closed.
        btnOk->setEnabled(true);
        btnCancel->setEnabled(true);
    }
    if (p > 0) SeekPreview(p);
}

void TfrmOption::TimerPlayTimer() {
    TimerPlay->stop();
    btnPlayClick();
    if (chkCutClip->isChecked() && StartPositionFrames > 0) SeekPreview(StartPositionFrames);
}

void TfrmOption::SeekPreview(int64_t t) {
    if (FFPlayer1.Opened()) {
        FFPlayer1.Seek(t);
        // The player builds its filter again from the text it opened with.
        SendPictureCommands();
        resendFilter_ = true;
    }
    ShowPosition(t);
}

void TfrmOption::SendPictureCommands() {
    if (!FFPlayer1.Opened()) return;
    FFPlayer1.SendVideoFilterCommand("hue", "b", FilterCommandArg(FBrightness).toStdString());
    FFPlayer1.SendVideoFilterCommand("hue", "s", FilterCommandArg(FSaturation).toStdString());
    FFPlayer1.SendVideoFilterCommand("hue", "H", FilterCommandArg(FHue).toStdString());
}

// ---------------------------------------------------------------------------------------------
// The player's events (user-interface thread)

void TfrmOption::FFPlayer1FileOpen(int64_t duration, int, int, int& screenWidth, int& screenHeight) {
    screenWidth = ScreenPreview->width();
    screenHeight = ScreenPreview->height();
    if (duration > 0) FDuration = duration;
    lblCurrentPTS->setText(QStringLiteral("0:00:00/0:00:00"));
    trcPreview->setMaximum(static_cast<int>(FDuration / 1000000));
    SetTrackValue(0);
}

void TfrmOption::FFPlayer1Position(int64_t pts) {
    LayoutAfterOpen();
    ShowPosition(pts);
    if (resendFilter_) {
        // The first picture after a seek has come, so the filter is the rebuilt one: the
        // commands sent with the seek may have reached the old one.
        resendFilter_ = false;
        SendPictureCommands();
    }
}

void TfrmOption::FFPlayer1State(TPlayState state) {
    btnPlay->setEnabled(true);
    switch (state) {
    case TPlayState::psPlay:
    case TPlayState::psResume:
        SetPlayImage(1);
        break;
    case TPlayState::psPause:
    case TPlayState::psStep:
        SetPlayImage(0);
        break;
    case TPlayState::psStop:
        ScreenPreview->Clear();
        SetPlayImage(0);
        break;
    case TPlayState::psEnd:
        // Back to the start, waiting paused; the pause reports itself.
        ShowPosition(0);
        trcPreview->repaint();
        FFPlayer1.Seek(0, engine::sfBackward | engine::sfAny);
        SendPictureCommands();
        resendFilter_ = true;
        FFPlayer1.TogglePause();
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Hooks (player threads)

void TfrmOption::FFPlayer1VideoHook(engine::TBitmap& b, int64_t pts, bool&) {
    THookState s;
    {
        std::lock_guard lock(FLock);
        s = hook_; // shared copies: no pixels or text are copied
    }
    if (s.HoriFlip) MirrorRows(b);
    if (s.Negate) NegatePixels(b);
    if (s.ImageOn && OverlayShownAt(s.ImageStart, s.ImageEnd, pts))
        BlendOverlay(b, s.Overlay, s.ImageAt.X, s.ImageAt.Y, s.Transparent, s.Alpha);
    if (s.TextOn && OverlayShownAt(s.TextStart, s.TextEnd, pts))
        DrawOverlayText(b, s.Text, s.Font, s.TextColor, s.TextAt.X, s.TextAt.Y);
}

void TfrmOption::FFPlayer1FrameHook(AVFrame* frame, int, int width, int height, int64_t) {
    std::lock_guard lock(FLock);
    const TEdgeRect r = FrameToPicture(hook_.Frame, hook_.VideoR, width, height);
    if (hook_.MouseCroping && !boxesPosted_.exchange(true)) {
        // The boxes are controls: they follow the frame on the user-interface thread.
        QMetaObject::invokeMethod(
            this,
            [this] {
                boxesPosted_ = false;
                CropBoxesFromFrame();
            },
            Qt::QueuedConnection);
    }
    BrightenCropFrame(frame->data[0], frame->linesize[0], width, height, r);
}

void TfrmOption::FFPlayer1AudioHook(int64_t, uint8_t* samples, int bytes, int, int channels) {
    KeepOneChannel(samples, bytes, channels, channel_);
}

} // namespace clivora
