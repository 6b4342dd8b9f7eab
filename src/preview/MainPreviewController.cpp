/*
 * Connects the preview's buttons and seek slider to a player and keeps them in step with the
 * player's events. Play opens the focused task's output file on a one-thread pool, then posts the
 * prepared source back to this object's thread, where Opened hands it to the player. A generation
 * counter lets a stop or a newer Play drop an open that comes back late. Position events move the
 * slider inside settingSlider_ so that the move does not seek, while user moves do seek. State
 * events switch the buttons and the play or pause look. Play is offered only after SetPlayer has
 * given a player.
 */
#include "preview/MainPreviewController.h"

#include "common/ThreadHandOff.h"
#include "common/TimeText.h"
#include "conversion/LauncherProgress.h"
#include "i18n/Language.h"
#include "preview/MainPreview.h"
#include "preview/PlayerView.h"
#include "preview/Snapshot.h"
#include "tasks/TaskTree.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>

namespace clivora {

TMainPreviewController::TMainPreviewController(TMainPreview& view, TMainState& state, QObject* parent)
    : QObject(parent), view_(view), state_(state) {
    connect(view_.btnStopPlay, &QToolButton::clicked, this, &TMainPreviewController::StopPreview);
    connect(view_.btnPlay, &QToolButton::clicked, this, &TMainPreviewController::btnPlayClick);
    connect(view_.btnSnapShot, &QToolButton::clicked, this, [this] { btnSnapShotClick(); });
    QSlider* s = view_.spSkinSlider1;
    // While the user holds the slider, UserMove keeps FFPlayerPosition from moving it under the
    // hand.
    connect(s, &QSlider::sliderPressed, this, [this] { UserMove = true; });
    // On release the final value is sought once more, whatever valueChanged already did during the
    // drag.
    connect(s, &QSlider::sliderReleased, this, [this] {
        UserMove = false;
        SeekToSlider(view_.spSkinSlider1->value());
    });
    // Dragging, clicking and keys all change the value; moves made by position events do not seek.
    connect(s, &QSlider::valueChanged, this, [this](int v) {
        // settingSlider_ is raised around every programmatic setValue (position events, stop, end,
        // resize), so only user changes reach SeekToSlider.
        if (!settingSlider_)
            SeekToSlider(v);
    });
    // The slider's scale is its width in pixels: one pixel, one step.
    watchedSlider_ = s;
    // eventFilter rescales the slider's maximum on each resize, keeping the relative position;
    // FFPlayerFileOpen sets the first maximum.
    s->installEventFilter(this);
    // At most one open runs at a time; results that are no longer the newest are still dropped by
    // generation in Opened.
    opener_.setMaxThreadCount(1);
}

// Detaching clears the player's callbacks, so a player that outlives this controller no longer
// calls into it.
TMainPreviewController::~TMainPreviewController() { SetPlayer(nullptr); }

// The old player is unhooked first, so only the current player ever calls back here; a null player
// just leaves the preview detached.
void TMainPreviewController::SetPlayer(engine::TFFPlayer* player) {
    if (player_) {
        player_->OnFileOpen = nullptr;
        player_->OnPosition = nullptr;
        player_->OnState = nullptr;
        view_.PanelDisplay->Detach();
    }
    player_ = player;
    if (!player_)
        return;
    view_.PanelDisplay->Attach(player_);
    // The controller answers the open by reporting the display panel's current size as the screen
    // size through the reference parameters.
    player_->OnFileOpen = [this](engine::TFFPlayer&, int64_t d, int, int, int& sw, int& sh) {
        FFPlayerFileOpen(d, sw, sh);
    };
    player_->OnPosition = [this](engine::TFFPlayer&, int64_t pts) { FFPlayerPosition(pts); };
    player_->OnState = [this](engine::TFFPlayer&, engine::TPlayState st) { FFPlayerState(st); };
}

// Null when the host has set no Selection function or nothing has focus.
const TTaskNode* TMainPreviewController::Focused() const {
    return Selection ? Selection().Focused : nullptr;
}

bool TMainPreviewController::PlayEnabled(const TSelectionFacts& sel) const {
    return player_ && TCommandRules::Play(sel, state_);
}

void TMainPreviewController::SelectionChanged(const TSelectionFacts& sel) {
    // During a conversion the preview keeps playing across selection changes.
    if (!state_.Converting)
        StopPreview();
    view_.btnPlay->setEnabled(PlayEnabled(sel));
}

void TMainPreviewController::DisablePlay() { view_.btnPlay->setEnabled(false); }

void TMainPreviewController::ApplyPlayRule() {
    // Without a Selection function Play stays disabled.
    view_.btnPlay->setEnabled(Selection && PlayEnabled(Selection()));
}

// pauseLook true means a file plays and the button offers Pause; btnPlayClick reads PauseLook to
// choose between toggling and opening.
void TMainPreviewController::SetPlayLook(bool pauseLook) {
    view_.PauseLook = pauseLook;
    view_.btnPlay->setIcon(MakeIcon(pauseLook ? TIcon::Pause : TIcon::Play, 20));
    view_.btnPlay->setToolTip(Tr(pauseLook ? LK::Hint_PausePreHint : LK::Hint_PlayHint));
}

void TMainPreviewController::StopPreview() {
    view_.ShowCover(true);
    if (opening_) {
        // The open on its way comes back to nobody.
        ++openGen_;
        opening_ = false;
        state_.PreviewOpenning = false;
    }
    // The player's own state counts too: a file whose first state event is still on its way
    // plays already.
    if (!view_.btnStopPlay->isEnabled() && !(player_ && player_->Opened()))
        return; // nothing plays
    if (player_)
        player_->Stop(true);
    SetPlayLook(false);
    view_.Label1->setText(QStringLiteral("0:00:00 / 0:00:00"));
    // Guarded so resetting the slider to 0 does not seek the stopped player.
    settingSlider_ = true;
    view_.spSkinSlider1->setValue(0);
    settingSlider_ = false;
    view_.btnStopPlay->setEnabled(false);
    view_.btnSnapShot->setEnabled(false);
    view_.spSkinSlider1->setEnabled(false);
    view_.PanelDisplay->Clear();
    // Clears the desktop progress so it shows no stale position.
    if (Launcher)
        Launcher->Clear();
}

// Order: no focus or player does nothing; a merge holding DVDs is refused; a playing or paused
// file is toggled; otherwise the focused task's output file is opened anew.
void TMainPreviewController::btnPlayClick() {
    const TTaskNode* focused = Focused();
    if (!focused || !player_)
        return;
    // Cast away const because WriteMergeScript needs a mutable node while Focused hands out a
    // const one.
    auto* node = const_cast<TTaskNode*>(focused);
    TMyRec& rec = node->Rec;
    if (rec.ImageIndex == nkMerge && rec.MergeHasDVDs) {
        MsgBox(view_.window(), QMessageBox::Information, QString::fromLatin1(kAppTitle),
               Tr(LK::Dialog_MergeHasDVDPlayInfo));
        return;
    }
    player_->Deinterlace = true;
    // A playing file (pause look) or a paused one only toggles; nothing is reopened.
    if (view_.PauseLook || player_->PlayState() == engine::TPlayState::psPause) {
        player_->TogglePause();
        return;
    }
    // A merge plays through its merge script, written now with the members as they are.
    if (rec.ImageIndex == nkMerge && (!WriteMergeScript || !WriteMergeScript(*node)))
        return;
    // Play stays disabled until Opened or the early return below re-applies the rule, so a second
    // click cannot start a second open.
    view_.btnPlay->setEnabled(false);
    state_.PreviewOpenning = true;
    PlayID = rec.Id;
    // No output settings, or file type 2: nothing is opened, and the opening flag and Play button
    // are restored at once.
    if (rec.FileType == 2 || !rec.OutFileSet) {
        state_.PreviewOpenning = false;
        ApplyPlayRule();
        return;
    }
    view_.ShowWaiting();
    // The audio list's choice is taken by the open itself, so the file is not opened twice.
    player_->AudioStreamIndex = -1;
    player_->Mute = false;
    if (rec.ImageIndex == nkFile && ApplyAudioChoice)
        ApplyAudioChoice();
    // Opened on the worker: a slow or large file leaves the window as it is, the cover waiting.
    const std::string file = QFile::encodeName(rec.OutFileSet->FileName).toStdString();
    const std::string options = player_->InputOptions;
    // The generation is captured by the worker's job and checked when its result comes back.
    const uint64_t generation = ++openGen_;
    opening_ = true;
    // PrepareOpen runs on opener_; its result is then posted with a queued call to this object, so
    // Opened runs on the UI thread.
    HandOff([this](auto f) { opener_.start(std::move(f)); },
            [this, file, options, generation] {
                auto source =
                    std::make_shared<engine::TPreparedSource>(engine::TFFPlayer::PrepareOpen(file, options));
                HandOff(
                    [this](auto f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); },
                    [this, source, generation] { Opened(source, generation); });
            });
}

