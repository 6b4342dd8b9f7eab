// The edit window's live preview on a generated source: it plays by itself after the window
// shows, pauses and resumes, returns to the start paused at the end, takes the picture sliders
// as filter commands, draws the flips, overlays and crop frame into the pictures, silences a
// channel, plays the preview script a setting asks for, and survives a source it cannot open, a
// machine without sound and a window closed while it plays.
#include "SlowFile.h"
#include "app/MessageCapture.h"
#include "editing/EditDefaults.h"
#include "editing/EditWindowFixture.h"
#include "editing/OptionFrm.h"
#include "editing/RadioGroup.h"
#include "editing/TimeEdit.h"
#include "editing/TrimTrack.h"
#include "editing/WaitSoon.h"
#include "editing/WaitSpinner.h"
#include "i18n/Language.h"
#include "prefs/Preferences.h"
#include "preview/PlayerView.h"
#include "tasks/TaskTree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <gtest/gtest.h>

using namespace clivora;
using engine::TPlayState;

namespace {

constexpr int64_t kSec = 1000000;

// 20 s at 10 fps, 160×120: the left half grey (luma about 96), the right half white, with stereo
// sound.
struct HalfGreyMedia {
    static QTemporaryDir* dir;
    static QString movie;
    static void Make() {
        if (dir) return;
        dir = new QTemporaryDir;
        movie = dir->filePath("halves.mp4");
        ASSERT_TRUE(test::MakeMedia({"-f",        "lavfi",
                                     "-i",        "color=c=0x606060:s=160x120:r=10:d=20",
                                     "-f",        "lavfi",
                                     "-i",        "sine=frequency=440:duration=20",
                                     "-vf",       "drawbox=x=80:y=0:w=80:h=120:color=white:t=fill",
                                     "-ac",       "2",
                                     "-c:v",      "libx264",
                                     "-preset",   "ultrafast",
                                     "-pix_fmt",  "yuv420p",
                                     "-c:a",      "aac",
                                     "-shortest", movie}));
    }
};
QTemporaryDir* HalfGreyMedia::dir = nullptr;
QString HalfGreyMedia::movie;

// Grey level of the shown picture at a place given as fractions of its size (the view may keep
// the source's size or the panel's).
int GreyAt(const TPlayerView& view, double fx, double fy) {
    const QImage& p = view.Picture();
    if (p.isNull()) return -1;
    return qGray(p.pixel(static_cast<int>(fx * (p.width() - 1)), static_cast<int>(fy * (p.height() - 1))));
}

struct PreviewFixture : test::EditWindowFixture {
    void SetUp() override {
        HalfGreyMedia::Make();
        MakeWindow(HalfGreyMedia::movie, 160, 120);
    }
    // Shows the window and waits until the preview plays pictures.
    void ShowPlaying() {
        w->InitOptions(S);
        w->show();
        ASSERT_SOON(w->ScreenPreview->PicturesShown() > 0);
        ASSERT_TRUE(w->PreviewReady());
    }
    // Waits for n pictures more than now, so what is measured was made after a change.
    void WaitPictures(int n) {
        const int64_t until = w->ScreenPreview->PicturesShown() + n;
        ASSERT_SOON(w->ScreenPreview->PicturesShown() >= until);
    }
};

} // namespace

