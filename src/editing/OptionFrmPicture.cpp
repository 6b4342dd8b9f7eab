// The edit window's picture, crop and overlay pages: the crop frame and the overlay markers over
// the preview, the picture settings sent to the preview player, the audio channel and the hooks
// these settings need from the player.
#include "editing/OptionFrm.h"

#include "common/BoundedRead.h"
#include "common/TimeText.h"
#include "editing/ColorButton.h"
#include "editing/PictureAdjust.h"
#include "editing/PreviewHooks.h"
#include "editing/RadioGroup.h"
#include "editing/TimeEdit.h"
#include "i18n/Language.h"
#include "preview/PlayerView.h"
#include "ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

namespace clivora {

namespace {

// Bits of layoutTags_, one each for the crop frame, the text marker and the image marker; a set
// bit means that element has been laid over the picture, and grpAspectRatioClick clears all of
// them so they are laid out again.
constexpr int kTagFrame = 1, kTagText = 2, kTagImage = 4;

// Turns a drag code from CropDragCode into a cursor: 1 and 5 share one diagonal, 3 and 7 the
// other, 2 and 6 are vertical, 4 and 8 horizontal, 9 is a move, and any other code, 0 included,
// gives the arrow.
Qt::CursorShape CursorOfCode(uint8_t code) {
    switch (code) {
    case 1:
    case 5:
        return Qt::SizeFDiagCursor;
    case 3:
    case 7:
        return Qt::SizeBDiagCursor;
    case 2:
    case 6:
        return Qt::SizeVerCursor;
    case 4:
    case 8:
        return Qt::SizeHorCursor;
    case 9:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// The caller must pass a mouse event only; the position is local to the watched widget and rounded
// to whole pixels.
QPoint EventPos(QEvent* e) {
    return static_cast<QMouseEvent*>(e)->position().toPoint();
}

} // namespace

// The crop frame and both markers are hidden children of ScreenPreview, so their geometry is in
// preview coordinates; mouse tracking delivers moves without a held button, which the cursor
// changes in PictureMouseEvent need.
void TfrmOption::BuildFrameAndMarkers() {
    Image1 = new QLabel(ScreenPreview);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setStyleSheet(QStringLiteral("#Image1 { border: 2px dashed #ffd23f; background: transparent; }"));
    Image1->setMouseTracking(true);
    Image1->hide();
    ImageAddImageRect = new QLabel(ScreenPreview);
    ImageAddImageRect->setObjectName(QStringLiteral("ImageAddImageRect"));
    ImageAddTextRect = new QLabel(ScreenPreview);
    ImageAddTextRect->setObjectName(QStringLiteral("ImageAddTextRect"));
    for (QLabel* m : {ImageAddImageRect, ImageAddTextRect}) {
        m->setStyleSheet(QStringLiteral("border: 1px dashed #4fc3f7; background: transparent;"));
        m->setMouseTracking(true);
        m->hide();
    }
    ScreenPreview->setMouseTracking(true);
    for (QObject* o :
         std::initializer_list<QObject*>{Image1, ImageAddImageRect, ImageAddTextRect, ScreenPreview})
        o->installEventFilter(this);
    // The inner line edit is filtered as well, because PictureMouseEvent also matches Enter and
    // FocusIn on a box's child; every value change re-runs edtCropTopChange.
    for (QSpinBox* box : {edtCropTop, edtCropBottom, edtCropLeft, edtCropRight}) {
        box->installEventFilter(this);
        if (auto* edit = box->findChild<QLineEdit*>()) edit->installEventFilter(this);
        connect(box, &QSpinBox::valueChanged, this, [this] { edtCropTopChange(); });
    }

    // clicked, unlike toggled, comes only from the user or click(), so a programmatic setChecked
    // does not run chkCropClick.
    connect(chkCrop, &QGroupBox::clicked, this, [this] { chkCropClick(); });
    // These follow the check however it changes (a click, loading a task, Reset).
    connect(chkVertFlip, &QCheckBox::toggled, this, [this] { chkVertFlipClick(); });
    for (QCheckBox* c : {chkHoriFlip, chkNegate})
        connect(c, &QCheckBox::toggled, this, [this] { DoUpdateHook(); });
    for (QGroupBox* g : {chkAddImage, chkAddTxt})
        connect(g, &QGroupBox::toggled, this, [this] { DoUpdateHook(); });
    connect(cmbRotate, &QComboBox::currentIndexChanged, this, &TfrmOption::cmbRotateChange);
    connect(trbBrightness, &QSlider::valueChanged, this, &TfrmOption::trbBrightnessChange);
    connect(trbSaturation, &QSlider::valueChanged, this, &TfrmOption::trbSaturationChange);
    connect(trbHue, &QSlider::valueChanged, this, &TfrmOption::trbHueChange);
    connect(grpAspectRatio, &TRadioGroup::Clicked, this, &TfrmOption::grpAspectRatioClick);
    connect(rgAudioFilter, &TRadioGroup::Clicked, this, &TfrmOption::rgAudioFilterClick);
    // clicked, not toggled, so a programmatic change does not lead to a restart request.
    connect(chbUseExternaDecoder, &QCheckBox::clicked, this, [this] { chbUseExternaDecoderClick(); });
    connect(cboAutoPadBlackBarOrCropLeftRight, &QComboBox::currentIndexChanged, this,
            [this] { cboAutoPadBlackBarOrCropLeftRightChange(); });
    for (QSpinBox* box : {sEdAddImageLeft, sEdAddImageTop})
        connect(box, &QSpinBox::valueChanged, this, [this] { sEdAddImageLeftChange(); });
    for (QSpinBox* box : {sEdAddTextLeft, sEdAddTextTop})
        connect(box, &QSpinBox::valueChanged, this, [this] { sEdAddTextLeftChange(); });
    // A new text changes the marker's size and whether it shows, so the looks come before the
    // visibility and the hook update.
    connect(edtDelphiHookTxt, &QLineEdit::textChanged, this, [this] {
        UpdateMarkerLooks();
        UpdateOverlayVisibility();
        SyncHooks();
    });
    connect(edtImageFile, &QLineEdit::textChanged, this, [this] {
        UpdateOverlayVisibility();
        SyncHooks();
    });
    // What the video hook reads.
    for (TTimeEdit* box : {edtAddImgStartTime, edtAddImgEndTime, edtAddTextStartTime, edtAddTextEndTime})
        connect(box, &QLineEdit::textChanged, this, [this] { SyncHooks(); });
    connect(btnTransparentColor, &TColorButton::ColorChanged, this, [this] { SyncHooks(); });
    connect(edtAlphaBlendValue, &QSpinBox::valueChanged, this, [this] { SyncHooks(); });
    // Each marker shows only on its own tab, so a tab change re-evaluates both.
    connect(TntPageControl1, &QTabWidget::currentChanged, this, [this] { UpdateOverlayVisibility(); });
}

// ---------------------------------------------------------------------------------------------
// What lies over the preview

void TfrmOption::LayoutAfterOpen() {
    // Returns at once when all three tags are set; otherwise, if the frame is not laid out yet,
    // VideoR is taken from the player's display rectangle before anything is placed on it.
    constexpr int kAll = kTagFrame | kTagText | kTagImage;
    // A source without pictures has no picture area to lay anything over.
    if (layoutTags_ == kAll || !FFPlayer1.HasVideo()) return;
    if (!(layoutTags_ & kTagFrame)) {
        const engine::TPlayRect d = FFPlayer1.DisplayRect();
        VideoR = {d.Left, d.Top, d.Right, d.Bottom};
    }
    LayoutFrameAndMarkers();
    UpdateMarkerLooks();
    UpdateOverlayVisibility();
    SyncHooks();
}

void TfrmOption::LayoutFrameAndMarkers() {
    // Needs a laid-out picture rectangle. Each element is placed only while its tag is clear, so a
    // frame or marker the user has moved keeps its place until the tags are reset.
    if (VideoR.Right <= 0 || VideoR.Bottom <= 0) return;
    const int vw = vw_, vh = vh_;
    if (!(layoutTags_ & kTagFrame)) {
        layoutTags_ |= kTagFrame;
        // The whole picture, then the typed crop when there is one.
        PlaceFrame({VideoR.Left, VideoR.Top, VideoR.Width(), VideoR.Height()});
        const TCropValues c{edtCropTop->value(), edtCropBottom->value(), edtCropLeft->value(),
                            edtCropRight->value()};
        // Moves the frame to the typed crop only when the boxes differ from a default TCropValues.
        if (!(c == TCropValues{})) edtCropTopChange();
    }
    if (!(layoutTags_ & kTagText)) {
        layoutTags_ |= kTagText;
        const TPoint p = MarkerToScreen(VideoR, vw, vh, {sEdAddTextLeft->value(), sEdAddTextTop->value()});
        PlaceMarker(ImageAddTextRect, p.X, p.Y);
    }
    if (!(layoutTags_ & kTagImage)) {
        layoutTags_ |= kTagImage;
        const TPoint p = MarkerToScreen(VideoR, vw, vh, {sEdAddImageLeft->value(), sEdAddImageTop->value()});
        PlaceMarker(ImageAddImageRect, p.X, p.Y);
    }
    Image1->setVisible(chkCrop->isChecked());
}

void TfrmOption::PlaceFrame(const TFrameRect& f) {
    // Callers that already hold FLock, as the mouse handling does, call PlaceFrameLocked instead.
    std::lock_guard lock(FLock);
    PlaceFrameLocked(f);
}

void TfrmOption::PlaceFrameLocked(const TFrameRect& f) {
    // A negative width or height from the frame maths is clamped to 0.
    Image1->setGeometry(f.Left, f.Top, std::max(0, f.Width), std::max(0, f.Height));
    // hook_.Frame is read back from the widget, so the hook sees the geometry Qt actually stored.
    hook_.Frame = FrameRect();
    RefreshPausedPicture(); // the frame hook brightens around the frame where it stands now
}

TFrameRect TfrmOption::FrameRect() const {
    const QRect g = Image1->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
}

void TfrmOption::PlaceMarker(QLabel* marker, int x, int y) {
    marker->move(x, y);
    SyncHooks();
}

TPoint TfrmOption::OverlayAt(bool image) const {
    // Where the marker stands once it is laid over a picture; the boxes before that.
    QLabel* marker = image ? ImageAddImageRect : ImageAddTextRect;
    if (VideoR.Width() > 0 && VideoR.Height() > 0)
        return MarkerToPicture(VideoR, vw_, vh_, {marker->x(), marker->y()});
    return image ? TPoint{sEdAddImageLeft->value(), sEdAddImageTop->value()}
                 : TPoint{sEdAddTextLeft->value(), sEdAddTextTop->value()};
}

// Copies the widget state into hook_ under FLock, so the hooks that take FLock see one consistent
// snapshot; the player's hook flags and channel_ are set after the lock is released.
void TfrmOption::SyncHooks() {
    {
        std::lock_guard lock(FLock);
        THookState& h = hook_;
        h.HoriFlip = chkHoriFlip->isChecked();
        h.Negate = chkNegate->isChecked();
        const QImage bitmap = FOutFileSet ? FOutFileSet->AddBitmap : QImage();
        // The image overlay needs the check, a file name and a loaded bitmap; without a task
        // FOutFileSet is null and the bitmap stays null.
        h.ImageOn = chkAddImage->isChecked() && !edtImageFile->text().isEmpty() && !bitmap.isNull();
        // The overlay is replaced only when the cache key differs from the held image, and is
        // converted only when its format is not already RGB32.
        if (h.ImageOn && bitmap.cacheKey() != h.Overlay.cacheKey())
            h.Overlay = bitmap.format() == QImage::Format_RGB32
                            ? bitmap
                            : bitmap.convertToFormat(QImage::Format_RGB32);
        h.ImageAt = OverlayAt(true);
        h.ImageStart = ParseTimeText(edtAddImgStartTime->TimeText());
        h.ImageEnd = ParseTimeText(edtAddImgEndTime->TimeText());
        h.Transparent = btnTransparentColor->ColorValue();
        h.Alpha = edtAlphaBlendValue->value();
        h.Text = edtDelphiHookTxt->text();
        h.TextOn = chkAddTxt->isChecked() && !h.Text.isEmpty();
        h.TextAt = OverlayAt(false);
        h.TextStart = ParseTimeText(edtAddTextStartTime->TimeText());
        h.TextEnd = ParseTimeText(edtAddTextEndTime->TimeText());
        h.Font = OverlayFont(TextFontDalog);
        const uint32_t c = TextFontDalog.Color; // 0x00BBGGRR
        // The stored value holds red in the low byte: 0x00336699 gives red 0x99, green 0x66 and
        // blue 0x33.
        h.TextColor = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        h.VideoR = VideoR;
        h.Frame = FrameRect();
        h.MouseCroping = MouseCroping;
    }
    // ItemIndex of -1 (nothing chosen) is clamped to channel 0.
    channel_ = std::max(0, rgAudioFilter->ItemIndex());
    FFPlayer1.VideoHook = VideoHook;
    FFPlayer1.FrameHook = FrameHook;
    FFPlayer1.AudioHook = AudioHook;
    RefreshPausedPicture();
}

void TfrmOption::UpdateMarkerLooks() {
    // The markers are frames of the size the overlays take on screen; the video hook draws the
    // overlays themselves into the picture.
    const int dw = VideoR.Width(), dh = VideoR.Height();
    // Scales a size in picture pixels to the shown size, with a floor of 8: a 200x100 bitmap on a
    // 1920x1080 picture shown at 960x540 becomes 100x50. Without a picture size or a laid-out
    // picture it is 24x24.
    auto onScreen = [&](QSize s) {
        if (vw_ <= 0 || vh_ <= 0 || dw <= 0 || dh <= 0) return QSize(24, 24);
        return QSize(std::max(8, s.width() * dw / vw_), std::max(8, s.height() * dh / vh_));
    };
    const QImage bitmap = FOutFileSet ? FOutFileSet->AddBitmap : QImage();
    ImageAddImageRect->resize(bitmap.isNull() ? QSize(24, 24) : onScreen(bitmap.size()));
    const QString text = edtDelphiHookTxt->text();
    ImageAddTextRect->resize(text.isEmpty() ? QSize(24, 24)
                                            : onScreen(OverlayTextSize(text, OverlayFont(TextFontDalog))));
}

// A marker shows only when a picture is laid out, its overlay is checked and has a file or text,
// and its own tab is current; both are raised above the crop frame so they get the mouse first.
void TfrmOption::UpdateOverlayVisibility() {
    const bool picture = VideoR.Width() > 0 && VideoR.Height() > 0;
    QWidget* page = TntPageControl1->currentWidget();
    ImageAddTextRect->setVisible(picture && chkAddTxt->isChecked() && !edtDelphiHookTxt->text().isEmpty() &&
                                 page == tabAddText);
    ImageAddImageRect->setVisible(picture && chkAddImage->isChecked() && !edtImageFile->text().isEmpty() &&
                                  page == tabImage);
    ImageAddTextRect->raise();
    ImageAddImageRect->raise();
}

// ---------------------------------------------------------------------------------------------
// Crop page

void TfrmOption::chkCropClick() {
    if (chkCrop->isChecked() && cboAutoPadBlackBarOrCropLeftRight->currentIndex() > 0)
        emit PreviewRestartRequested(); // typed crop values replace the automatic bars or crop
    for (QSpinBox* box : {edtCropTop, edtCropBottom, edtCropLeft, edtCropRight})
        box->setEnabled(chkCrop->isChecked());
    // The video hook here also counts the crop, while the frame hook runs only for the crop.
    VideoHook = chkHoriFlip->isChecked() || chkNegate->isChecked() || chkAddTxt->isChecked() ||
                chkAddImage->isChecked() || chkCrop->isChecked();
    FrameHook = chkCrop->isChecked();
    Image1->setVisible(chkCrop->isChecked() && VideoR.Width() > 0 && VideoR.Height() > 0);
    // During a mouse drag the frame leads and the boxes follow, so the boxes move the frame only
    // when no drag is in progress.
    if (chkCrop->isChecked() && !MouseCroping) edtCropTopChange();
    SyncHooks();
}

void TfrmOption::edtCropTopChange() {
    TCropValues c{edtCropTop->value(), edtCropBottom->value(), edtCropLeft->value(), edtCropRight->value()};
    if (vw_ > 0 && vh_ > 0 && !(ClampCrop(c, vw_, vh_) == c)) {
        // More than the picture has: the boxes keep one column and one row, top and left first.
        c = ClampCrop(c, vw_, vh_);
        // Without the blockers each setValue would emit valueChanged and re-enter this method.
        const QSignalBlocker b1(edtCropTop), b2(edtCropBottom), b3(edtCropLeft), b4(edtCropRight);
        edtCropTop->setValue(c.Top);
        edtCropBottom->setValue(c.Bottom);
        edtCropLeft->setValue(c.Left);
        edtCropRight->setValue(c.Right);
    }
    // The frame is placed only when crop is on, no mouse drag owns the frame, a task is set and
    // the picture is laid out.
    if (!chkCrop->isChecked() || MouseCroping || !FOutFileSet) return;
    if (VideoR.Right <= 0 || VideoR.Bottom <= 0) return; // nothing laid out yet
    PlaceFrame(CropFrameFromValues(VideoR, vw_, vh_, c));
}

// Clearing MouseCroping hands the frame back to the typed values.
void TfrmOption::edtCropTopMouseEnter() {
    MouseCroping = false;
    SyncHooks();
}

// Runs only while a mouse drag owns the frame. The setValue calls emit valueChanged into
// edtCropTopChange, which returns before placing the frame because MouseCroping is set, so the
// frame is not moved back.
void TfrmOption::CropBoxesFromFrame() {
    if (!FOutFileSet || !MouseCroping) return;
    const TCropValues c = CropValuesFromFrame(VideoR, vw_, vh_, FrameRect());
    edtCropTop->setValue(c.Top);
    edtCropBottom->setValue(c.Bottom);
    edtCropLeft->setValue(c.Left);
    edtCropRight->setValue(c.Right);
}

// ---------------------------------------------------------------------------------------------
// Filter, norm, audio and others pages

void TfrmOption::chkVertFlipClick() {
    VerticalFlip = chkVertFlip->isChecked();
    // The running player takes it: the picture on screen is made again, upside down or not.
    FFPlayer1.VerticalFlip = VerticalFlip;
    RefreshPreview();
}

// Re-evaluates the enabled state of the controls first, then the video hook flag from the four
// checks.
void TfrmOption::DoUpdateHook() {
    UpdateEnabling();
    // The crop frame is not the video hook's business here; chkCropClick counts it.
    VideoHook = chkHoriFlip->isChecked() || chkNegate->isChecked() || chkAddTxt->isChecked() ||
                chkAddImage->isChecked();
    SyncHooks();
}

void TfrmOption::cmbRotateChange(int index) {
    // Only indexes 0 to 2 are taken; Degree stores the index itself.
    if (index < 0 || index > 2) return;
    Degree = index;
    // The player's filter text changes; loading a task before the window shows starts it anyway.
    if (isVisible()) emit PreviewRestartRequested();
}

namespace {
// A picture setting reaches the running filter at once, without a restart.
void SendHue(engine::TFFPlayer& player, const char* command, float value) {
    // Sends the named command to the running filter called hue; with no open player nothing is
    // sent, and only the stored filter text changes.
    if (player.Opened()) player.SendVideoFilterCommand("hue", command, FilterCommandArg(value).toStdString());
}
} // namespace

// Rotation enters the filter text only when the rotate combo is past its first entry.
void TfrmOption::SendPictureSetting(const char* command, float value) {
    SendHue(FFPlayer1, command, value);
    // A filter built again (a seek, a refresh) starts from the values as they are now.
    FFPlayer1.VideoFilters =
        PreviewFilterText(FBrightness, FSaturation, FHue, cmbRotate->currentIndex() > 0 ? Degree : 0)
            .toStdString();
    RefreshPausedPicture();
}

// Each slider maps its position through its own function and sends the result under its own
// command: b, s or H.
void TfrmOption::trbBrightnessChange(int position) {
    FBrightness = SliderBrightness(position);
    SendPictureSetting("b", FBrightness);
}

void TfrmOption::trbSaturationChange(int position) {
    FSaturation = SliderSaturation(position);
    SendPictureSetting("s", FSaturation);
}

void TfrmOption::trbHueChange(int position) {
    FHue = SliderHue(position);
    SendPictureSetting("H", FHue);
}

// With no open player the ratio is only stored. Otherwise clearing layoutTags_ makes
// LayoutAfterOpen take the new display rectangle and place the frame and both markers again from
// the boxes.
void TfrmOption::grpAspectRatioClick(int index) {
    AspectRatio = PreviewAspectRatio(index);
    FFPlayer1.AspectRatio = PlayerAspectRatio();
    if (!FFPlayer1.Opened()) return;
    // The running player places the picture anew; the frame and the markers follow it.
    RefreshPreview();
    layoutTags_ = 0;
    LayoutAfterOpen();
    refreshTimer_->stop(); // the refresh above shows the new layout already
    ScreenPreview->update();
}

void TfrmOption::rgAudioFilterClick(int index) {
    // Any entry past the first turns the audio hook on.
    AudioHook = index > 0;
    SyncHooks();
}

void TfrmOption::chbUseExternaDecoderClick() {
    // The restart is requested only while the check box has focus.
    if (chbUseExternaDecoder->hasFocus()) emit PreviewRestartRequested();
}

void TfrmOption::cboAutoPadBlackBarOrCropLeftRightChange() {
    if (chkCrop->isChecked()) return; // the typed crop wins over the automatic choice
    // Only a change made while the combo has focus asks for a restart.
    if (cboAutoPadBlackBarOrCropLeftRight->hasFocus()) emit PreviewRestartRequested();
}

// ---------------------------------------------------------------------------------------------
// Overlay pages

void TfrmOption::sEdAddImageLeftChange() {
    // While its marker is dragged, box changes are ignored; the release writes the boxes from the
    // marker, and re-placing the marker then would undo the drag.
    if (MouseDragImage || !FOutFileSet) return;
    const TPoint p = MarkerToScreen(VideoR, vw_, vh_, {sEdAddImageLeft->value(), sEdAddImageTop->value()});
    PlaceMarker(ImageAddImageRect, p.X, p.Y);
}

void TfrmOption::sEdAddTextLeftChange() {
    if (MouseDragText || !FOutFileSet) return;
    const TPoint p = MarkerToScreen(VideoR, vw_, vh_, {sEdAddTextLeft->value(), sEdAddTextTop->value()});
    PlaceMarker(ImageAddTextRect, p.X, p.Y);
}

// On failure edtImageFile and AddBitmap keep their values and false is returned. On success
// AddBitmap is set before the file name, since the name's textChanged handler already syncs the
// hooks from AddBitmap.
bool TfrmOption::LoadOverlayImage(const QString& path) {
    QString why;
    const QImage picture = ReadPictureFile(path, &why);
    if (picture.isNull()) {
        // The box keeps the name of the picture the overlay keeps.
        MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError),
               QStringLiteral("%1: the picture cannot be read (%2); the overlay keeps its previous picture.")
                   .arg(QFileInfo(path).fileName(), why));
        return false;
    }
    // The task takes the picture now, as the preview draws it from there.
    if (FOutFileSet) FOutFileSet->AddBitmap = picture.convertToFormat(QImage::Format_RGB32);
    edtImageFile->setText(path);
    UpdateMarkerLooks();
    UpdateOverlayVisibility();
    SyncHooks();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Mouse over the preview

bool TfrmOption::PictureMouseEvent(QObject* watched, QEvent* e) {
    // Returns true when the event is consumed. Enter or FocusIn on a crop box or its line edit
    // gives the frame back to the boxes and lets the event pass on.
    const auto type = e->type();
    // Typing in a crop box again: the frame follows the boxes.
    if (type == QEvent::Enter || type == QEvent::FocusIn) {
        for (QSpinBox* box : {edtCropTop, edtCropBottom, edtCropLeft, edtCropRight})
            if (watched == box || watched->parent() == box) edtCropTopMouseEnter();
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* me = static_cast<QMouseEvent*>(e);
    const QPoint pos = EventPos(e);
    // True only when exactly the left button is held.
    const bool leftOnly = me->buttons() == Qt::LeftButton;
    const bool crop = chkCrop->isChecked();

    if (watched == Image1 || watched == ScreenPreview) {
        if (type == QEvent::MouseMove) UpdateOverlayVisibility();
        // With crop off or no picture laid out, the frame swallows its own events with an arrow
        // cursor, and the preview's events pass on.
        if (!crop || VideoR.Width() <= 0 || VideoR.Height() <= 0) {
            if (watched == Image1) Image1->setCursor(Qt::ArrowCursor);
            return watched == Image1;
        }
        const TFrameRect frame = FrameRect();
        if (type == QEvent::MouseButtonRelease) {
            iResizing = 0;
            return true;
        }
        if (type == QEvent::MouseButtonPress) {
            if (me->button() != Qt::LeftButton) return true;
            // A press on the frame keeps the grab point and the drag code for that point inside
            // the frame; a press elsewhere on the preview asks PressCropFrame for a new frame at
            // that point, with no drag code.
            if (watched == Image1) {
                Old_X = pos.x();
                Old_Y = pos.y();
                iResizing = CropDragCode(frame.Width, frame.Height, pos.x(), pos.y());
                Image1->setCursor(CursorOfCode(iResizing));
            } else {
                std::lock_guard lock(FLock);
                iResizing = 0;
                PlaceFrameLocked(PressCropFrame(frame, VideoR, {pos.x(), pos.y()}));
            }
            return true;
        }
        // A move: the frame stays on the picture, and a held left button drags it.
        if (const TFrameRect inside = KeepFrameInside(frame, VideoR); !(inside == frame)) PlaceFrame(inside);
        // Positions on ScreenPreview are made relative to the frame: a preview point (300,200)
        // with the frame at (100,50) gives (200,150).
        const QPoint rel = watched == Image1 ? pos : pos - Image1->pos();
        if (watched == Image1)
            Image1->setCursor(CursorOfCode(me->buttons() == Qt::NoButton
                                               ? CropDragCode(frame.Width, frame.Height, rel.x(), rel.y())
                                               : iResizing));
        if (!leftOnly) return true;
        MouseCroping = true;
        // try_lock keeps the GUI thread from waiting on the hook.
        if (FLock.try_lock()) { // taken by the frame hook: this move is skipped
            // Set here directly, as SyncHooks does not run during the drag.
            hook_.MouseCroping = true;
            PlaceFrameLocked(DragCropFrame(FrameRect(), VideoR, iResizing, rel.x(), rel.y(), Old_X, Old_Y));
            FLock.unlock();
            // Done after the unlock, because setting the boxes runs edtCropTopChange.
            CropBoxesFromFrame();
        }
        return true;
    }

    if (watched == ImageAddImageRect || watched == ImageAddTextRect) {
        const bool image = watched == ImageAddImageRect;
        auto* marker = static_cast<QLabel*>(watched);
        bool& dragFlag = image ? MouseDragImage : MouseDragText;
        if (type == QEvent::MouseButtonPress) {
            if (me->buttons() == Qt::LeftButton) {
                Old_X = pos.x();
                Old_Y = pos.y();
            }
        } else if (type == QEvent::MouseMove) {
            const bool usable = image ? chkAddImage->isChecked() && !edtImageFile->text().isEmpty()
                                      : chkAddTxt->isChecked() && !edtDelphiHookTxt->text().isEmpty();
            marker->setCursor(usable ? Qt::PointingHandCursor : Qt::ArrowCursor);
            if (leftOnly) {
                dragFlag = true;
                if (FLock.try_lock()) {
                    // The position is local to the marker, which moves with the mouse, so Old_X
                    // and Old_Y stay the grab point: grabbed at (5,5) and now at (8,4), the marker
                    // moves by (3,-1).
                    marker->move(marker->pos() + QPoint(pos.x() - Old_X, pos.y() - Old_Y));
                    (image ? hook_.ImageAt : hook_.TextAt) = OverlayAt(image);
                    FLock.unlock();
                    RefreshPausedPicture();
                }
            }
        } else {
            // Only a release reaches this branch. The flag is still set while the boxes are
            // written, so sEdAdd*Change does not move the marker again; it is cleared afterwards.
            if (VideoR.Width() > 0 && VideoR.Height() > 0) { // no picture: no place to give back
                const TPoint p = MarkerToPicture(VideoR, vw_, vh_, {marker->x(), marker->y()});
                (image ? sEdAddImageLeft : sEdAddTextLeft)->setValue(p.X);
                (image ? sEdAddImageTop : sEdAddTextTop)->setValue(p.Y);
            }
            dragFlag = false;
        }
        return true;
    }
    // Events from other watched objects, such as mouse events on the crop boxes, pass on.
    return false;
}

} // namespace clivora
