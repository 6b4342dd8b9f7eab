// The edit window's trim page and preview area: the clip list, the two time boxes with their
// leave rules, and the position track with its thumb, markers and selection bar, which follow the
// preview player and seek it.
#include "common/TimeText.h"
#include "editing/ClipList.h"
#include "editing/OptionFrm.h"
#include "editing/TimeEdit.h"
#include "editing/TrimTrack.h"
#include "i18n/Language.h"
#include "tasks/TMyRec.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTreeWidget>
#include <cmath>

namespace clivora {
namespace {

// The track's usable width in pixels, starting at x = kTrackLeft. A time maps to seconds / max *
// 459 + 3. For example, 50 s on a 100 s track gives 229.5 + 3 = 232.5, which rounds to 232.
constexpr int kTrackPixels = 459; // usable part of the track, from x = 3
constexpr int kTrackLeft = 3;

// std::nearbyint rounds in the current floating-point rounding mode. In the default to-nearest
// mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Only play and resume count as playing; pause, step, stop and end do not. Callers resume after a
// drag only when this was true before it.
bool IsPlaying(engine::TPlayState s) {
    return s == engine::TPlayState::psPlay || s == engine::TPlayState::psResume;
}

} // namespace

// Wires the trim page. Time-box edits re-check whether Add is allowed, and leaving a box applies
// its leave rule. The clip buttons act on the selected list item, and the track, markers and thumb
// are handled in eventFilter.
void TfrmOption::ConnectTrim() {
    connect(edtStartTime, &TTimeEdit::Left, this, &TfrmOption::edtStartTimeExit);
    connect(edtEndTime, &TTimeEdit::Left, this, &TfrmOption::edtEndTimeExit);
    connect(edtStartTime, &QLineEdit::textChanged, this, &TfrmOption::edtStartTimeChange);
    connect(edtEndTime, &QLineEdit::textChanged, this, &TfrmOption::edtStartTimeChange);
    connect(btnStartTime, &QPushButton::clicked, this, &TfrmOption::btnStartTimeClick);
    connect(btnEndTime, &QPushButton::clicked, this, &TfrmOption::btnEndTimeClick);
    connect(btnAddClip, &QPushButton::clicked, this, &TfrmOption::btnAddClipClick);
    connect(btnModifyClip, &QPushButton::clicked, this, &TfrmOption::btnModifyClipClick);
    connect(btnDeleteClip, &QPushButton::clicked, this, &TfrmOption::btnDeleteClipClick);
    connect(lbClipList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { lbClipListItemClick(item); });
    // Moving through the list with the keys picks clips as clicks do.
    connect(lbClipList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The focus test keeps setCurrentItem calls from add and delete from acting as a pick,
        // which would seek and overwrite both time boxes.
        if (item && lbClipList->hasFocus()) lbClipListItemClick(item);
    });
    // The clip buttons stay off until the time boxes hold a range with start before end, or a clip
    // is picked.
    btnAddClip->setEnabled(false);
    btnModifyClip->setEnabled(false);
    btnDeleteClip->setEnabled(false);
    chbMergeOneFile->setEnabled(false);

    // The track and the pictures over it are moved by hand: their mouse events come here.
    for (QWidget* w : std::initializer_list<QWidget*>{trcPreview, Image2, Image3, Image5})
        w->installEventFilter(this);
    // Going into a time box pauses the preview.
    edtStartTime->installEventFilter(this);
    edtEndTime->installEventFilter(this);
    // trackSetting_ skips changes made by SetTrackValue, and FTrackChanging skips mouse holds,
    // which seek on their own. What is left comes from the keyboard.
    connect(trcPreview, &QSlider::valueChanged, this, [this](int value) {
        if (trackSetting_ || FTrackChanging) return;
        SeekToTrackValue(value); // the keyboard moved it
    });
}

// ---------------------------------------------------------------------------------------------
// Clip list

QStringList TfrmOption::ClipTexts() const {
    // Column 1 holds each clip's "start-end" caption; the captions come back in list order.
    QStringList l;
    for (int i = 0; i < lbClipList->topLevelItemCount(); ++i)
        l << lbClipList->topLevelItem(i)->text(1);
    return l;
}