void TMainPreviewController::Opened(const std::shared_ptr<engine::TPreparedSource>& source,
                                    uint64_t generation) {
    // Dropped when a newer Play bumped the generation, StopPreview cleared opening_, or the player
    // was removed meanwhile.
    if (generation != openGen_ || !opening_ || !player_) return; // stopped or asked again meanwhile
    opening_ = false;
    const bool ok = player_->Open(std::move(*source), false);
    state_.PreviewOpenning = false;
    if (ok) {
        view_.btnPlay->setEnabled(true);
        view_.ShowCover(false);
        return;
    }
    // The cover says why nothing plays; the play button is offered again.
    view_.ShowCoverMessage(Tr(LK::Main_Preview) + QStringLiteral(": ") +
                           QString::fromStdString(player_->LastErrMsg()));
    ApplyPlayRule();
}

// Negative streams are ignored; the tag is remembered even with no player, for AudioStreamTag.
void TMainPreviewController::SetAudioStream(int stream) {
    if (stream < 0)
        return;
    audioTag_ = stream;
    if (!player_)
        return;
    // exchange returns the previous index: choosing stream 1 while 1 already plays makes changed
    // false and no seek is made.
    const bool changed = player_->AudioStreamIndex.exchange(stream) != stream;
    // The player takes the stream at a seek: going to where it is makes the change heard at once.
    if (changed && player_->Opened())
        player_->Seek(player_->CurrentPTS());
}

