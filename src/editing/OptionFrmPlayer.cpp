// The edit window's preview player: play, pause, stop and restart, the buffering cover, the
// player's events, and the three hooks that put the flips, negation, overlays, crop frame and
// channel choice into what it plays.
#include "common/ThreadHandOff.h"
#include "common/TimeText.h"
#include "editing/OptionFrm.h"
#include "editing/PictureAdjust.h"
#include "editing/PreviewHooks.h"
#include "editing/PreviewOpening.h"
#include "editing/RadioGroup.h"
#include "editing/TimeEdit.h"
#include "editing/TrimTrack.h"
#include "editing/WaitSpinner.h"
#include "engine/Logger.h"
#include "i18n/Language.h"
#include "preview/PlayerView.h"
#include "tasks/TaskTree.h"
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
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(0);
    connect(refreshTimer_, &QTimer::timeout, this, [this] {
        if (FFPlayer1.PlayState() == TPlayState::psPause) RefreshPreview();
    });
    // Opens one at a time, so an open never overtakes the reading asked for before it.
    opener_.setMaxThreadCount(1);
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

void TfrmOption::DeletePreviewScripts() {
    for (const QString& path : std::as_const(previewScripts_))
        QFile::remove(path);
    previewScripts_.clear();
}

float TfrmOption::PlayerAspectRatio() const {
    // The player places the picture by the source's shape; a turned picture has the other one.
    const bool turned = cmbRotate->currentIndex() > 0 && Degree > 0;
    return AspectRatio <= 0 && turned && vw_ > 0 && vh_ > 0 ? float(vh_) / float(vw_) : AspectRatio;
}

void TfrmOption::PreparePlayer() {
    FFPlayer1.VideoFilters =
        PreviewFilterText(FBrightness, FSaturation, FHue, cmbRotate->currentIndex() > 0 ? Degree : 0)
            .toStdString();
    FFPlayer1.Deinterlace = true;
    FFPlayer1.VerticalFlip = VerticalFlip;
    FFPlayer1.AspectRatio = PlayerAspectRatio();
    FFPlayer1.AudioStreamIndex = mainAudioStream_;
    resendFilter_ = false;
    SyncHooks();
}

void TfrmOption::StartOpening(bool probe, bool open, bool restart, int64_t seekTo) {
    auto job = std::make_shared<TPreviewOpening>();
    if (probe) {
        // A merge task's source is its script, which the player reads.
        job->ProbeFile = EditFileIndex == nkMerge ? QString() : fFileName;
        probing_ = !job->ProbeFile.isEmpty();
        if (!probing_) {
            lblCurrentPTS->setText(QString());
            return;
        }
    }
    if (open) {
        if (!FOutFileSet) return;
        job->Open = true;
        job->Settings = *FOutFileSet;
        job->Controls.ExternalDecoder = chbUseExternaDecoder->isChecked();
        job->Controls.AutoPadItem = std::max(0, cboAutoPadBlackBarOrCropLeftRight->currentIndex());
        job->Controls.SubtitleGroupChecked = chkEnableSubtitle->isChecked();
        job->Controls.SubtitleFileText = edtSubtitleFile->text();
        job->Controls.CropGroupChecked = chkCrop->isChecked();
        job->ProgramFolder = scriptEnv_.ProgramFolder;
        job->TempFolder = scriptEnv_.TempFolder;
        job->State = tree_.State();
        job->InputOptions = FFPlayer1.InputOptions;
        job->SeekTo = seekTo;
        opening_ = true;
        openingSeek_ = seekTo;
    }
    const uint64_t generation = open ? ++openGen_ : ++probeGen_;
    // The job reads and writes only its own copies; the result comes back through this
    // window's event queue, and the pool, a member, waits for a job still running when the
    // window goes.
    HandOff([this](auto f) { opener_.start(std::move(f)); },
            [this, job, generation, restart] {
                RunPreviewOpening(*job);
                HandOff(
                    [this](auto f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); },
                    [this, job, generation, restart] { OpeningDone(job, generation, restart); });
            });
}

void TfrmOption::ApplyProbe(const TPreviewOpening& job) {
    if (!job.Probed) {
        lblCurrentPTS->setText(QString());
        return;
    }
    FDuration = job.Duration;
    if (vw_ <= 0 || vh_ <= 0) { // a task not probed for its picture: the decoder knows it
        vw_ = job.Width;
        vh_ = job.Height;
    }
    if (FDuration > 0) {
        // The source's length where the boxes still show what they showed when the window
        // opened: what the user typed meanwhile stays.
        TTimeEdit* boxes[3] = {edtEndTime, edtAddTextEndTime, edtAddImgEndTime};
        const bool toEnd[3] = {true, FOutFileSet && FOutFileSet->AddTextEndTimeValue == 0,
                               FOutFileSet && FOutFileSet->AddImgEndTimeValue == 0};
        for (int i = 0; i < 3; ++i)
            if (toEnd[i] && boxes[i]->text() == endTextsAtShow_[i])
                boxes[i]->setText(FormatTimeText(FDuration));
    }
    trcPreview->setMaximum(static_cast<int>(FDuration / 1000000));
    SetTrackValue(0);
    lblCurrentPTS->setText(QStringLiteral("0:00:00/0:00:00"));
    edtStartTimeChange();
    UpdateMarkerLooks();
}