TEST_F(PreviewFixture, PlaysByItselfPausesAndWaitsPausedAtTheStartAfterTheEnd) {
    w->InitOptions(S);
    w->show();
    // Covered and waiting until it plays.
    EXPECT_FALSE(w->PreviewReady());
    EXPECT_TRUE(w->PanelBuffering->isVisible());
    EXPECT_EQ(w->PanelBuffering->geometry(), w->ScreenPreview->rect());
    EXPECT_TRUE(w->ImagePW->Turning());
    EXPECT_FALSE(w->Panel4->isEnabled());
    EXPECT_FALSE(w->btnOk->isEnabled());

    ASSERT_SOON(w->ScreenPreview->PicturesShown() > 0);
    EXPECT_TRUE(w->PreviewReady());
    EXPECT_FALSE(w->PanelBuffering->isVisible());
    EXPECT_TRUE(w->btnOk->isEnabled() && w->Panel4->isEnabled());
    EXPECT_EQ(w->FFPlayer1.VideoFilters, "hue=b=0.00:s=1.00:H=0.00");
    EXPECT_TRUE(w->FFPlayer1.Deinterlace);
    ASSERT_EQ_SOON(w->PlayImage(), 1);
    EXPECT_EQ(w->btnPlay->toolTip(), Tr(LK::Hint_PausePreHint));
    // The track and the time follow the picture.
    ASSERT_SOON(w->trcPreview->value() >= 1);
    EXPECT_GT(w->FCurrentPTS, 0);
    EXPECT_GT(w->Image5->x(), 3);
    EXPECT_TRUE(w->lblCurrentPTS->text().endsWith("/00:20.000")) << w->lblCurrentPTS->text().toStdString();

    w->btnPlay->click();
    ASSERT_EQ_SOON(w->FFPlayer1.PlayState(), TPlayState::psPause);
    ASSERT_EQ_SOON(w->PlayImage(), 0);
    EXPECT_EQ(w->btnPlay->toolTip(), Tr(LK::Hint_PlayHint));
    w->btnPlay->click();
    ASSERT_EQ_SOON(w->PlayImage(), 1);

    // A seek beyond the end ends it: back at 0, paused, the track at 0, the button "play".
    w->SeekPreview(w->FDuration + 10 * kSec);
    ASSERT_EQ_SOON(w->FFPlayer1.PlayState(), TPlayState::psPause);
    ASSERT_EQ_SOON(w->PlayImage(), 0);
    EXPECT_EQ(w->trcPreview->value(), 0);
    EXPECT_EQ(w->Image5->x(), 3);
    EXPECT_EQ(w->FCurrentPTS, 0);
    EXPECT_LT(w->FFPlayer1.CurrentPTS(), kSec);
    // Play starts it again from there.
    w->btnPlay->click();
    ASSERT_EQ_SOON(w->PlayImage(), 1);
    ASSERT_SOON(w->trcPreview->value() >= 1);
    EXPECT_TRUE(messages.isEmpty());
    w->btnCancelClick();
}

TEST_F(PreviewFixture, SlidersReachTheRunningFilterAndOutliveASeek) {
    ShowPlaying();
    QSignalSpy restarts(w.get(), &TfrmOption::PreviewRestartRequested);
    WaitPictures(2);
    const int grey = GreyAt(*w->ScreenPreview, 0.25, 0.5);
    ASSERT_GT(grey, 70);
    ASSERT_LT(grey, 120);
    w->trbBrightness->setValue(25); // +2.5 on the filter's scale: about +64 on luma
    ASSERT_SOON(GreyAt(*w->ScreenPreview, 0.25, 0.5) > grey + 40);
    EXPECT_EQ(restarts.count(), 0);
    // The player builds its filter again at a seek; the brightness stays.
    w->SeekToTrackValue(1);
    WaitPictures(3);
    ASSERT_SOON(GreyAt(*w->ScreenPreview, 0.25, 0.5) > grey + 40);
    w->trbBrightness->setValue(0);
    ASSERT_SOON(std::abs(GreyAt(*w->ScreenPreview, 0.25, 0.5) - grey) < 8);
    EXPECT_EQ(restarts.count(), 0);
    w->btnCancelClick();
}

