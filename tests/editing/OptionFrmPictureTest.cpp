// The edit window's picture, crop and overlay pages over the preview of a real source: the crop
// frame typed and dragged, the overlay markers, the picture settings and the enabling rules.
#include "app/MessageCapture.h"
#include "editing/EditWindowFixture.h"
#include "editing/EditDefaults.h"
#include "editing/OptionFrm.h"
#include "editing/RadioGroup.h"
#include "editing/TimeEdit.h"
#include "editing/WaitSoon.h"
#include "i18n/Language.h"
#include "prefs/Preferences.h"
#include "preview/PlayerView.h"
#include "tasks/TaskTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

// A 16:9 source: 320×180 fitted into the 667×300 preview is 533×300 at x 67.
struct WideMedia {
    static QTemporaryDir* dir;
    static QString movie;
    static void Make() {
        if (dir) return;
        dir = new QTemporaryDir;
        movie = dir->filePath("wide.mp4");
        ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=10:duration=3", "-c:v",
                                     "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", movie}));
    }
};
QTemporaryDir* WideMedia::dir = nullptr;
QString WideMedia::movie;

// A mouse event with the buttons held given outright, as a drag delivers them.
void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPoint from, QPoint to) {
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

struct PictureFixture : test::EditWindowFixture {
    void SetUp() override {
        WideMedia::Make();
        MakeWindow(WideMedia::movie, 320, 180);
    }
    // Opens the window on S and waits until the frame and markers lie over the playing picture;
    // then stops the player unless asked to keep it (the frame hook would take the lock that
    // the drags only try).
    void Open(bool keepPlaying = false) {
        w->InitOptions(S);
        w->show();
        ASSERT_SOON(w->VideoR.Right > 0);
        ASSERT_EQ(w->VideoR, (TEdgeRect{67, 0, 600, 300}));
        if (!keepPlaying) w->btnStopClick();
    }
};

} // namespace

TEST_F(PictureFixture, TypedCropPlacesTheFrameAndABoxTooLargeIsCutDown) {
    S.chkCropChecked = true;
    S.edtCropLeftText = "32";
    S.edtCropTopText = "18";
    Open();
    ASSERT_TRUE(w->Image1->isVisible());
    // left 67 + 533×32/320 = 120, top 300×18/180 = 30, width 533×288/320 = 479, height 300×162/180 = 270
    EXPECT_EQ(w->Image1->geometry(), QRect(120, 30, 479, 270));
    w->edtCropRight->setValue(32);
    EXPECT_EQ(w->Image1->geometry(), QRect(120, 30, 426, 270));
    // More than the picture has: the boxes keep one column, the left box first.
    w->edtCropLeft->setValue(400);
    EXPECT_EQ(w->edtCropLeft->value(), 319);
    EXPECT_EQ(w->edtCropRight->value(), 0);
    EXPECT_EQ(w->Image1->width(), 1);
    // Cleared boxes: the whole picture.
    for (QSpinBox* b : {w->edtCropTop, w->edtCropBottom, w->edtCropLeft, w->edtCropRight})
        b->setValue(0);
    EXPECT_EQ(w->Image1->geometry(), QRect(67, 0, 533, 300));
    // Without the crop group the frame is not shown and the boxes are off.
    w->chkCrop->setChecked(false);
    w->chkCropClick();
    EXPECT_FALSE(w->Image1->isVisible());
    EXPECT_FALSE(w->edtCropTop->isEnabled());
    EXPECT_FALSE(w->FrameHook);
}