void TMainPreviewController::SetMute(bool mute) {
    if (player_)
        player_->Mute = mute;
}

void TMainPreviewController::FFPlayerFileOpen(int64_t duration, int& screenWidth, int& screenHeight) {
    FDuration = duration;
    // One slider step per pixel, at least 1: a 600-pixel slider gets maximum 600.
    view_.spSkinSlider1->setMaximum(std::max(1, view_.spSkinSlider1->width()));
    screenWidth = view_.PanelDisplay->width();
    screenHeight = view_.PanelDisplay->height();
}

void TMainPreviewController::FFPlayerPosition(int64_t pts) {
    // The time text follows every position, even while the slider is held.
    view_.Label1->setText(GetTimeStr(0, pts) + QStringLiteral(" / ") + GetTimeStr(0, FDuration));
    QSlider* s = view_.spSkinSlider1;
    // Qt already reports the primary button, with swapped buttons taken into account.
    if (pts >= 0 && FDuration > 0 && !(QGuiApplication::mouseButtons() & Qt::LeftButton) && !UserMove) {
        settingSlider_ = true;
        s->setValue(static_cast<int>(static_cast<int64_t>(s->maximum()) * pts / FDuration));
        settingSlider_ = false;
    }
    // The launcher gets the slider's fraction, 150 of 600 giving 0.25.
    if (Launcher && s->maximum() > 0)
        Launcher->Show(static_cast<double>(s->value()) / s->maximum());
    const TTaskNode* f = Focused();
    // The focus moved to another task than the one that started playing, or to none: playback
    // stops.
    if (!f || f->Rec.Id != PlayID)
        StopPreview();
}

void TMainPreviewController::SeekToSlider(int value) {
    if (!player_ || !player_->Opened() || FDuration <= 0)
        return;
    // The reverse of FFPlayerPosition's mapping: value 150 of maximum 600 with duration 120000
    // seeks to 30000; the maximum is at least 1 so the division never is by zero.
    const int max = std::max(1, view_.spSkinSlider1->maximum());
    const int64_t at = FDuration * value / max;
    player_->Seek(at);
    // The time follows the seek at once, also while paused, when no position comes.
    view_.Label1->setText(GetTimeStr(0, at) + QStringLiteral(" / ") + GetTimeStr(0, FDuration));
}