void TfrmOption::AddClipItem(const QString& caption) {
    auto* item = new QTreeWidgetItem(lbClipList);
    // Constructing the item with the list as parent has already inserted it, so the count includes
    // it and the first clip is numbered 1.
    item->setText(0, Tr(LK::OutputSettings_Clip) + u' ' + QString::number(lbClipList->topLevelItemCount()));
    item->setText(1, caption);
    item->setIcon(0, NodeKindIcon(nkTrim));
}

// Closes the gaps after a delete: removing clip 2 of 3 turns the old clip 3 into clip 2.
void TfrmOption::RenumberClips() {
    for (int i = 0; i < lbClipList->topLevelItemCount(); ++i)
        lbClipList->topLevelItem(i)->setText(0, Tr(LK::OutputSettings_Clip) + u' ' + QString::number(i + 1));
}

void TfrmOption::UpdateMergeEnabled() {
    chbMergeOneFile->setEnabled(lbClipList->topLevelItemCount() > 1);
}

void TfrmOption::UpdateModifyEnabled() {
    // Modify needs a valid range (Add enabled), a non-empty list and a selection.
    btnModifyClip->setEnabled(btnAddClip->isEnabled() && lbClipList->topLevelItemCount() > 0 &&
                              !lbClipList->selectedItems().isEmpty());
}

void TfrmOption::btnAddClipClick() {
    // A merge task takes no clips; it only shows the information message.
    if (EditFileIndex == nkMerge) {
        MsgBox(this, QMessageBox::Information, QString::fromLatin1(kAppTitle),
               Tr(LK::OutputSettings_CutInfo));
        return;
    }
    // Read before the new item is added. Delete and Modify follow whether something was selected
    // before the click, even though the new item is selected afterwards.
    const bool hadSelection = !lbClipList->selectedItems().isEmpty();
    AddClipItem(edtStartTime->TimeText() + u'-' + edtEndTime->TimeText());
    const bool on = lbClipList->topLevelItemCount() > 0 && hadSelection;
    btnDeleteClip->setEnabled(on);
    btnModifyClip->setEnabled(on);
    UpdateMergeEnabled();
    // The new clip is always last, and it becomes the current and selected item.
    QTreeWidgetItem* last = lbClipList->topLevelItem(lbClipList->topLevelItemCount() - 1);
    lbClipList->setCurrentItem(last);
    last->setSelected(true);
}

void TfrmOption::btnModifyClipClick() {
    QTreeWidgetItem* item =
        lbClipList->selectedItems().isEmpty() ? nullptr : lbClipList->selectedItems().first();
    // Only the first selected item's caption is replaced. With nothing selected, only the merge
    // state is updated.
    if (item) item->setText(1, edtStartTime->TimeText() + u'-' + edtEndTime->TimeText());
    UpdateMergeEnabled();
    // Merging into one file needs at least two clips, so the check is cleared once fewer remain.
    if (!chbMergeOneFile->isEnabled()) chbMergeOneFile->setChecked(false);
}

void TfrmOption::btnDeleteClipClick() {
    QTreeWidgetItem* item =
        lbClipList->selectedItems().isEmpty() ? nullptr : lbClipList->selectedItems().first();
    if (!item) return;
    // The index is read before the delete, which takes the item out of the tree.
    const int i = lbClipList->indexOfTopLevelItem(item);
    delete item;
    btnDeleteClip->setEnabled(false);
    btnModifyClip->setEnabled(false);
    UpdateMergeEnabled();
    const int left = lbClipList->topLevelItemCount();
    if (left > 0) {
        // Selects the item that moved into the deleted one's place, or the new last one. Deleting
        // index 2 of 3 leaves 2 items and selects index 1.
        QTreeWidgetItem* next = lbClipList->topLevelItem(i < left ? i : left - 1);
        lbClipList->setCurrentItem(next);
        next->setSelected(true);
    }
    if (!chbMergeOneFile->isEnabled()) chbMergeOneFile->setChecked(false);
    RenumberClips();
}

void TfrmOption::lbClipListItemClick(QTreeWidgetItem* item) {
    if (!item) return;
    btnModifyClip->setEnabled(true);
    btnDeleteClip->setEnabled(true);
    const QString caption = item->text(1);
    // The caption is built as start + '-' + end. Characters 0 to 11 are the start, 12 is the dash
    // and 13 to 24 are the end, for 12-character texts such as "00:00:00.000".
    edtStartTime->setText(caption.mid(0, 12));
    FStartTime = ParseTimeText(edtStartTime->TimeText());
    // The preview seeks to the clip's start; both markers and the bar are then placed from
    // FStartTime and FEndTime.
    SeekPreview(FStartTime);
    PlaceStartMarker();
    edtEndTime->setText(caption.mid(13, 12));
    FEndTime = ParseTimeText(edtEndTime->TimeText());
    PlaceEndMarker();
    PlaceBar();
}