TEST_F(PictureFixture, DraggingTheFrameWritesTheBoxesUntilABoxIsEntered) {
    S.chkCropChecked = true;
    Open();
    ASSERT_EQ(w->Image1->geometry(), QRect(67, 0, 533, 300));
    EXPECT_FALSE(w->MouseCroping);

    // The right edge pulled 133 px in: 400 px of 533 is 240 of 320 picture pixels.
    Drag(w->Image1, {532, 150}, {400, 150});
    EXPECT_TRUE(w->MouseCroping);
    EXPECT_EQ(w->iResizing, 0);
    EXPECT_EQ(w->Image1->geometry(), QRect(67, 0, 400, 300));
    EXPECT_EQ(w->edtCropRight->value(), 80);
    EXPECT_EQ(w->edtCropLeft->value(), 0);

    // The top-left corner pulled to (63, 63) of the frame: the edges go to the point itself.
    Drag(w->Image1, {3, 3}, {63, 63});
    EXPECT_EQ(w->Image1->geometry(), QRect(130, 63, 337, 237));
    EXPECT_EQ(w->edtCropLeft->value(), 38); // 63×320/533 = 37.8
    EXPECT_EQ(w->edtCropTop->value(), 38);  // 63×180/300 = 37.8
    EXPECT_EQ(w->edtCropBottom->value(), 0);
    EXPECT_EQ(w->edtCropRight->value(), 80);

    // Moved from inside, past the picture's right edge: it stops against it.
    Drag(w->Image1, {100, 100}, {400, 100});
    EXPECT_EQ(w->Image1->geometry(), QRect(600 - 337, 63, 337, 237));
    EXPECT_EQ(w->edtCropRight->value(), 0);
    EXPECT_EQ(w->edtCropLeft->value(), 118);

    // A press on the preview at the picture's bottom-right corner: a 30 × 30 square there.
    Mouse(w->ScreenPreview, QEvent::MouseButtonPress, {599, 299}, Qt::LeftButton, Qt::LeftButton);
    Mouse(w->ScreenPreview, QEvent::MouseButtonRelease, {599, 299}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(w->Image1->geometry(), QRect(570, 270, 30, 30));

    // Entering a box hands the frame back to the boxes.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(w->edtCropTop, &enter);
    EXPECT_FALSE(w->MouseCroping);
    w->edtCropTop->setValue(90);
    EXPECT_EQ(w->Image1->y(), 150);

    // Without the crop group a drag changes nothing.
    w->chkCrop->setChecked(false);
    w->chkCropClick();
    const QRect before = w->Image1->geometry();
    Drag(w->Image1, {10, 10}, {50, 50});
    EXPECT_EQ(w->Image1->geometry(), before);
}

TEST_F(PictureFixture, OverlayMarkersFollowTheBoxesAndGiveDraggedPlacesBack) {
    S.chkAddImageChecked = true;
    S.chkAddTextChecked = true;
    S.edtAddTextText = "Hello";
    S.sEdAddTextLeftValue = 10;
    S.sEdAddTextTopValue = 10;
    S.sEdAddImageLeftValue = 160;
    S.sEdAddImageTopValue = 90;
    const QString png = dir.filePath("logo.png");
    QImage logo(32, 18, QImage::Format_RGB32);
    logo.fill(Qt::green);
    ASSERT_TRUE(logo.save(png));
    S.edtImageFileText = png;
    S.AddBitmap = logo;
    Open();
    // 67 + round(533×10/320) = 84, round(300×10/180) = 17; the middle of the picture is
    // 67 + round(266.5) = 333 (halves to even), 150.
    EXPECT_EQ(w->ImageAddTextRect->pos(), QPoint(84, 17));
    EXPECT_EQ(w->ImageAddImageRect->pos(), QPoint(333, 150));
    // Each marker shows on its own page only.
    EXPECT_FALSE(w->ImageAddTextRect->isVisible());
    w->TntPageControl1->setCurrentWidget(w->tabAddText);
    EXPECT_TRUE(w->ImageAddTextRect->isVisible());
    EXPECT_FALSE(w->ImageAddImageRect->isVisible());
    w->TntPageControl1->setCurrentWidget(w->tabImage);
    EXPECT_TRUE(w->ImageAddImageRect->isVisible());
    EXPECT_FALSE(w->ImageAddTextRect->isVisible());
    // The image marker has the picture's size at the preview's scale: 32×533 div 320 = 53.
    EXPECT_EQ(w->ImageAddImageRect->width(), 53);
    EXPECT_EQ(w->ImageAddImageRect->height(), 30);

    // Dragged by (50, 30): the boxes get round((383−67)×320/533) = 190 and round(180×180/300) = 108.
    Drag(w->ImageAddImageRect, {5, 5}, {55, 35});
    EXPECT_EQ(w->ImageAddImageRect->pos(), QPoint(383, 180));
    EXPECT_EQ(w->sEdAddImageLeft->value(), 190);
    EXPECT_EQ(w->sEdAddImageTop->value(), 108);
    EXPECT_FALSE(w->MouseDragImage);
    // A typed place moves the marker.
    w->sEdAddImageLeft->setValue(0);
    EXPECT_EQ(w->ImageAddImageRect->x(), 67);
    // The text marker too; the boxes reach the task on Finish.
    w->TntPageControl1->setCurrentWidget(w->tabAddText);
    Drag(w->ImageAddTextRect, {2, 2}, {238, 2});
    EXPECT_EQ(w->sEdAddTextLeft->value(), round((84 + 236 - 67) * 320.0 / 533));
    w->btnOkClick();
    EXPECT_EQ(S.sEdAddTextLeftValue, w->sEdAddTextLeft->value());
    EXPECT_EQ(S.sEdAddImageLeftValue, 0);
}

TEST_F(PictureFixture, OverlayPictureIsTakenAtOnceUntilCancelAndAnUnreadableOneIsRefused) {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    S.AddBitmap = red;
    S.edtImageFileText = "old.png";
    Open();
    const QString junk = dir.filePath("broken.png");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    EXPECT_FALSE(w->LoadOverlayImage(junk));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("broken.png")) << messages[0].toStdString();
    // The previous picture stays, and with it the name of its file.
    EXPECT_EQ(S.AddBitmap.pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_EQ(w->edtImageFile->text(), "old.png");

    const QString png = dir.filePath("blue.png");
    QImage blue(4, 4, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(png));
    EXPECT_TRUE(w->LoadOverlayImage(png));
    EXPECT_EQ(S.AddBitmap.pixel(0, 0), QColor(Qt::blue).rgb());
    // A cancelled window changes nothing: the task keeps its own picture and file name.
    w->btnCancelClick();
    EXPECT_EQ(S.edtImageFileText, "old.png");
    EXPECT_EQ(S.AddBitmap.pixel(0, 0), QColor(Qt::red).rgb());
}

TEST_F(PictureFixture, PictureSettingsReachThePlayerAndRestartWhatTheyMust) {
    S.AutoPadBlackBarOrCropLeftRight = 1;
    S.RotateDegree = 2;
    QSignalSpy restarts(w.get(), &TfrmOption::PreviewRestartRequested);
    w->InitOptions(S); // loading a task asks for no restart
    EXPECT_EQ(restarts.count(), 0);
    S.RotateDegree = 0;
    Open(true);
    EXPECT_EQ(w->Degree, 0);
    restarts.clear();

    w->trbBrightness->setValue(-100);
    EXPECT_FLOAT_EQ(w->FBrightness, -10.0f);
    w->trbBrightness->setValue(0);
    w->trbHue->setValue(100);
    EXPECT_FLOAT_EQ(w->FHue, static_cast<float>(std::acos(-1.0)));
    w->trbHue->setValue(0);
    w->trbSaturation->setValue(10);
    EXPECT_FLOAT_EQ(w->FSaturation, 1.0f);
    EXPECT_EQ(restarts.count(), 0); // the sliders reach the player as filter commands

    // The vertical flip is the player's, taken by the running player.
    w->chkVertFlip->click();
    EXPECT_TRUE(w->VerticalFlip);
    EXPECT_EQ(restarts.count(), 0);
    EXPECT_TRUE(w->FFPlayer1.VerticalFlip);
    EXPECT_TRUE(w->FFPlayer1.Opened());
    w->chkVertFlip->click();
    EXPECT_FALSE(w->FFPlayer1.VerticalFlip);
    w->chkHoriFlip->click();
    EXPECT_TRUE(w->VideoHook);
    EXPECT_TRUE(w->FFPlayer1.VideoHook);
    w->chkHoriFlip->click();
    EXPECT_FALSE(w->FFPlayer1.VideoHook);
    restarts.clear();

    // Rotation changes the filter text: the preview restarts with it.
    w->cmbRotate->setCurrentIndex(1);
    EXPECT_EQ(w->Degree, 1);
    EXPECT_EQ(restarts.count(), 1);
    EXPECT_EQ(w->FFPlayer1.VideoFilters, "hue=b=0.00:s=1.00:H=0.00, transpose=1");
    // The turned picture stands upright in the panel: 180×320 fitted into 667×300.
    ASSERT_EQ_SOON(w->VideoR, (TEdgeRect{249, 0, 418, 300}));
    w->cmbRotate->setCurrentIndex(0);
    EXPECT_EQ(w->FFPlayer1.VideoFilters, "hue=b=0.00:s=1.00:H=0.00");
    ASSERT_EQ_SOON(w->VideoR, (TEdgeRect{67, 0, 600, 300}));
    restarts.clear();

    // "37:20" shows the picture 1.85 times as wide as high; the frame and markers follow.
    w->grpAspectRatio->Item(3)->click();
    EXPECT_FLOAT_EQ(w->AspectRatio, 1.85f);
    EXPECT_FLOAT_EQ(w->FFPlayer1.AspectRatio, 1.85f);
    ASSERT_EQ_SOON(w->VideoR, (TEdgeRect{56, 0, 611, 300}));
    w->grpAspectRatio->Item(0)->click();
    ASSERT_EQ_SOON(w->VideoR, (TEdgeRect{67, 0, 600, 300}));
    EXPECT_EQ(restarts.count(), 0); // taken by the running player
    restarts.clear();

    // The automatic choice and the external decoder restart the preview when the user changes them.
    w->TntPageControl1->setCurrentWidget(w->tabOthers);
    QApplication::setActiveWindow(w.get());
    QComboBox* autoPad = w->cboAutoPadBlackBarOrCropLeftRight;
    autoPad->setFocus();
    ASSERT_SOON(autoPad->hasFocus());
    autoPad->setCurrentIndex(2);
    autoPad->setCurrentIndex(1);
    EXPECT_EQ(restarts.count(), 2);
    QTest::mouseClick(w->chbUseExternaDecoder, Qt::LeftButton, {},
                      QPoint(8, w->chbUseExternaDecoder->height() / 2));
    EXPECT_EQ(restarts.count(), 3);
    w->chbUseExternaDecoder->setChecked(false); // not the user: nothing
    EXPECT_EQ(restarts.count(), 3);
    restarts.clear();

    // The crop group over an automatic padding restarts the preview without it.
    w->chkCrop->setChecked(true); // as a click on its title does
    w->chkCropClick();
    EXPECT_EQ(restarts.count(), 1);
    EXPECT_TRUE(w->FrameHook);
    EXPECT_TRUE(w->VideoHook);
    EXPECT_TRUE(w->FFPlayer1.FrameHook);
    // With the crop group on, the automatic choice changes nothing.
    autoPad->setFocus();
    ASSERT_SOON(autoPad->hasFocus());
    autoPad->setCurrentIndex(2);
    EXPECT_EQ(restarts.count(), 1);

    // The channel choice switches the audio hook.
    w->rgAudioFilter->Item(1)->click();
    EXPECT_TRUE(w->AudioHook);
    EXPECT_TRUE(w->FFPlayer1.AudioHook);
    w->rgAudioFilter->Item(0)->click();
    EXPECT_FALSE(w->FFPlayer1.AudioHook);
    w->btnCancelClick();
    EXPECT_FALSE(w->FFPlayer1.Opened());
}

TEST_F(PictureFixture, OverlayControlsFollowTheirGroups) {
    Open();
    struct Case {
        bool image, text;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        w->chkAddImage->setChecked(c.image);
        w->chkAddTxt->setChecked(c.text);
        w->DoUpdateHook();
        const std::string what = std::string(c.image ? "image" : "-") + (c.text ? " text" : " -");
        EXPECT_TRUE(w->chkAddImage->isEnabled()) << what;
        EXPECT_TRUE(w->chkAddTxt->isEnabled()) << what;
        for (QWidget* x :
             std::initializer_list<QWidget*>{w->edtImageFile, w->btnAddImageBrower, w->sEdAddImageLeft,
                                             w->sEdAddImageTop, w->edtAddImgStartTime, w->edtAddImgEndTime})
            EXPECT_EQ(x->isEnabled(), c.image) << what << ' ' << x->objectName().toStdString();
        for (QWidget* x :
             std::initializer_list<QWidget*>{w->edtDelphiHookTxt, w->btnAddTextFont, w->sEdAddTextLeft,
                                             w->sEdAddTextTop, w->edtAddTextStartTime, w->edtAddTextEndTime})
            EXPECT_EQ(x->isEnabled(), c.text) << what << ' ' << x->objectName().toStdString();
        EXPECT_EQ(w->VideoHook, c.image || c.text) << what;
    }
}

TEST_F(PictureFixture, ASourceWithoutPicturesLeavesTheCropAndMarkersAlone) {
    const QString sound = dir.filePath("sound.m4a");
    ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac", sound}));
    S.FileName = sound;
    S.IFP_VideoWidth = S.IFP_VideoHeight = 0;
    S.chkCropChecked = true;
    S.edtCropLeftText = "30";
    S.chkAddImageChecked = true;
    S.edtImageFileText = "logo.png";
    S.sEdAddImageLeftValue = 40;
    w->InitOptions(S);
    w->show();
    // The sound plays; there is no picture area to lay the frame or the markers over.
    ASSERT_SOON(w->FCurrentPTS > 0);
    EXPECT_TRUE(w->PreviewReady());
    w->btnStopClick();
    EXPECT_EQ(w->VideoR, TEdgeRect{});
    EXPECT_FALSE(w->Image1->isVisible());
    Drag(w->Image1, {3, 3}, {40, 40});
    Mouse(w->ScreenPreview, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    Mouse(w->ScreenPreview, QEvent::MouseMove, {120, 120}, Qt::NoButton, Qt::LeftButton);
    Mouse(w->ScreenPreview, QEvent::MouseButtonRelease, {120, 120}, Qt::LeftButton, Qt::NoButton);
    w->TntPageControl1->setCurrentWidget(w->tabImage);
    EXPECT_FALSE(w->ImageAddImageRect->isVisible());
    Drag(w->ImageAddImageRect, {1, 1}, {30, 30});
    EXPECT_EQ(w->sEdAddImageLeft->value(), 40);
    EXPECT_FALSE(w->MouseDragImage);
    w->sEdAddImageLeft->setValue(50);
    w->btnOkClick();
    EXPECT_EQ(S.edtCropLeftText, "30");
    EXPECT_EQ(S.sEdAddImageLeftValue, 50);
    EXPECT_FALSE(w->MouseCroping);
}