void TMainPreviewController::FFPlayerState(engine::TPlayState st) {
    // Any state event replaces the waiting cover with the cover picture.
    view_.ShowCoverPicture();
    using engine::TPlayState;
    if (!Focused()) {
        // Stopped first: with its button disabled the stop would leave the file playing.
        StopPreview();
        view_.btnPlay->setEnabled(false);
        view_.btnStopPlay->setEnabled(false);
        view_.btnSnapShot->setEnabled(false);
        return;
    }
    switch (st) {
    case TPlayState::psPlay:
    case TPlayState::psResume:
        view_.btnPlay->setEnabled(true);
        view_.btnStopPlay->setEnabled(true);
        view_.btnSnapShot->setEnabled(true);
        SetPlayLook(true);
        break;
    case TPlayState::psPause:
        SetPlayLook(false);
        view_.btnStopPlay->setEnabled(true);
        view_.btnSnapShot->setEnabled(true);
        ApplyPlayRule();
        break;
    case TPlayState::psStep:
        // A single step changes neither the buttons nor the look.
        break;
    case TPlayState::psStop:
    case TPlayState::psEnd:
        view_.btnStopPlay->setEnabled(false);
        ApplyPlayRule();
        SetPlayLook(false);
        view_.btnSnapShot->setEnabled(false);
        view_.Label1->setText(QStringLiteral("00:00 / 00:00"));
        settingSlider_ = true;
        view_.spSkinSlider1->setValue(0);
        settingSlider_ = false;
        view_.spSkinSlider1->repaint();
        if (Launcher)
            Launcher->Clear();
        if (st == TPlayState::psEnd && player_) {
            // The file waits paused at its start; Play plays it again.
            player_->Seek(0, engine::sfBackward | engine::sfAny);
            player_->TogglePause();
        }
        break;
    }
    // After every state the slider is usable exactly when Stop is.
    view_.spSkinSlider1->setEnabled(view_.btnStopPlay->isEnabled());
}

QString TMainPreviewController::GetSaveImageFile() const {
    const TTaskNode* f = Focused();
    // With no focus, empty name and caption are passed, so the name is built from the folder
    // alone.
    return clivora::GetSaveImageFile(state_.SnapshotFolder, f ? f->Rec.InputFileName : QString(),
                                     f ? f->Rec.Caption : QString(), state_.ImageFormats);
}

QString TMainPreviewController::btnSnapShotClick() {
    // The folder is checked before anything is read from the player; every failure returns an
    // empty name.
    if (state_.SnapshotFolder.isEmpty() || !QDir(state_.SnapshotFolder).exists()) {
        MsgBox(view_.window(), QMessageBox::Critical, Tr(LK::Dialog_CaptionError), Tr(LK::Dialog_InvalidSnapshotDir));
        if (ShowSnapshotSettings)
            ShowSnapshotSettings();
        return {};
    }
    if (!player_)
        return {};
    const engine::TBitmap frame = player_->CurrentFrame();
    if (!frame.Bits || frame.Width <= 0)
        return {}; // nothing on screen yet
    // The player's picture is copied: it stays the player's.
    const QImage picture = QImage(frame.Bits, frame.Width, frame.Height, frame.Stride, QImage::Format_RGB32).copy();
    const QString name = GetSaveImageFile();
    QString error;
    if (!SaveSnapshot(picture, name, state_.ImageFormats, &error)) {
        MsgBox(view_.window(), QMessageBox::Critical, Tr(LK::Dialog_CaptionError), name + QStringLiteral("\n") + error);
        return {};
    }
    emit SnapshotSaved(name);
    return name;
}

bool TMainPreviewController::eventFilter(QObject* watched, QEvent* e) {
    if (watched == watchedSlider_ && e->type() == QEvent::Resize && FDuration > 0) {
        // Keep the position when the slider's scale follows its new width.
        QSlider* s = watchedSlider_;
        // Example: value 150 of 600, the slider grows to 800 pixels, at 0.25 gives the new value
        // 200.
        const double at = s->maximum() > 0 ? static_cast<double>(s->value()) / s->maximum() : 0;
        settingSlider_ = true;
        s->setMaximum(std::max(1, s->width()));
        s->setValue(static_cast<int>(at * s->maximum()));
        settingSlider_ = false;
    }
    // The event is never consumed, so the slider still handles its resize.
    return QObject::eventFilter(watched, e);
}

} // namespace clivora