TEST_F(PreviewFixture, VideoHookMirrorsNegatesAndBlendsTheImageOverlay) {
    ShowPlaying();
    w->chkHoriFlip->setChecked(true);
    EXPECT_TRUE(w->FFPlayer1.VideoHook);
    ASSERT_SOON(GreyAt(*w->ScreenPreview, 0.1, 0.5) > 200); // the white half on the left
    EXPECT_LT(GreyAt(*w->ScreenPreview, 0.9, 0.5), 120);
    w->chkHoriFlip->setChecked(false);
    w->chkNegate->setChecked(true);
    ASSERT_SOON(GreyAt(*w->ScreenPreview, 0.9, 0.5) < 40); // white turns black
    EXPECT_GT(GreyAt(*w->ScreenPreview, 0.1, 0.5), 130);   // grey 96 turns 159
    w->chkNegate->setChecked(false);
    EXPECT_FALSE(w->FFPlayer1.VideoHook);

    // A red square with a white corner (the transparent colour) at picture (20, 20), all the time.
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(Qt::red);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            logo.setPixel(x, y, qRgb(255, 255, 255));
    const QString png = dir.filePath("logo.png");
    ASSERT_TRUE(logo.save(png));
    ASSERT_TRUE(w->LoadOverlayImage(png));
    w->sEdAddImageLeft->setValue(20);
    w->sEdAddImageTop->setValue(20);
    w->chkAddImage->setChecked(true);
    EXPECT_TRUE(w->FFPlayer1.VideoHook);
    auto rgb = [&](int x, int y) {
        const QImage& p = w->ScreenPreview->Picture();
        return p.pixel(x * p.width() / 160, y * p.height() / 120);
    };
    ASSERT_SOON(qRed(rgb(45, 45)) > 200 && qGreen(rgb(45, 45)) < 60);
    EXPECT_LT(qRed(rgb(22, 22)), 120); // the white corner lets the grey through
    EXPECT_LT(qRed(rgb(70, 70)), 120); // beside the overlay
    // Half opacity mixes it with the grey.
    w->edtAlphaBlendValue->setValue(128);
    ASSERT_SOON(qRed(rgb(45, 45)) < 200 && qRed(rgb(45, 45)) > 140);
    w->chkAddImage->setChecked(false);

    // The text in its font and colour (0x00BBGGRR: yellow) at picture (4, 70), on the grey half.
    TFontSpec font = w->TextFontDalog;
    font.Size = 20;
    font.Color = 0x0000FFFF;
    w->TextFontDalog = font;
    w->edtDelphiHookTxt->setText("HHHH");
    w->sEdAddTextLeft->setValue(4);
    w->sEdAddTextTop->setValue(70);
    w->chkAddTxt->setChecked(true);
    EXPECT_TRUE(w->FFPlayer1.VideoHook);
    auto yellowPixels = [&] {
        const QImage& p = w->ScreenPreview->Picture();
        int n = 0, outside = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width() / 2; ++x) {
                const QRgb c = p.pixel(x, y);
                if (qRed(c) < 200 || qGreen(c) < 200 || qBlue(c) > 90) continue;
                ++n;
                if (y < p.height() * 70 / 120) ++outside; // above the text's top
            }
        return outside == 0 ? n : -1;
    };
    ASSERT_SOON(yellowPixels() > 20);
    w->btnCancelClick();
}

TEST_F(PreviewFixture, CropGroupBrightensThePictureOutsideTheFrame) {
    S.chkCropChecked = true;
    S.edtCropTopText = "60"; // the frame is the bottom half
    ShowPlaying();
    EXPECT_TRUE(w->FFPlayer1.FrameHook);
    ASSERT_SOON(w->Image1->isVisible());
    ASSERT_SOON(GreyAt(*w->ScreenPreview, 0.25, 0.25) > GreyAt(*w->ScreenPreview, 0.25, 0.75) + 50);
    // The border inside the frame is brighter still than the outside.
    const QImage& p = w->ScreenPreview->Picture();
    const int border = qGray(p.pixel(p.width() / 4, p.height() / 2 + p.height() / 120));
    EXPECT_GT(border, GreyAt(*w->ScreenPreview, 0.25, 0.25) + 30);
    // Without the crop group the picture is itself again.
    w->chkCrop->setChecked(false);
    w->chkCropClick();
    EXPECT_FALSE(w->FFPlayer1.FrameHook);
    ASSERT_SOON(std::abs(GreyAt(*w->ScreenPreview, 0.25, 0.25) - GreyAt(*w->ScreenPreview, 0.25, 0.75)) < 8);
    w->btnCancelClick();
}