void TfrmOption::OpeningDone(const std::shared_ptr<TPreviewOpening>& job, uint64_t generation, bool restart) {
    const bool current =
        isVisible() && FOutFileSet && (job->Open ? generation == openGen_ : generation == probeGen_);
    const bool wroteScript =
        job->Open && !job->PreviewName.isEmpty() && job->PreviewName != job->Settings.FileName;
    if (!current) {
        if (wroteScript) QFile::remove(job->PreviewName); // asked for by an open nobody waits for
        return;
    }
    if (!job->Open) {
        probing_ = false;
        ApplyProbe(*job);
        return;
    }
    opening_ = false;
    // What the script writer settled for the task, and the counters it moved.
    if (wroteScript) previewScripts_ << job->PreviewName;
    TOutFileSet& S = *FOutFileSet;
    S.toAVSFile = job->Settings.toAVSFile;
    S.ChangeToDisplayAspectRatio = job->Settings.ChangeToDisplayAspectRatio;
    S.hasAutoPadBlackBar = job->Settings.hasAutoPadBlackBar;
    S.hasAutoCropLeftRight = job->Settings.hasAutoCropLeftRight;
    TMainState& state = tree_.State();
    state.AVSFileCount = std::max(state.AVSFileCount, job->State.AVSFileCount);
    state.SRTFileCount = std::max(state.SRTFileCount, job->State.SRTFileCount);

    // No message for a file that does not open.
    const bool opened = job->Prepared && FFPlayer1.Open(std::move(*job->Prepared), false);
    job->Prepared.reset();
    if (opened || !restart) {
        if (!opened) ScreenPreview->Clear(); // Play: the window is usable, showing nothing
        if (restart) layoutTags_ = 0;
        btnPlay->setEnabled(true);
        btnStop->setEnabled(true);
        SetPreviewReady(true);
    } else {
        // A restart that failed: the cover stays until an open succeeds, but the window can
        // still be closed.
        btnOk->setEnabled(true);
        btnCancel->setEnabled(true);
    }
    if (job->SeekTo > 0) SeekPreview(job->SeekTo);
}

void TfrmOption::StartPreview(int64_t seekTo) {
    PreparePlayer();
    btnPlay->setEnabled(false);
    btnStop->setEnabled(false);
    SetPreviewReady(false);
    if (FOutFileSet) FOutFileSet->toAVSFile = false;
    StartOpening(false, true, false, seekTo);
}

void TfrmOption::btnPlayClick() {
    if (playImage_ == 1 || FFPlayer1.PlayState() == TPlayState::psPause) {
        FFPlayer1.TogglePause();
        return;
    }
    StartPreview(-1);
}

void TfrmOption::btnStopClick() {
    FFPlayer1.Stop(true);
}

void TfrmOption::RePlay() {
    // A hidden window plays nothing; the next show starts from the settings then.
    if (!isVisible()) return;
    // Asked again while opening: the new open goes where the last one was to go.
    const int64_t p = opening_ ? openingSeek_ : FFPlayer1.CurrentPTS();
    FFPlayer1.Stop(true);
    PreparePlayer();
    btnPlay->setEnabled(false);
    btnStop->setEnabled(false);
    SetPreviewReady(false);
    if (FOutFileSet) FOutFileSet->toAVSFile = false;
    StartOpening(false, true, true, p);
}

void TfrmOption::RefreshPreview() {
    if (!FFPlayer1.Opened()) return;
    FFPlayer1.Refresh();
    SendPictureCommands();
    resendFilter_ = true;
}

void TfrmOption::RefreshPausedPicture() {
    if (refreshTimer_ && FFPlayer1.PlayState() == TPlayState::psPause && !refreshTimer_->isActive())
        refreshTimer_->start();
}

void TfrmOption::TimerPlayTimer() {
    TimerPlay->stop();
    const int64_t seekTo = chkCutClip->isChecked() && StartPositionFrames > 0 ? StartPositionFrames : -1;
    if (playImage_ == 1 || FFPlayer1.PlayState() == TPlayState::psPause) {
        FFPlayer1.TogglePause();
        if (seekTo > 0) SeekPreview(seekTo);
        return;
    }
    StartPreview(seekTo);
}

void TfrmOption::SeekPreview(int64_t t) {
    if (FFPlayer1.Opened()) {
        FFPlayer1.Seek(t);
        // The player builds its filter again at a seek: the commands go to the new one.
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