// ---------------------------------------------------------------------------------------------
// Time boxes

void TfrmOption::edtStartTimeChange() {
    // Equal times do not count: Add is enabled only when start is strictly before end.
    btnAddClip->setEnabled(ParseTimeText(edtStartTime->TimeText()) < ParseTimeText(edtEndTime->TimeText()));
}

void TfrmOption::edtStartTimeExit() {
    // When NormalizeTyped returns false, the leave rule stops here and nothing moves.
    if (!edtStartTime->NormalizeTyped()) return;
    const int64_t end = ParseTimeText(edtEndTime->TimeText());
    // A start after the end is pulled back to one second before the end, never below zero. An end
    // of 5 s gives a start of 4 s, and an end of 0.5 s gives 0. Times count 1000000 per second.
    if (end < ParseTimeText(edtStartTime->TimeText()))
        edtStartTime->setText(FormatTimeText(std::max<int64_t>(0, end - 1000000)));
    const int64_t t = ParseTimeText(edtStartTime->TimeText());
    SeekPreview(t);
    // StartPositionFrames is also where TimerPlayTimer seeks when the cut-clip box is checked.
    FStartTime = StartPositionFrames = t;
    PlaceStartMarker();
    PlaceBar();
    chkCutClip->setEnabled(FStartTime < FEndTime);
    UpdateModifyEnabled();
}

void TfrmOption::edtEndTimeExit() {
    if (!edtEndTime->NormalizeTyped()) return;
    const int64_t start = ParseTimeText(edtStartTime->TimeText());
    // An end before the start is pushed to one second after the start; an end equal to the start
    // stays.
    if (ParseTimeText(edtEndTime->TimeText()) < start) edtEndTime->setText(FormatTimeText(start + 1000000));
    const int64_t t = ParseTimeText(edtEndTime->TimeText());
    SeekPreview(t);
    FEndTime = t;
    PlaceEndMarker();
    PlaceBar();
    // Unlike the start rule, cutting also needs an end above zero.
    chkCutClip->setEnabled(FEndTime > 0 && FStartTime < FEndTime);
    UpdateModifyEnabled();
}

void TfrmOption::btnStartTimeClick() {
    // FCurrentPTS is the last position ShowPosition received, even one received while the track
    // was held.
    edtStartTime->setText(FormatTimeText(FCurrentPTS));
    FStartTime = StartPositionFrames = FCurrentPTS;
    chkCutClip->setEnabled(FStartTime < FEndTime);
    UpdateModifyEnabled();
}

void TfrmOption::btnEndTimeClick() {
    edtEndTime->setText(FormatTimeText(FCurrentPTS));
    FEndTime = FCurrentPTS;
    chkCutClip->setEnabled(FEndTime > 0 && FStartTime < FEndTime);
    UpdateModifyEnabled();
}

void TfrmOption::ClearFrameView() {
    FDuration = 0;
    FCurrentPTS = 0;
    StartPositionFrames = 0;
    // Both ClearFrameView and ClipTexts leave the list untouched; the start is set to the largest
    // int64_t and the end to kNoTime until a source is probed.
    FFirstPTS = FStartTime = std::numeric_limits<int64_t>::max();
    FEndTime = engine::kNoTime;
    SetTrackValue(0);
    chkCutClip->setEnabled(false);
    chkCutClip->setChecked(false);
    edtStartTime->setText(QStringLiteral("00:00:00.000"));
    edtEndTime->setText(QStringLiteral("00:00:00.000"));
}

// ---------------------------------------------------------------------------------------------
// Track and markers

int TfrmOption::TrackMax() const {
    return trcPreview->maximum();
}

void TfrmOption::SetTrackValue(int value) {
    // While the flag is set, the valueChanged handler returns early, so setting the value by code
    // never seeks.
    trackSetting_ = true;
    trcPreview->setValue(value);
    trackSetting_ = false;
}