TEST_F(PreviewFixture, LeftChannelSilencesTheRightSamples) {
    S.AudioFilterChennls = 1;
    w->InitOptions(S);
    // Look at each block after the window's hook.
    // Counted as the blocks go by: the sound thread is still running when the test reads them,
    // so the check is on a count that must stay zero, not on two counts that must agree.
    std::atomic<int> stereo{0}, rightSounds{0}, leftSounds{0};
    auto windowHook = w->FFPlayer1.OnAudioHook;
    w->FFPlayer1.OnAudioHook = [&](engine::TFFPlayer& p, int64_t pts, uint8_t* s, int bytes, int rate,
                                   int ch) {
        windowHook(p, pts, s, bytes, rate, ch);
        if (ch != 2) return;
        ++stereo;
        const auto* v = reinterpret_cast<const int16_t*>(s);
        bool silent = true, sound = false;
        for (int i = 0; i < bytes / 4; ++i) {
            silent = silent && v[2 * i + 1] == 0;
            sound = sound || v[2 * i] != 0;
        }
        if (!silent) ++rightSounds;
        if (sound) ++leftSounds;
    };
    w->show();
    EXPECT_TRUE(w->FFPlayer1.AudioHook);
    ASSERT_SOON(stereo >= 5);
    EXPECT_EQ(rightSounds.load(), 0);
    EXPECT_GT(leftSounds.load(), 0);
    // "Default" lets both through: the hook is off.
    w->rgAudioFilter->Item(0)->click();
    EXPECT_FALSE(w->FFPlayer1.AudioHook);
    w->btnCancelClick(); // the player stops before the counters go
    EXPECT_EQ(w->FFPlayer1.PlayState(), TPlayState::psStop);
}

TEST_F(PreviewFixture, WithoutASoundDeviceThePicturesStillPlay) {
    // SDL reads the driver when the player opens its sound.
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    ShowPlaying();
    EXPECT_FALSE(w->FFPlayer1.SoundOn());
    ASSERT_SOON(w->trcPreview->value() >= 1);
    EXPECT_TRUE(messages.isEmpty());
    w->btnCancelClick();
    if (driver.isEmpty())
        qunsetenv("SDL_AUDIODRIVER");
    else
        qputenv("SDL_AUDIODRIVER", driver);
}

TEST_F(PreviewFixture, ASourceThatCannotBeOpenedLeavesTheWindowUsableWithoutAMessage) {
    const QString junk = dir.filePath("junk.mp4");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no film");
    }
    S.FileName = junk;
    w->InitOptions(S);
    w->show();
    ASSERT_SOON(w->PreviewReady());
    ASSERT_SOON(!w->TimerPlay->isActive());
    EXPECT_FALSE(w->PanelBuffering->isVisible());
    EXPECT_TRUE(w->btnPlay->isEnabled() && w->btnStop->isEnabled() && w->btnOk->isEnabled());
    EXPECT_FALSE(w->FFPlayer1.Opened());
    EXPECT_EQ(w->ScreenPreview->PicturesShown(), 0);
    w->btnPlay->click(); // tried again: the same, quietly
    ASSERT_SOON(w->PreviewReady());
    EXPECT_FALSE(w->FFPlayer1.Opened());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    w->btnCancelClick();
}

TEST_F(PreviewFixture, ClosingOrDestroyingTheWindowWhilePlayingStopsThePlayer) {
    ShowPlaying();
    w->btnCancelClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->FFPlayer1.PlayState(), TPlayState::psStop);
    EXPECT_FALSE(w->FFPlayer1.Opened());
    const int64_t shown = w->ScreenPreview->PicturesShown();
    // Shown again, it plays again; destroyed while playing, it ends its threads first.
    w->InitOptions(S);
    w->show();
    ASSERT_SOON(w->ScreenPreview->PicturesShown() > shown);
    EXPECT_TRUE(w->FFPlayer1.Opened());
    w.reset();
}

TEST_F(PreviewFixture, ThePreviewScriptPlaysAndGoesWithTheWindow) {
    // The external decoder asks for a script, written where the window was told.
    const QString temp = dir.filePath("temp/");
    w->SetScriptFolders(QStringLiteral(CLIVORA_BIN_DIR "/"), temp);
    S.chbUseExternaDecoderChecked = true;
    S.IFP_VideoFrameRate = 10; // the script reads the source at its rate
    S.IFP_InputChannels = 2;
    S.IFP_AudioSampleRate = 44100;
    ShowPlaying();
    const QString script = temp + "~temp0.avs";
    EXPECT_TRUE(QFile::exists(script));
    EXPECT_TRUE(S.toAVSFile);
    ASSERT_SOON(w->trcPreview->value() >= 1);
    EXPECT_EQ(w->FDuration, 20 * kSec);
    // Hidden, the window stops the player and takes its script away; the source stays.
    w->btnCancelClick();
    EXPECT_FALSE(QFile::exists(script));
    EXPECT_TRUE(QFile::exists(HalfGreyMedia::movie));
}

namespace {

// The halves for a pipe: MPEG-TS, read straight through, 4 s.
QString HalvesForAPipe() {
    static const QString file = [] {
        const QString f = HalfGreyMedia::dir->filePath("halves.ts");
        EXPECT_TRUE(test::MakeMedia({"-i", HalfGreyMedia::movie, "-t", "4", "-c:v", "libx264", "-preset",
                                     "ultrafast", "-c:a", "aac", "-f", "mpegts", f}));
        return f;
    }();
    return file;
}

// 20 s at 10 fps, 160×120 grey with a white band over its top quarter.
QString TopBandMedia() {
    static const QString file = [] {
        const QString f = HalfGreyMedia::dir->filePath("band.mp4");
        EXPECT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "color=c=0x606060:s=160x120:r=10:d=20", "-vf",
                                     "drawbox=x=0:y=0:w=160:h=30:color=white:t=fill", "-c:v", "libx264",
                                     "-preset", "ultrafast", "-pix_fmt", "yuv420p", f}));
        return f;
    }();
    return file;
}

// Grey level of the preview panel as the user sees it, at panel pixel (x, y).
int ScreenGrey(TPlayerView& view, int x, int y) {
    return qGray(view.grab().toImage().pixel(x, y));
}

} // namespace

TEST_F(PreviewFixture, ASlowSourceIsReadAndOpenedWhileTheWindowGoesOnUnderTheCover) {
    test::TSlowFile slow(dir.filePath("slow.ts"), HalvesForAPipe());
    ASSERT_TRUE(slow.Made());
    S.FileName = slow.Path();
    w->InitOptions(S);
    w->show();
    // Each time the source is read (its length when the window shows, Play, a restart) the
    // window stays usable and covered until the source opens.
    auto stuckUnderTheCover = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_SOON(slow.Waiting());
        EXPECT_TRUE(w->PanelBuffering->isVisible());
        EXPECT_TRUE(w->ImagePW->Turning());
        EXPECT_FALSE(w->PreviewReady());
        EXPECT_FALSE(w->btnOk->isEnabled());
        // The pages still answer while the file waits.
        w->TntPageControl1->setCurrentWidget(w->tabFilter);
        EXPECT_EQ(w->TntPageControl1->currentWidget(), w->tabFilter);
        w->TntPageControl1->setCurrentIndex(0);
        EXPECT_FALSE(slow.GaveUp());
    };
    stuckUnderTheCover("reading its length");
    const int opened = slow.Opened();
    slow.Let(1);
    // Play comes by itself and opens the source again.
    ASSERT_SOON(slow.Opened() > opened);
    stuckUnderTheCover("Play");
    slow.Let(1);
    ASSERT_SOON(w->ScreenPreview->PicturesShown() > 0);
    EXPECT_TRUE(w->PreviewReady());
    EXPECT_FALSE(w->PanelBuffering->isVisible());

    // Rotation restarts the preview: opened again under the cover, then playing turned.
    w->cmbRotate->setCurrentIndex(1);
    stuckUnderTheCover("a restart");
    slow.Let(-1);
    ASSERT_SOON(w->PreviewReady());
    ASSERT_EQ_SOON(w->VideoR.Width() < w->VideoR.Height(), true);
    const int64_t shown = w->ScreenPreview->PicturesShown();
    ASSERT_SOON(w->ScreenPreview->PicturesShown() > shown);
    EXPECT_FALSE(slow.GaveUp());
    w->btnCancelClick();
}