// Turns a pixel offset from the track's left into a time, rounded to a whole track step. For a
// 100.4 s source with max 100, p = 230 gives 0.501, then value 50, then 100400000 * 50 / 100 =
// 50200000. Returns 0 when the track has no maximum.
int64_t TfrmOption::TimeOfPixel(int p) {
    percent = static_cast<double>(p) / kTrackPixels;
    const int max = TrackMax();
    if (max <= 0) return 0;
    const int value = RoundHalfEven(max * percent);
    return FDuration * value / max;
}

namespace {
// Left of a picture for a time in whole seconds on a track of max seconds.
int PixelOf(int64_t seconds, int max) {
    // The inverse of TimeOfPixel. With max at zero or below, every time sits at the track's left
    // edge.
    return max > 0 ? RoundHalfEven(static_cast<double>(seconds) / max * kTrackPixels + kTrackLeft)
                   : kTrackLeft;
}
} // namespace

void TfrmOption::PlaceStartMarker() {
    // The start marker's left sits 4 px before the time's pixel, and the end marker's 5 px after
    // it. DragTrimAction undoes this with TimeOfPixel(left + 1) and TimeOfPixel(left - 8), both of
    // which equal pixel - 3.
    TrimTrack->SetStartLeft(PixelOf(FStartTime / 1000000, TrackMax()) - 4);
}

void TfrmOption::PlaceEndMarker() {
    TrimTrack->SetEndLeft(PixelOf(FEndTime / 1000000, TrackMax()) + 5);
}

void TfrmOption::PlaceBar() {
    // The bar runs from the start marker's right edge to the end marker's left edge.
    const int left = Image2->x() + Image2->width();
    TrimTrack->SetBar(left, Image3->x() - left);
}

void TfrmOption::ShowPosition(int64_t p) {
    lblCurrentPTS->setText(GetTimeStr(1, p) + u'/' + GetTimeStr(1, FDuration));
    // While the user holds the track or a marker, the position does not move what is held.
    const bool held = FTrackChanging || dragging_;
    if (!held && p >= 0 && FDuration > 0) {
        // The track counts whole seconds, so 12.9 s shows as 12.
        SetTrackValue(static_cast<int>(p / 1000000));
        TrimTrack->SetThumbLeft(PixelOf(trcPreview->value(), TrackMax()));
    }
    FCurrentPTS = p;
}

void TfrmOption::SeekToTrackValue(int value) {
    const int max = TrackMax();
    // Multiplies before dividing, so the integer time keeps sub-second precision.
    SeekPreview(max > 0 ? FDuration * value / max : 0);
}

void TfrmOption::DragTrimAction(int x) {
    // x is in the track's parent coordinates. Outside 4 to 472, each object snaps to its own end
    // of the track.
    const bool inside = x >= 4 && x <= 472;
    if (obj == QStringLiteral("thumb")) {
        // The thumb's left is the pointer minus the grab offset, clamped to 3 to 462 (3 + 459), so
        // it seeks TimeOfPixel(left - 3).
        int left = x < 4 ? 3 : inside ? x - ThumbX : 462;
        left = std::clamp(left, 3, 462);
        SeekPreview(TimeOfPixel(left - 3));
        TrimTrack->SetThumbLeft(left);
    } else if (obj == QStringLiteral("start")) {
        // Before the track, the start marker goes to -1, which is pixel 3 minus 4. It may not pass
        // the end marker's left minus its own width, and the thumb goes to its time pixel, left +
        // 4.
        int left = x < 4 ? -1 : inside ? x - LeftX : 458;
        left = std::min(left, 458);
        if (left < 3) left = -1;
        if (left > Image3->x() - Image2->width()) left = Image3->x() - Image2->width();
        TrimTrack->SetStartLeft(left);
        const int64_t t = TimeOfPixel(left + 1);
        SeekPreview(t);
        TrimTrack->SetThumbLeft(left + 4);
        edtStartTime->setText(FormatTimeText(t));
        PlaceBar();
    } else if (obj == QStringLiteral("end")) {
        // The end marker's range, 8 to 467, is the track shifted by 5. It may not start left of
        // the start marker's right edge.
        int left = x < 4 ? 8 : inside ? x - RigthX : 467;
        left = std::clamp(left, 8, 467);
        if (left < Image2->x() + Image2->width()) left = Image2->x() + Image2->width();
        TrimTrack->SetEndLeft(left);
        const int64_t t = TimeOfPixel(left - 8);
        SeekPreview(t);
        TrimTrack->SetThumbLeft(left - 4);
        edtEndTime->setText(FormatTimeText(t));
        PlaceBar();
    }
}