TEST_F(PreviewFixture, FlipAndAspectRatioChangeThePausedPictureWithoutARestart) {
    S.FileName = TopBandMedia();
    ShowPlaying();
    w->btnPlay->click();
    ASSERT_EQ_SOON(w->FFPlayer1.PlayState(), TPlayState::psPause);
    ASSERT_SOON(GreyAt(*w->ScreenPreview, 0.5, 0.1) > 200 && GreyAt(*w->ScreenPreview, 0.5, 0.9) < 120);
    QSignalSpy restarts(w.get(), &TfrmOption::PreviewRestartRequested);

    // Upside down: the band is at the bottom, still paused.
    w->chkVertFlip->click();
    ASSERT_SOON(GreyAt(*w->ScreenPreview, 0.5, 0.9) > 200 && GreyAt(*w->ScreenPreview, 0.5, 0.1) < 120);
    EXPECT_EQ(w->FFPlayer1.PlayState(), TPlayState::psPause);

    // 16:9: the 4:3 picture (133 to 533 in the 667-pixel panel) widens to 67 to 600.
    ASSERT_LT(ScreenGrey(*w->ScreenPreview, 100, 150), 10);
    w->TntPageControl1->setCurrentWidget(w->tabNorm);
    w->grpAspectRatio->Item(2)->click();
    ASSERT_SOON(ScreenGrey(*w->ScreenPreview, 100, 150) > 60);
    EXPECT_EQ(w->VideoR, (TEdgeRect{67, 0, 600, 300}));
    EXPECT_EQ(w->FFPlayer1.PlayState(), TPlayState::psPause);
    EXPECT_EQ(restarts.count(), 0);
    w->btnCancelClick();
}

TEST_F(PreviewFixture, WhilePausedEveryEditIsShownAtOnce) {
    ShowPlaying();
    WaitPictures(2);
    w->btnPlay->click();
    ASSERT_EQ_SOON(w->FFPlayer1.PlayState(), TPlayState::psPause);
    const int64_t pausedAt = w->FFPlayer1.CurrentPTS();
    const int grey = GreyAt(*w->ScreenPreview, 0.25, 0.5);
    ASSERT_LT(grey, 120);

    // Colour: brightness +2.5 on the filter's scale.
    w->trbBrightness->setValue(25);
    ASSERT_SOON(GreyAt(*w->ScreenPreview, 0.25, 0.5) > grey + 40);
    w->trbBrightness->setValue(0);
    ASSERT_SOON(std::abs(GreyAt(*w->ScreenPreview, 0.25, 0.5) - grey) < 8);

    // A text overlay: yellow on the grey half.
    TFontSpec font = w->TextFontDalog;
    font.Size = 20;
    font.Color = 0x0000FFFF;
    w->TextFontDalog = font;
    w->edtDelphiHookTxt->setText("HHHH");
    w->sEdAddTextLeft->setValue(4);
    w->sEdAddTextTop->setValue(70);
    w->chkAddTxt->setChecked(true);
    auto yellow = [&] {
        const QImage& p = w->ScreenPreview->Picture();
        int n = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width() / 2; ++x) {
                const QRgb c = p.pixel(x, y);
                n += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 90;
            }
        return n;
    };
    ASSERT_SOON(yellow() > 20);

    // A picture overlay: a red square at picture (20, 20).
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(Qt::red);
    const QString png = dir.filePath("red.png");
    ASSERT_TRUE(logo.save(png));
    ASSERT_TRUE(w->LoadOverlayImage(png));
    w->sEdAddImageLeft->setValue(20);
    w->sEdAddImageTop->setValue(20);
    w->chkAddImage->setChecked(true);
    auto red = [&] {
        const QImage& p = w->ScreenPreview->Picture();
        const QRgb c = p.pixel(45 * p.width() / 160, 45 * p.height() / 120);
        return qRed(c) > 200 && qGreen(c) < 60;
    };
    ASSERT_SOON(red());

    // All of it on the picture it was paused at.
    EXPECT_EQ(w->FFPlayer1.PlayState(), TPlayState::psPause);
    EXPECT_LE(std::abs(w->FFPlayer1.CurrentPTS() - pausedAt), kSec / 10);
    w->btnCancelClick();
}