bool TfrmOption::eventFilter(QObject* watched, QEvent* e) {
    // Events that PictureMouseEvent reports as handled stop here.
    if (PictureMouseEvent(watched, e)) return true;
    const auto type = e->type();
    // Focus into either time box pauses a playing preview; the event still goes on to the box.
    if (type == QEvent::FocusIn && (watched == edtStartTime || watched == edtEndTime)) {
        if (IsPlaying(FFPlayer1.PlayState())) FFPlayer1.Pause();
        return QDialog::eventFilter(watched, e);
    }
    // Enter in these two boxes moves focus to the next control, and every other key passes
    // through.
    if (type == QEvent::KeyPress && (watched == EdtSubtitleFontSize || watched == edtMarginV)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return QDialog::eventFilter(watched, e);
        // Enter does not press Finish here: it moves on, which runs the box's leave rule.
        focusNextChild();
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QDialog::eventFilter(watched, e);
    auto* me = static_cast<QMouseEvent*>(e);
    const int x = static_cast<int>(me->position().x());
    // Without a duration or a track maximum, the track and pictures swallow their mouse events and
    // do nothing.
    const bool nothingToSeek = FDuration <= 0 || TrackMax() <= 0;

    if (watched == trcPreview) {
        if (nothingToSeek) return true;
        auto valueAt = [this](int px) {
            const int max = TrackMax();
            // Inverse of PixelOf, clamped to 0 to max. With max 100, x = 232 gives 229 / 459 * 100
            // = 49.9, which rounds to 50.
            return std::clamp(RoundHalfEven(static_cast<double>(px - kTrackLeft) / kTrackPixels * max), 0,
                              max);
        };
        auto follow = [&] {
            SetTrackValue(valueAt(x));
            TrimTrack->SetThumbLeft(PixelOf(trcPreview->value(), TrackMax()));
            SeekToTrackValue(trcPreview->value());
        };
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
            me->button() == Qt::LeftButton) {
            // Held, the preview waits at the place the track shows; let go, it goes on as it was.
            if (!FTrackChanging) playingBeforeTrack_ = IsPlaying(FFPlayer1.PlayState());
            FTrackChanging = true;
            FFPlayer1.Pause();
            follow();
        } else if (type == QEvent::MouseMove && FTrackChanging) {
            follow();
        } else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton && FTrackChanging) {
            FTrackChanging = false;
            // The release seeks once more, so the picture shown is the one at the release point.
            SeekToTrackValue(trcPreview->value()); // the picture at the place let go
            if (playingBeforeTrack_) FFPlayer1.Resume();
        }
        // Every mouse event on the track is consumed, so QSlider's own handling never moves it.
        return true;
    }

    QLabel* picture = qobject_cast<QLabel*>(watched);
    if (picture != Image2 && picture != Image3 && picture != Image5) return QDialog::eventFilter(watched, e);
    if (nothingToSeek) return true;
    if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
        // The grab offset is stored in a byte, so it is clamped to 0 to 255.
        const auto grab = static_cast<uint8_t>(std::clamp(x, 0, 255));
        if (picture == Image5) {
            obj = QStringLiteral("thumb");
            ThumbX = grab;
        } else if (picture == Image2) {
            obj = QStringLiteral("start");
            LeftX = grab;
        } else {
            obj = QStringLiteral("end");
            RigthX = grab;
        }
        // The preview waits while a marker is dragged; the thumb lets it go on afterwards.
        PlayingBefore = IsPlaying(FFPlayer1.PlayState());
        FFPlayer1.Pause();
        dragging_ = true;
    } else if (type == QEvent::MouseMove && dragging_) {
        // Adding the picture's x converts the label-local pointer to the coordinates
        // DragTrimAction expects.
        DragTrimAction(picture->x() + x);
    } else if (type == QEvent::MouseButtonRelease && dragging_) {
        dragging_ = false;
        if (obj == QStringLiteral("thumb") && PlayingBefore) FFPlayer1.Resume();
    }
    // Every mouse event on the three pictures is consumed here.
    return true;
}

} // namespace clivora
