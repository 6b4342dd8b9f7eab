// The edit window, offscreen: the transfer between a task and the controls, Save as default,
// the page and button rules, the trim page's boxes, clip list, track and preview position, and the
// Edit command of the main window around it.
#include "editing/OptionFrm.h"
#include "app/MainFrm.h"
#include "app/MessageCapture.h"
#include "app/SandboxEnv.h"
#include "common/IniFile.h"
#include "common/TimeText.h"
#include "editing/ColorButton.h"
#include "editing/EditDefaultsFile.h"
#include "editing/RadioGroup.h"
#include "editing/TimeEdit.h"
#include "editing/WaitSoon.h"
#include "i18n/Language.h"
#include "prefs/Preferences.h"
#include "preview/PlayerView.h"
#include "tasks/TaskTree.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

// One second in the microsecond units the task's times use: 10 * kSec is the "00:00:10.000" the
// start box shows for trcPreviewSelStart.
constexpr int64_t kSec = 1000000;

// Every field of a settings object, as "name=value" lines, so that two objects compare field by
// field and a difference names the field.
QStringList Dump(const TOutFileSet& s) {
    // The lines keep a fixed field order, so two dumps compare as lists and a failing EXPECT_EQ
    // prints both, the differing line naming its field.
    QStringList d;
    // Each field becomes "name=value", the value as QVariant renders it.
    auto add = [&](const char* name, const QVariant& v) {
        d << QString::fromLatin1(name) + u'=' + v.toString();
    };
    // Flags are written as 1 or 0, so a flag line reads name=1 or name=0.
    auto b = [](bool v) { return QVariant(v ? 1 : 0); };
    add("FileName", s.FileName);
    add("toAVSFileName", s.toAVSFileName);
    add("OutputFileName", s.OutputFileName);
    add("cbxProfile1ItemIndex", s.cbxProfile1ItemIndex);
    add("cbxProfile2ItemIndex", s.cbxProfile2ItemIndex);
    // The 64-bit times go through qlonglong, a type QVariant holds and prints as a plain number.
    add("trcPreviewSelStart", qlonglong(s.trcPreviewSelStart));
    add("trcPreviewSelEnd", qlonglong(s.trcPreviewSelEnd));
    add("StartPositionFrames", qlonglong(s.StartPositionFrames));
    add("chkCutClipChecked", b(s.chkCutClipChecked));
    add("grpNormItemIndex", s.grpNormItemIndex);
    add("grpAspectRatioItemIndex", s.grpAspectRatioItemIndex);
    add("chkAudioVolumeChecked", b(s.chkAudioVolumeChecked));
    add("edtAudioVolumeText", s.edtAudioVolumeText);
    add("chkCropChecked", b(s.chkCropChecked));
    add("chkCropAddBarChecked", b(s.chkCropAddBarChecked));
    add("edtCropTopText", s.edtCropTopText);
    add("edtCropBottomText", s.edtCropBottomText);
    add("edtCropLeftText", s.edtCropLeftText);
    add("edtCropRightText", s.edtCropRightText);
    add("chkPadChecked", b(s.chkPadChecked));
    add("edtPadTopText", s.edtPadTopText);
    add("edtPadBottomText", s.edtPadBottomText);
    add("edtPadLeftText", s.edtPadLeftText);
    add("edtPadRightText", s.edtPadRightText);
    add("chkVertFlipChecked", b(s.chkVertFlipChecked));
    add("chkHoriFlipChecked", b(s.chkHoriFlipChecked));
    add("chkNegateChecked", b(s.chkNegateChecked));
    add("chkScaleChecked", b(s.chkScaleChecked));
    add("chkRotateChecked", b(s.chkRotateChecked));
    add("chkSetPTSChecked", b(s.chkSetPTSChecked));
    add("RotateDegree", s.RotateDegree);
    // The channel choice is a small integer type, widened to int so it prints as a number and not
    // as a character.
    add("AudioFilterChennls", int(s.AudioFilterChennls));
    add("trbBrightnessPosition", s.trbBrightnessPosition);
    add("trbHuePosition", s.trbHuePosition);
    add("trbSaturationPosition", s.trbSaturationPosition);
    add("edtScaleText", s.edtScaleText);
    add("edtRotateText", s.edtRotateText);
    add("edtSetPTSText", s.edtSetPTSText);
    add("chkAddImageChecked", b(s.chkAddImageChecked));
    add("edtImageFileText", s.edtImageFileText);
    add("sEdAddImageLeftValue", s.sEdAddImageLeftValue);
    add("sEdAddImageTopValue", s.sEdAddImageTopValue);
    // Colours are compared as unsigned numbers, so 0x0000FF00 prints as its decimal value.
    add("btnTransparentColorColorValue", uint(s.btnTransparentColorColorValue));
    add("edtAlphaBlendValue", s.edtAlphaBlendValue);
    // A picture stands in the dump as its width and its first pixel in hex, or as empty text when
    // null; two pictures of one width and one corner colour therefore dump alike, which is enough
    // for the single-colour fills the tests use.
    add("AddBitmap", s.AddBitmap.isNull() ? QString()
                                          : QString::number(s.AddBitmap.width()) + u'x' +
                                                QString::number(s.AddBitmap.pixel(0, 0), 16));
    add("chkAddTextChecked", b(s.chkAddTextChecked));
    add("edtAddTextText", s.edtAddTextText);
    add("sEdAddTextLeftValue", s.sEdAddTextLeftValue);
    add("sEdAddTextTopValue", s.sEdAddTextTopValue);
    // The font record folds into one line: name, size, colour and style, joined by '/'.
    add("TextFont", s.TextFontDalog.Name + u'/' + QString::number(s.TextFontDalog.Size) + u'/' +
                        QString::number(s.TextFontDalog.Color) + u'/' +
                        QString::number(s.TextFontDalog.Style));
    add("AddTextStartTimeValue", qlonglong(s.AddTextStartTimeValue));
    add("AddTextEndTimeValue", qlonglong(s.AddTextEndTimeValue));
    add("AddImgStartTimeValue", qlonglong(s.AddImgStartTimeValue));
    add("AddImgEndTimeValue", qlonglong(s.AddImgEndTimeValue));
    add("MyExtOptions", s.MyExtOptions);
    add("SubtitleEnabled", b(s.SubtitleEnabled));
    add("SubtitleFile", s.SubtitleFile);
    add("SubtitleFontSize", s.SubtitleFontSize);
    add("SubMarginV", s.SubMarginV);
    add("btnPrimaryColourValue", uint(s.btnPrimaryColourValue));
    add("btnOutlineColourValue", uint(s.btnOutlineColourValue));
    add("SubtitleEncoding", int(s.SubtitleEncoding));
    add("chkCopyTimestampChecked", b(s.chkCopyTimestampChecked));
    add("chkConvertToRGB32", b(s.chkConvertToRGB32));
    add("chbUseExternaDecoderChecked", b(s.chbUseExternaDecoderChecked));
    add("ProfileStr", s.ProfileStr);
    add("AutoPadBlackBarOrCropLeftRight", int(s.AutoPadBlackBarOrCropLeftRight));
    add("IFP_FileIndex", int(s.IFP_FileIndex));
    add("IFP_IOFileDuration", qlonglong(s.IFP_IOFileDuration));
    add("EnabledCBR", b(s.EnabledCBR));
    add("toAVSFile", b(s.toAVSFile));
    // Fields not listed here take no part in the comparisons that use this dump.
    return d;
}

// A task whose every editing value is away from the built-in defaults.
TOutFileSet Unusual() {
    // Each editing field is set away from a fresh TOutFileSet, so a transfer that drops, swaps or
    // resets a field changes a line of the dump.
    TOutFileSet S;
    S.FileName = "/src/movie.avi";
    S.ProfileStr = "Cat||Key||Key||mp4||1&MP4@640*480&x264&Original&1000&44100&aac&2&128+";
    S.MyExtOptions = " -map 0:1";
    // A selection from 10 s to 20 s, shown as "00:00:10.000" and "00:00:20.000" in the trim page's
    // boxes.
    S.trcPreviewSelStart = 10 * kSec;
    S.trcPreviewSelEnd = 20 * kSec;
    S.StartPositionFrames = 10 * kSec;
    S.chkCutClipChecked = true;
    S.grpNormItemIndex = 2;
    S.grpAspectRatioItemIndex = 3;
    S.chkAudioVolumeChecked = true;
    // The raw volume position, where 256 is 100 %: 384 / 256 = 1.5, shown as "150%".
    S.edtAudioVolumeText = "384";
    S.chkCropChecked = true;
    S.chkCropAddBarChecked = false;
    S.edtCropTopText = "8";
    S.edtCropBottomText = "16";
    S.edtCropLeftText = "24";
    S.edtCropRightText = "32";
    S.chkPadChecked = true;
    S.edtPadTopText = "1";
    S.edtPadBottomText = "2";
    S.edtPadLeftText = "3";
    S.edtPadRightText = "4";
    // Chained assignment sets all three flags to true.
    S.chkVertFlipChecked = S.chkHoriFlipChecked = S.chkNegateChecked = true;
    S.chkScaleChecked = S.chkRotateChecked = S.chkSetPTSChecked = true;
    // The rotation is the index of the rotate combo, so 2 selects its third item.
    S.RotateDegree = 2;
    S.AudioFilterChennls = 1;
    S.trbBrightnessPosition = 25;
    S.trbHuePosition = -50;
    S.trbSaturationPosition = 30;
    S.edtScaleText = "640:360";
    S.edtRotateText = "180";
    S.edtSetPTSText = "2*PTS";
    S.chkAddImageChecked = true;
    S.edtImageFileText = "/img/logo.png";
    S.sEdAddImageLeftValue = 20;
    S.sEdAddImageTopValue = 30;
    S.btnTransparentColorColorValue = 0x0000FF00;
    S.edtAlphaBlendValue = 128;
    S.AddImgStartTimeValue = 5 * kSec;
    // 10 250 000 µs is 10.250 s, shown as "00:00:10.250".
    S.AddImgEndTimeValue = 10250000;
    S.chkAddTextChecked = true;
    S.edtAddTextText = "Hello";
    S.sEdAddTextLeftValue = 40;
    S.sEdAddTextTopValue = 50;
    // Name, point size, colour and style flags; Bold with Underline shows as "Serif, 20 pt, Bold,
    // Underline".
    S.TextFontDalog = {"Serif", 20, 0x000000FF, uint8_t(fsBold | fsUnderline)};
    // 65 007 000 µs is 65.007 s, "00:01:05.007"; the end, 3 725 500 000 µs, is 3725.5 s, which is
    // 1 h 2 min 5.5 s, "01:02:05.500".
    S.AddTextStartTimeValue = 65007000;
    S.AddTextEndTimeValue = 3725500000;
    S.SubtitleEnabled = true;
    S.SubtitleFile = "/subs/movie.srt";
    S.SubtitleFontSize = 30;
    S.SubMarginV = 40;
    S.btnPrimaryColourValue = 0x0000FFFF;
    S.btnOutlineColourValue = 0x00111111;
    // Code 136 is the one the encoding combo lists as "CHINESEBIG5".
    S.SubtitleEncoding = 136;
    S.chkCopyTimestampChecked = S.chkConvertToRGB32 = S.chbUseExternaDecoderChecked = S.EnabledCBR = true;
    // Value 2 of the crop and pad choice, the third item of its combo.
    S.AutoPadBlackBarOrCropLeftRight = 2;
    S.IFP_FileIndex = nkFile;
    return S;
}

// A short film made once for the suites that show or cut a real source: 12 s, 160x120, 10 fps.
struct Media {
    // Created on the heap and never deleted, so the directory and the film in it stay for the
    // whole test run and every suite shares one copy.
    static QTemporaryDir* dir;
    static QString movie;
    static void Make() {
        // Only the first call makes the film; each later call returns at once.
        if (dir) return;
        dir = new QTemporaryDir;
        movie = dir->filePath("movie.mp4");
        // A 160×120 test pattern at 10 fps and a sine tone, both 12 s; -shortest ends the file
        // with the shorter stream. ASSERT_TRUE in a void function returns from Make on failure.
        ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=12", "-f",
                                     "lavfi", "-i", "sine=duration=12", "-c:v", "libx264", "-preset",
                                     "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", movie}));
    }
};
QTemporaryDir* Media::dir = nullptr;
QString Media::movie;

// Types into a time box as the user does (from its first place) and leaves it.
void Type(TTimeEdit* box, const QString& digits) {
    // The time box overwrites in place, so typing from its first place fills hours, minutes,
    // seconds and milliseconds in order: "0000305" gives "00:00:30.5", which the box later shows
    // as "00:00:30.500".
    box->setCursorPosition(0);
    QTest::keyClicks(box, digits);
}

// Each test gets its own temporary preferences file, a fresh window on it and the built-in edit
// defaults; the defaults from before the test are put back at the end.
struct EditWindowFixture : ::testing::Test {
    QTemporaryDir dir;
    TMainState state;
    TTaskTree tree{state};
    QString prefs;
    TEditDefaults savedDefaults;
    std::unique_ptr<TfrmOption> w;

    void SetUp() override {
        ResetLanguage();
        // EditDefaults() is shared by every window and test, so it is saved here and reset to a
        // default-constructed value before the window is made.
        savedDefaults = EditDefaults();
        EditDefaults() = TEditDefaults{};
        prefs = dir.filePath("Options.qzs");
        // The window reads this file and Save as default writes into it; the tests read it back to
        // see what was written.
        ASSERT_TRUE(EnsurePreferencesFile(prefs));
        // Output names are built by appending a file name to this path, so it ends with a slash.
        state.OutPath = dir.path() + "/out/";
        w = std::make_unique<TfrmOption>(tree, prefs);
        // The task kind picks which pages and controls the window shows; a file task shows the
        // crop, subtitle and other pages alike.
        w->EditFileIndex = nkFile;
    }
    void TearDown() override {
        // The window is destroyed before the saved defaults come back.
        w.reset();
        EditDefaults() = savedDefaults;
    }
};

} // namespace

// --- Transfer -------------------------------------------------------------------------------

TEST_F(EditWindowFixture, ControlsShowTheTaskAndGiveItBackUnchanged) {
    TOutFileSet S = Unusual();
    const QStringList before = Dump(S);
    // InitOptions copies every field of S into the controls; the window keeps S as the task that
    // SaveOptions and Cancel later write into.
    w->InitOptions(S);

    EXPECT_EQ(w->grpNorm->ItemIndex(), 2);
    EXPECT_EQ(w->grpAspectRatio->ItemIndex(), 3);
    EXPECT_TRUE(w->chkAudioVolume->isChecked());
    EXPECT_EQ(w->tbAudioVolume->value(), 384);
    // The text box shows the bar's position as a percentage: 384 of 256 is 150 %.
    EXPECT_EQ(w->edtAudioVolume->text(), "150%");
    EXPECT_TRUE(w->chkCrop->isChecked());
    EXPECT_FALSE(w->chkCropAddBar->isChecked());
    EXPECT_EQ(w->edtCropTop->value(), 8);
    EXPECT_EQ(w->edtCropBottom->value(), 16);
    EXPECT_EQ(w->edtCropLeft->value(), 24);
    EXPECT_EQ(w->edtCropRight->value(), 32);
    EXPECT_TRUE(w->chkPad->isChecked());
    EXPECT_EQ(w->edtPadRight->text(), "4");
    EXPECT_TRUE(w->chkVertFlip->isChecked() && w->chkHoriFlip->isChecked() && w->chkNegate->isChecked());
    EXPECT_EQ(w->cmbRotate->currentIndex(), 2);
    EXPECT_EQ(w->trbBrightness->value(), 25);
    EXPECT_EQ(w->trbHue->value(), -50);
    EXPECT_EQ(w->trbSaturation->value(), 30);
    EXPECT_EQ(w->rgAudioFilter->ItemIndex(), 1);
    EXPECT_TRUE(w->chkAddImage->isChecked());
    EXPECT_EQ(w->edtImageFile->text(), "/img/logo.png");
    EXPECT_EQ(w->sEdAddImageLeft->value(), 20);
    EXPECT_EQ(w->btnTransparentColor->ColorValue(), 0x0000FF00u);
    EXPECT_EQ(w->edtAlphaBlendValue->value(), 128);
    EXPECT_EQ(w->edtAddImgStartTime->text(), "00:00:05.000");
    EXPECT_EQ(w->edtAddImgEndTime->text(), "00:00:10.250");
    EXPECT_TRUE(w->chkAddTxt->isChecked());
    EXPECT_EQ(w->edtDelphiHookTxt->text(), "Hello");
    EXPECT_EQ(w->sEdAddTextTop->value(), 50);
    EXPECT_EQ(w->edtAddTextStartTime->text(), "00:01:05.007");
    EXPECT_EQ(w->edtAddTextEndTime->text(), "01:02:05.500");
    EXPECT_EQ(w->lblTextFont->text(), "Serif, 20 pt, Bold, Underline");
    EXPECT_EQ(w->btnTextColor->ColorValue(), 0x000000FFu);
    EXPECT_TRUE(w->chkEnableSubtitle->isChecked());
    EXPECT_EQ(w->edtSubtitleFile->text(), "/subs/movie.srt");
    EXPECT_EQ(w->EdtSubtitleFontSize->value(), 30);
    EXPECT_EQ(w->edtMarginV->value(), 40);
    // The combo is found by the code 136, not by an index stored in the task.
    EXPECT_EQ(w->cbxEncoding->currentText(), "CHINESEBIG5");
    // The style boxes are on because the subtitle file ends in .srt.
    EXPECT_TRUE(w->EdtSubtitleFontSize->isEnabled()); // an .srt file gets a style
    EXPECT_TRUE(w->chkCopyTimestamp->isChecked() && w->chkConvertToRGB32->isChecked() &&
                w->chbUseExternaDecoder->isChecked() && w->chkCBR->isChecked());
    EXPECT_EQ(w->cboAutoPadBlackBarOrCropLeftRight->currentIndex(), 2);
    EXPECT_EQ(w->edtStartTime->text(), "00:00:10.000");
    EXPECT_EQ(w->edtEndTime->text(), "00:00:20.000");
    EXPECT_TRUE(w->chkCutClip->isEnabled() && w->chkCutClip->isChecked());

    // SaveOptions writes the controls back into S; with nothing touched, every line of the dump
    // must come back as it was loaded.
    w->SaveOptions();
    EXPECT_EQ(Dump(S), before);
}

TEST_F(EditWindowFixture, ControlsReachTheTaskWithTheirRules) {
    // A fresh task: every control starts from the built-in defaults.
    TOutFileSet S;
    w->InitOptions(S);
    w->grpNorm->SetItemIndex(1);
    w->rgAudioFilter->SetItemIndex(2);
    w->chkAudioVolume->setChecked(true);
    w->edtAudioVolume->setText("150%");
    w->chkCrop->setChecked(true);
    // The crop box's maximum is 2000, so the larger value is clamped before it reaches the task.
    w->edtCropTop->setValue(2500); // the box stops at 2000
    w->edtCropLeft->setValue(12);
    // The overlay position box holds at most 10000.
    w->sEdAddImageLeft->setValue(10001);
    w->cmbRotate->setCurrentIndex(1);
    w->trbSaturation->setValue(-7);
    w->chkAddTxt->setChecked(true);
    // Typed as the user does, then rewritten in full by NormalizeTyped: "0000305" becomes
    // "00:00:30.500", 30 500 000 µs.
    Type(w->edtAddTextStartTime, "0000305");
    w->edtAddTextStartTime->NormalizeTyped();
    w->edtDelphiHookTxt->setText("Caption");
    w->cbxEncoding->setCurrentIndex(6);
    // setCurrentIndex alone is not the user's choice; the activated signal is what makes the
    // window take item 6's code, 134, into the task.
    emit w->cbxEncoding->activated(6); // the user's choice
    w->cboAutoPadBlackBarOrCropLeftRight->setCurrentIndex(1);
    w->chkCBR->setChecked(true);
    w->SaveOptions();

    EXPECT_EQ(S.grpNormItemIndex, 1);
    EXPECT_EQ(S.AudioFilterChennls, 2);
    EXPECT_TRUE(S.chkAudioVolumeChecked);
    // The task keeps the bar's raw position as text, not the percentage shown in the box.
    EXPECT_EQ(S.edtAudioVolumeText, "384"); // the raw value, not the percentage
    EXPECT_TRUE(S.chkCropChecked);
    EXPECT_EQ(S.edtCropTopText, "2000");
    EXPECT_EQ(S.edtCropLeftText, "12");
    EXPECT_EQ(S.sEdAddImageLeftValue, 10000);
    EXPECT_EQ(S.RotateDegree, 1);
    EXPECT_EQ(S.trbSaturationPosition, -7);
    EXPECT_TRUE(S.chkAddTextChecked);
    EXPECT_EQ(w->edtAddTextStartTime->text(), "00:00:30.500");
    EXPECT_EQ(S.AddTextStartTimeValue, 30500000);
    EXPECT_EQ(S.edtAddTextText, "Caption");
    EXPECT_EQ(S.SubtitleEncoding, 134);
    EXPECT_EQ(S.AutoPadBlackBarOrCropLeftRight, 1);
    EXPECT_TRUE(S.EnabledCBR);
}

TEST_F(EditWindowFixture, VolumeBoxAndTrackBar) {
    TOutFileSet S;
    // Text that does not read as a number puts the bar at 256, 100 %, while the task's own text
    // stays as it is until the user changes the volume.
    S.edtAudioVolumeText = "abc"; // not a number: shown as 100 %, kept as it is until changed
    w->InitOptions(S);
    EXPECT_EQ(w->tbAudioVolume->value(), 256);
    EXPECT_EQ(w->edtAudioVolume->text(), "100%");
    // Nothing was changed, so SaveOptions writes back "abc" and not the bar's 256.
    w->SaveOptions();
    EXPECT_EQ(S.edtAudioVolumeText, "abc");

    const struct {
        const char* typed;
        int position;
    } cases[] = {{"150%", 384}, {"abc", 256}, {"15%0", 256}, {"50", 128}, {"1000%", 2560}};
    for (const auto& c : cases) {
        // A position no case expects, so each case proves that its text moved the bar.
        w->tbAudioVolume->setValue(1000);
        w->edtAudioVolume->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(w->tbAudioVolume->value(), c.position) << c.typed;
        w->SaveOptions();
        // Once the user has typed, the saved text is the bar's position and not what was typed.
        EXPECT_EQ(S.edtAudioVolumeText, QString::number(c.position)) << c.typed;
    }
    // Set from the bar, the box and the bar's tooltip both show the percentage: 2560 / 256 is 1000
    // %.
    w->tbAudioVolume->setValue(2560);
    EXPECT_EQ(w->edtAudioVolume->text(), "1000%");
    EXPECT_EQ(w->tbAudioVolume->toolTip(), "1000%");
}

// Typed into the volume box, a number between the limits is taken as typed, the "%" staying
// after it; leaving the box shows the volume the bar took.
TEST_F(EditWindowFixture, VolumeBoxTakesATypedNumber) {
    TOutFileSet S;
    w->InitOptions(S);
    w->chkAudioVolume->setChecked(true);
    // The box keeps a "%" after the number as the user types; the bar follows each key.
    QLineEdit* box = w->edtAudioVolume;
    const struct {
        const char* keys; // after selecting all; '<' is Backspace
        const char* shown;
        int position;
        const char* left; // the box once left
    } cases[] = {
        {"200", "200%", 512, "200%"},     {"5", "5%", 12, "5%"},
        {"<75", "75%", 192, "75%"},       {"1000", "1000%", 2560, "1000%"},
        {"5000", "5000%", 2560, "1000%"}, // beyond the limit: the bar stops there
        {"x", "x%", 256, "100%"},         // not a number: 100 %
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The box is focused and its text selected, so the first key replaces the whole text.
        box->setFocus();
        box->selectAll();
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '<')
                QTest::keyClick(box, Qt::Key_Backspace);
            else
                QTest::keyClicks(box, QString(QLatin1Char(*k)));
        }
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_EQ(w->tbAudioVolume->value(), c.position);
        // The cursor stays before the "%", so the next digit lengthens the number rather than
        // following the sign.
        EXPECT_EQ(box->cursorPosition(), box->text().size() - 1); // before the "%"
        // editingFinished is what leaving the box sends; it rewrites the box from the bar's
        // position.
        emit box->editingFinished();
        EXPECT_EQ(box->text(), c.left);
        // What reaches the task is always the bar's position, so "5000" is saved as 2560.
        w->SaveOptions();
        EXPECT_EQ(S.edtAudioVolumeText, QString::number(c.position));
    }
    // A digit typed after the "%" still lengthens the number.
    box->setText("20%");
    box->setCursorPosition(3);
    QTest::keyClicks(box, "0");
    EXPECT_EQ(box->text(), "200%");
    EXPECT_EQ(w->tbAudioVolume->value(), 512);
}

// Whatever Cancel comes after, a task's overlay picture is the one its file name names, and
// "Apply to All" hands the two on together, the overlay switched on or not.
TEST_F(EditWindowFixture, OverlayPictureAndItsNameStayTogether) {
    // Writes a 4×4 picture of one colour and returns its path.
    auto picture = [&](const char* name, Qt::GlobalColor colour) {
        QImage p(4, 4, QImage::Format_RGB32);
        p.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(p.save(path));
        return path;
    };
    const QString red = picture("red.png", Qt::red), blue = picture("blue.png", Qt::blue),
                  green = picture("green.png", Qt::green);
    // Adds a file task to the tree with its own settings, whose overlay file name and picture are
    // given; the picture is filled with colour so its first pixel tells the tasks apart.
    auto task = [&](const QString& name, const QString& image, Qt::GlobalColor colour) {
        TMyRec t;
        t.ImageIndex = nkFile;
        t.InputFileName = dir.filePath(name + ".avi");
        t.Caption = name;
        t.OutputFileName = state.OutPath + name + ".mp4";
        TTaskNode* n = tree.AddNode(t, nullptr);
        n->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        TOutFileSet& S = *n->Rec.OutFileSet;
        S.FileName = t.InputFileName;
        S.edtImageFileText = image;
        // The picture is loaded from the named file and converted to RGB32, so a null image is
        // never filled.
        S.AddBitmap = QImage(image).convertToFormat(QImage::Format_RGB32);
        S.AddBitmap.fill(colour);
        return &S;
    };
    TOutFileSet& edited = *task("a", red, Qt::red);
    TOutFileSet& other = *task("b", green, Qt::green);
    // True when the task's overlay file name and its picture's first pixel both match.
    auto agrees = [](const TOutFileSet& S, const QString& file, Qt::GlobalColor colour) {
        return S.edtImageFileText == file && !S.AddBitmap.isNull() &&
               S.AddBitmap.pixel(0, 0) == QColor(colour).rgb();
    };

    w->InitOptions(edited);
    // Loading the picture does not switch the overlay on; the rest of the test checks that it is
    // still handed on.
    ASSERT_TRUE(w->LoadOverlayImage(blue)); // the overlay itself stays off
    // Apply to All writes the window's values into every task, the one edited included, so both
    // now hold the blue picture and its name.
    w->btnApplyToAllsClick();
    EXPECT_TRUE(agrees(edited, blue, Qt::blue));
    EXPECT_TRUE(agrees(other, blue, Qt::blue));
    // Cancel undoes only what came after Apply to All; what was applied stays in the edited task.
    w->btnCancelClick(); // what was applied stays
    EXPECT_TRUE(agrees(edited, blue, Qt::blue));

    // A picture chosen after Apply to All is undone by Cancel, name and picture together.
    w->InitOptions(edited);
    w->btnApplyToAllsClick();
    // Chosen after Apply to All, the green picture is shown in the window but not yet in any task.
    ASSERT_TRUE(w->LoadOverlayImage(green));
    // Cancel takes the window's change back from both tasks, the name with the picture, so both
    // stay blue.
    w->btnCancelClick();
    EXPECT_TRUE(agrees(edited, blue, Qt::blue));
    EXPECT_TRUE(agrees(other, blue, Qt::blue));
}

TEST_F(EditWindowFixture, RotationOutsideTheListLeavesTheChoiceAsItWas) {
    TOutFileSet first, odd;
    first.RotateDegree = 1;
    // Index 7 is outside the rotate combo's items.
    odd.RotateDegree = 7; // only a hand-edited defaults file gives this
    w->InitOptions(first);
    EXPECT_EQ(w->cmbRotate->currentIndex(), 1);
    // A rotation outside the list leaves the combo on the choice of the previous task.
    w->InitOptions(odd);
    EXPECT_EQ(w->cmbRotate->currentIndex(), 1);
    odd.grpNormItemIndex = 0;
    // SaveOptions writes into odd, the task last passed to InitOptions, so its rotation becomes
    // the combo's current 1.
    w->SaveOptions();
    EXPECT_EQ(odd.RotateDegree, 1); // the list's choice is what is stored
}

// --- Save as default, pages and buttons ---------------------------------------------------------

TEST_F(EditWindowFixture, SaveAsDefaultTakesTheActivePageOnly) {
    TOutFileSet S;
    w->InitOptions(S);
    // Values on other pages are not taken.
    w->chkNegate->setChecked(true);
    w->grpNorm->SetItemIndex(2);
    w->grpAspectRatio->SetItemIndex(4);
    // The Norm page holds both the norm and the aspect ratio choices, so Save as default takes
    // these two and leaves the negate flag of another page.
    w->TntPageControl1->setCurrentWidget(w->tabNorm);
    // Save as default changes the shared EditDefaults() at once, before anything is read from the
    // file.
    w->btnSaveAsDefaultClick();
    EXPECT_EQ(EditDefaults().grpNormItemIndex, 2);
    EXPECT_EQ(EditDefaults().grpAspectRatioItemIndex, 4);
    EXPECT_FALSE(EditDefaults().chkNegateChecked);

    w->rgAudioFilter->SetItemIndex(1);
    w->chkAudioVolume->setChecked(true);
    w->edtAudioVolume->setText("150%");
    // A second save from the audio page adds that page's values to those kept from the first save.
    w->TntPageControl1->setCurrentWidget(w->TabAudio);
    w->btnSaveAsDefaultClick();

    // Read back from the preferences file: both pages' values are there, and the negate flag is
    // still the built-in value.
    const TEditDefaults read = ReadEditDefaults(prefs);
    EXPECT_EQ(read.grpNormItemIndex, 2);
    EXPECT_EQ(read.grpAspectRatioItemIndex, 4);
    EXPECT_EQ(read.AudioFilterChennls, 1);
    EXPECT_TRUE(read.chkAudioVolumeChecked);
    EXPECT_EQ(read.edtAudioVolumeText, "384");
    EXPECT_FALSE(read.chkNegateChecked);
    // Keys of pages never saved are still written, each with its current value; 10 is the built-in
    // saturation.
    EXPECT_EQ(read.trbSaturationPosition, 10); // every other key written with its current value
    EXPECT_EQ(read.TextFontStyle, fsBold);
    TIniFile ini;
    ASSERT_TRUE(ini.Load(prefs));
    const QStringList keys = ini.Keys("EditDefaultValue");
    // The count of keys in the EditDefaultValue section; joining them into the failure message
    // shows which keys differ.
    EXPECT_EQ(keys.size(), 51) << keys.join(' ').toStdString();
    // No key named "314" is written, so the rotation is not among the saved defaults.
    EXPECT_FALSE(keys.contains("314")); // the rotation is never written
    // The edited task is not changed by it.
    EXPECT_EQ(S.grpNormItemIndex, 0);
    EXPECT_FALSE(S.chkAudioVolumeChecked);
}

TEST_F(EditWindowFixture, PagesAndButtonsFollowTheTaskKindAndThePage) {
    TOutFileSet S;
    struct Case {
        uint8_t kind;
        bool crop, subtitle;
    } kinds[] = {
        {nkFile, true, true}, {nkTrim, true, true}, {nkMerge, false, true}, {nkDVDChecked, true, false}};
    for (const Case& c : kinds) {
        w->EditFileIndex = c.kind;
        w->InitOptions(S);
        QTabWidget* t = w->TntPageControl1;
        EXPECT_EQ(t->isTabVisible(t->indexOf(w->tabCropPad)), c.crop) << int(c.kind);
        EXPECT_EQ(t->isTabVisible(t->indexOf(w->tabSutitle)), c.subtitle) << int(c.kind);
        EXPECT_EQ(t->isTabVisible(t->indexOf(w->tabOthers)), c.subtitle) << int(c.kind);
        // isVisibleTo asks about the widget inside its page, whether the page is shown or not.
        EXPECT_EQ(w->cboAutoPadBlackBarOrCropLeftRight->isVisibleTo(w->tabOthers), c.crop) << int(c.kind);
    }
    w->EditFileIndex = nkFile;
    w->InitOptions(S);
    for (int i = 0; i < w->TntPageControl1->count(); ++i) {
        w->TntPageControl1->setCurrentIndex(i);
        QWidget* page = w->TntPageControl1->widget(i);
        // Save as default and Apply to All are shown on every page but the trim and subtitle
        // pages.
        const bool valuePage = page != w->tabTrim && page != w->tabSutitle;
        EXPECT_EQ(w->btnSaveAsDefault->isVisibleTo(w.get()), valuePage) << page->objectName().toStdString();
        EXPECT_EQ(w->btnApplyToAlls->isVisibleTo(w.get()), valuePage) << page->objectName().toStdString();
    }
    // Keeping every audio track leaves no room for a subtitle.
    S.MyExtOptions = " -map 0";
    w->InitOptions(S);
    EXPECT_FALSE(w->chkEnableSubtitle->isEnabled());
}

// --- Subtitle page ------------------------------------------------------------------------------

TEST_F(EditWindowFixture, SubtitleStyleControlsFollowTheFileKind) {
    TOutFileSet S;
    struct Case {
        bool checked;
        const char* file;
        bool fileBox, style;
    } cases[] = {{true, "/s/a.srt", true, true},  {true, "/s/A.SSA", true, true},
                 {true, "/s/a.ass", true, false}, {true, "/s/a.sub", true, false},
                 {true, "", true, false},         {false, "/s/a.srt", false, false}};
    for (const Case& c : cases) {
        S.SubtitleEnabled = c.checked;
        S.SubtitleFile = QString::fromLatin1(c.file);
        w->InitOptions(S);
        // For a file task the group's own check box stays enabled whatever the file.
        EXPECT_TRUE(w->chkEnableSubtitle->isEnabled()) << c.file;
        EXPECT_EQ(w->edtSubtitleFile->isEnabled(), c.fileBox) << c.file;
        EXPECT_EQ(w->btnOpenSubtitleFile->isEnabled(), c.fileBox) << c.file;
        for (QWidget* box :
             std::initializer_list<QWidget*>{w->EdtSubtitleFontSize, w->btnPrimaryColour, w->btnOutlineColour,
                                             w->edtMarginV, w->cbxEncoding})
            EXPECT_EQ(box->isEnabled(), c.style) << c.file << " " << box->objectName().toStdString();
    }
    // Checking the group by hand follows the same rules at once.
    S.SubtitleEnabled = false;
    S.SubtitleFile = "/s/a.srt";
    w->InitOptions(S);
    // Checking by hand applies the enabling rules at once, without a new InitOptions.
    w->chkEnableSubtitle->setChecked(true);
    EXPECT_TRUE(w->edtSubtitleFile->isEnabled() && w->EdtSubtitleFontSize->isEnabled());
}

TEST_F(EditWindowFixture, SubtitleValuesReachTheTaskAtOnceAndCancelTakesThemBack) {
    TOutFileSet S = Unusual();
    const QStringList before = Dump(S);
    w->InitOptions(S);
    w->show();
    w->TntPageControl1->setCurrentWidget(w->tabSutitle);
    // Counts the times the window asks the preview to play again.
    QSignalSpy restarts(w.get(), &TfrmOption::PreviewRestartRequested);

    // Subtitle values are written into the task as they change, before Finish.
    w->EdtSubtitleFontSize->setValue(60);
    EXPECT_EQ(S.SubtitleFontSize, 60);
    w->edtMarginV->setValue(120);
    EXPECT_EQ(S.SubMarginV, 120);
    // The spin boxes ask for a restart only when they are left, not on each change.
    EXPECT_EQ(restarts.count(), 0); // the boxes play again when they are left
    emit w->btnPrimaryColour->ColorChanged(0x00FF0000);
    EXPECT_EQ(S.btnPrimaryColourValue, 0x00FF0000u);
    EXPECT_EQ(restarts.count(), 1);
    // The same colour again does not restart the preview.
    emit w->btnPrimaryColour->ColorChanged(0x00FF0000); // the same colour again
    EXPECT_EQ(restarts.count(), 1);
    emit w->btnOutlineColour->ColorChanged(0x00808080);
    EXPECT_EQ(S.btnOutlineColourValue, 0x00808080u);
    EXPECT_EQ(restarts.count(), 2);
    w->cbxEncoding->setCurrentIndex(17);
    emit w->cbxEncoding->activated(17);
    // Item 17 of the list carries the code 204.
    EXPECT_EQ(S.SubtitleEncoding, 204); // RUSSIAN
    EXPECT_EQ(restarts.count(), 3);
    w->edtSubtitleFile->setText("/s/other.ass");
    EXPECT_EQ(S.SubtitleFile, "/s/other.ass");
    // A .ass file turns the style boxes off, as in the enabling rules above.
    EXPECT_FALSE(w->EdtSubtitleFontSize->isEnabled());
    // Unchecking on the subtitle page plays the picture without the subtitle.
    w->chkEnableSubtitle->setChecked(false);
    EXPECT_EQ(restarts.count(), 4);

    // Cancel puts back every subtitle value written during the edit, so the whole dump equals the
    // one taken before.
    w->btnCancelClick();
    EXPECT_EQ(Dump(S), before);
}

TEST_F(EditWindowFixture, SubtitleBoxesKeepTheirRangesAndEnterMovesOn) {
    TOutFileSet S;
    S.SubtitleEnabled = true;
    S.SubtitleFile = "/s/a.srt";
    w->InitOptions(S);
    struct Case {
        QSpinBox* box;
        int typed, kept;
    } cases[] = {{w->EdtSubtitleFontSize, 7, 8}, {w->EdtSubtitleFontSize, 501, 500},
                 {w->EdtSubtitleFontSize, 8, 8}, {w->edtMarginV, 0, 1},
                 {w->edtMarginV, 3001, 3000},    {w->edtMarginV, 3000, 3000}};
    for (const Case& c : cases) {
        c.box->setValue(c.typed);
        EXPECT_EQ(c.box->value(), c.kept) << c.box->objectName().toStdString() << " " << c.typed;
    }
    // Each box's last value, already written into the task without a SaveOptions.
    EXPECT_EQ(S.SubtitleFontSize, 8);
    EXPECT_EQ(S.SubMarginV, 3000);

    w->show();
    QApplication::setActiveWindow(w.get());
    w->TntPageControl1->setCurrentWidget(w->tabSutitle);
    QSignalSpy restarts(w.get(), &TfrmOption::PreviewRestartRequested);
    // Return in each box moves the focus on; the window stays open and the leave rule asks for one
    // restart.
    for (QSpinBox* box : {w->EdtSubtitleFontSize, w->edtMarginV}) {
        const int before = restarts.count();
        box->setFocus();
        ASSERT_SOON(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_SOON(!box->hasFocus());
        EXPECT_TRUE(w->isVisible()); // Enter did not press Finish
        EXPECT_EQ(restarts.count(), before + 1) << box->objectName().toStdString(); // the leave rule
    }
    w->btnCancelClick();
}

TEST_F(EditWindowFixture, EncodingListAndCodesItDoesNotKnow) {
    // The combo's items in order, and the code each item stands for, index by index in the next
    // array.
    const char* texts[] = {"AUTO",        "ANSI", "DEFAULT",    "SYMBOL",  "SHIFTJIS", "HANGEUL", "GB2312",
                           "CHINESEBIG5", "OEM",  "JOHAB",      "HEBREW",  "ARABIC",   "GREEK",   "TURKISH",
                           "VIETNAMESE",  "THAI", "EASTEUROPE", "RUSSIAN", "MAC",      "BALTIC"};
    const int codes[] = {100, 0,   1,   2,   128, 129, 134, 136, 255, 130,
                         177, 178, 161, 162, 163, 222, 238, 204, 77,  186};
    ASSERT_EQ(w->cbxEncoding->count(), 20);
    TOutFileSet S;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(w->cbxEncoding->itemText(i), texts[i]);
        S.SubtitleEncoding = static_cast<uint8_t>(codes[i]);
        w->InitOptions(S);
        // InitOptions finds the item whose code matches the task's.
        EXPECT_EQ(w->cbxEncoding->currentIndex(), i) << texts[i];
    }
    // A code not in the list: the combo stays where it was, and the task keeps its code through
    // Finish until an item is chosen.
    S.SubtitleEncoding = 134;
    w->InitOptions(S);
    S.SubtitleEncoding = 50;
    // Code 50 is in no item: the combo stays on GB2312.
    w->InitOptions(S);
    EXPECT_EQ(w->cbxEncoding->currentText(), "GB2312");
    w->SaveOptions();
    // Without a user's choice, Finish leaves the task's own code in place, even one the list
    // lacks.
    EXPECT_EQ(S.SubtitleEncoding, 50);
    // A user's choice writes the chosen item's code, AUTO's 100, into the task at once.
    emit w->cbxEncoding->activated(0);
    EXPECT_EQ(S.SubtitleEncoding, 100);
}

TEST_F(EditWindowFixture, AMergeTaskTakesNoSubtitleOfItsOwn) {
    // Message boxes are answered without a screen and kept as "title|text" strings.
    MessageCapture capture(true);
    TOutFileSet S;
    w->EditFileIndex = nkMerge;
    w->InitOptions(S);
    // For a merge task the check is undone at once and a message says why.
    w->chkEnableSubtitle->setChecked(true);
    EXPECT_FALSE(w->chkEnableSubtitle->isChecked());
    EXPECT_FALSE(w->edtSubtitleFile->isEnabled());
    EXPECT_EQ(capture.messages,
              QStringList{
                  "Clivora|Adding subtitles is not available now. Please add subtitle to each file firstly, "
                  "and then merge them."});
    // A file task may.
    capture.messages.clear();
    // The same task opened as a file task takes the subtitle without a message.
    w->EditFileIndex = nkFile;
    w->InitOptions(S);
    w->chkEnableSubtitle->setChecked(true);
    EXPECT_TRUE(w->chkEnableSubtitle->isChecked());
    EXPECT_TRUE(capture.messages.isEmpty());
}

TEST_F(EditWindowFixture, OpenButtonTakesReadableSubtitlesOnly) {
    MessageCapture capture(true);
    QTemporaryDir files;
    // Writes a file with the given bytes into the temporary folder and returns its path.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(files.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QString answer;
    // Replaces the running of each dialog: an empty answer acts as Cancel; otherwise the file
    // dialog's title is checked, the answer selected and the dialog accepted.
    SetDialogHook([&](QDialog& d) {
        auto* fd = qobject_cast<QFileDialog*>(&d);
        EXPECT_NE(fd, nullptr);
        if (!fd || answer.isEmpty()) return int(QDialog::Rejected);
        EXPECT_EQ(fd->windowTitle(), "Open Subtitle file");
        fd->selectFile(answer);
        return int(QDialog::Accepted);
    });
    TOutFileSet S;
    S.SubtitleEnabled = true;
    w->InitOptions(S);
    w->TntPageControl1->setCurrentWidget(w->tabSutitle);
    QSignalSpy restarts(w.get(), &TfrmOption::PreviewRestartRequested);

    const QString good = write("a.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    answer = good;
    // A readable .srt file reaches both the box and the task, turns the style boxes on and
    // restarts the preview once.
    w->btnOpenSubtitleFileClick();
    EXPECT_EQ(w->edtSubtitleFile->text(), good);
    EXPECT_EQ(S.SubtitleFile, good);
    EXPECT_TRUE(w->EdtSubtitleFontSize->isEnabled());
    EXPECT_EQ(restarts.count(), 1);
    // Choosing the file already in place asks for no restart.
    w->btnOpenSubtitleFileClick(); // the same file: nothing to play again
    EXPECT_EQ(restarts.count(), 1);
    answer.clear(); // Cancel
    // A cancelled dialog leaves the task's file as it was.
    w->btnOpenSubtitleFileClick();
    EXPECT_EQ(S.SubtitleFile, good);

    // An empty .ssa file is refused with an error naming it; the task keeps the previous file and
    // no restart is asked.
    answer = write("blank.ssa", "");
    w->btnOpenSubtitleFileClick();
    EXPECT_EQ(capture.messages, QStringList{"Error|blank.ssa: the subtitle file is empty."});
    EXPECT_EQ(S.SubtitleFile, good);
    EXPECT_EQ(restarts.count(), 1);
    // The hook is removed so later dialogs run normally.
    SetDialogHook({});
}

TEST_F(EditWindowFixture, SubtitleSaveAsDefaultWritesTheOptionsKeys) {
    // SubtitleDefaults() is shared state, saved here and put back at the end.
    const TSubtitleDefaults saved = SubtitleDefaults();
    TOutFileSet S;
    S.SubtitleEnabled = true;
    S.SubtitleFile = "/s/a.srt";
    w->InitOptions(S);
    w->EdtSubtitleFontSize->setValue(48);
    w->edtMarginV->setValue(64);
    w->btnPrimaryColour->SetColorValue(0x0000FFFF);
    w->btnOutlineColour->SetColorValue(0x00400000);
    // Item 7 carries the code 136.
    emit w->cbxEncoding->activated(7); // CHINESEBIG5
    // The subtitle page's own save writes to the Options section, not to the edit defaults.
    w->btnSubtitleSave->click();

    TIniFile ini;
    ASSERT_TRUE(ini.Load(prefs));
    EXPECT_EQ(ini.ReadInt("Options", "SubTitleFontSize", -1), 48);
    EXPECT_EQ(ini.ReadInt("Options", "SubTitleMarginV", -1), 64);
    // The colour value 0x0000FFFF is written as an integer, so the key reads back as 0xFFFF.
    EXPECT_EQ(ini.ReadInt("Options", "SubTitleColorValue", -1), 0xFFFF);
    EXPECT_EQ(ini.ReadInt("Options", "SubTitleOutlineColorValue", -1), 0x400000);
    EXPECT_EQ(ini.ReadInt("Options", "SubtitleEncoding", -1), 136);
    // A task made now starts from them, and so does the next start.
    TOutFileSet fresh;
    EXPECT_EQ(fresh.SubtitleFontSize, 48);
    EXPECT_EQ(fresh.SubMarginV, 64);
    EXPECT_EQ(fresh.btnPrimaryColourValue, 0x0000FFFFu);
    EXPECT_EQ(fresh.btnOutlineColourValue, 0x00400000u);
    EXPECT_EQ(fresh.SubtitleEncoding, 136);
    // The defaults are cleared and read again from the file, as a new start does, to show the keys
    // were written.
    SubtitleDefaults() = {};
    TMainState st;
    EXPECT_EQ(LoadPreferences(prefs, st, TDefaultFolders{dir.path() + "/o", dir.path() + "/s"}, dir.path()), "");
    EXPECT_EQ(SubtitleDefaults().SubTitleFontSize, 48);
    EXPECT_EQ(SubtitleDefaults().SubtitleEncoding, 136);
    SubtitleDefaults() = saved;
}

// --- Trim page ------------------------------------------------------------------------------------

TEST_F(EditWindowFixture, TimeBoxesAreRewrittenAndKeptInOrderWhenLeft) {
    TOutFileSet S;
    w->InitOptions(S);
    // Typed, then left.
    const struct {
        const char* typed;
        const char* shown;
    } typed[] = {{"0000305", "00:00:30.500"}, {"000030005", "00:00:30.005"}, {"01", "01:00:00.000"}};
    for (const auto& c : typed) {
        w->edtEndTime->setText("00:00:00.000");
        Type(w->edtEndTime, QString::fromLatin1(c.typed));
        w->edtEndTimeExit();
        EXPECT_EQ(w->edtEndTime->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    // Places the user emptied count as 0; the milliseconds are a fraction of the second.
    w->edtEndTime->setText("00:00:30.500");
    // Place 12 is after the last millisecond digit of "00:00:30.500"; three backspaces empty the
    // milliseconds.
    w->edtEndTime->setCursorPosition(12);
    QTest::keyClick(w->edtEndTime, Qt::Key_Backspace);
    QTest::keyClick(w->edtEndTime, Qt::Key_Backspace);
    QTest::keyClick(w->edtEndTime, Qt::Key_Backspace);
    ASSERT_EQ(w->edtEndTime->TimeText(), "00:00:30.   ");
    // The milliseconds are a fraction of the second and emptied places count as 0: ".5  " reads as
    // 500 ms.
    QTest::keyClicks(w->edtEndTime, "5"); // thirty and a half seconds: "00:00:30.5  "
    w->edtEndTimeExit();
    EXPECT_EQ(w->edtEndTime->text(), "00:00:30.500");
    w->edtEndTime->setText("00:00:30.500");
    // Place 11 is before the last digit; two backspaces empty the 5 and the first 0, leaving ".
    // 0", which reads as 0 ms.
    w->edtEndTime->setCursorPosition(11);
    QTest::keyClick(w->edtEndTime, Qt::Key_Backspace);
    QTest::keyClick(w->edtEndTime, Qt::Key_Backspace); // "00:00:30.  0"
    w->edtEndTimeExit();
    EXPECT_EQ(w->edtEndTime->text(), "00:00:30.000");
    // A box left without a change by the user is not touched.
    w->edtEndTime->setText("00:00:00.000");
    w->edtStartTime->setText("00:00:05.000");
    w->edtEndTimeExit();
    EXPECT_EQ(w->edtEndTime->text(), "00:00:00.000");

    // A start after the end: leaving the start moves it a second before the end ...
    w->edtEndTime->setText("00:00:30.000");
    w->edtStartTime->setText("00:00:00.000");
    // Start typed as 40 s against an end of 30 s: leaving moves it to one second before the end,
    // 29 s, and the preview position goes with it.
    Type(w->edtStartTime, "000040000");
    w->edtStartTimeExit();
    EXPECT_EQ(w->edtStartTime->text(), "00:00:29.000");
    EXPECT_EQ(w->FStartTime, 29 * kSec);
    EXPECT_EQ(w->StartPositionFrames, 29 * kSec);
    // ... and leaving the end moves the end a second after the start.
    w->edtStartTime->setText("00:00:40.000");
    w->edtEndTime->setText("00:00:00.000");
    // End typed as 30 s against a start of 40 s: leaving moves the end to one second after the
    // start, 41 s.
    Type(w->edtEndTime, "000030000");
    w->edtEndTimeExit();
    EXPECT_EQ(w->edtEndTime->text(), "00:00:41.000");
    EXPECT_EQ(w->FEndTime, 41 * kSec);

    // Add follows start < end.
    w->edtStartTime->setText("00:00:10.000");
    w->edtEndTime->setText("00:00:10.000");
    // Add is enabled only when the start is before the end; a single millisecond is enough.
    EXPECT_FALSE(w->btnAddClip->isEnabled());
    w->edtEndTime->setText("00:00:10.001");
    EXPECT_TRUE(w->btnAddClip->isEnabled());
}

TEST_F(EditWindowFixture, EnterMovesOnAndRunsTheLeaveRule) {
    TOutFileSet S;
    w->InitOptions(S);
    w->show();
    QApplication::setActiveWindow(w.get());
    w->TntPageControl1->setCurrentWidget(w->tabTrim);
    w->edtEndTime->setFocus();
    ASSERT_SOON(w->edtEndTime->hasFocus());
    Type(w->edtEndTime, "0000305");
    // Return in a time box runs the leave rule and moves the focus on, without pressing Finish.
    QTest::keyClick(w->edtEndTime, Qt::Key_Return);
    ASSERT_SOON(!w->edtEndTime->hasFocus());
    EXPECT_EQ(w->edtEndTime->text(), "00:00:30.500");
    EXPECT_TRUE(w->isVisible()); // Enter did not press Finish
    w->btnCancelClick();
}

TEST_F(EditWindowFixture, ClipListAddModifyDelete) {
    TOutFileSet S;
    w->InitOptions(S);
    // Fills both boxes and presses Add.
    auto add = [&](const char* start, const char* end) {
        w->edtStartTime->setText(QString::fromLatin1(start));
        w->edtEndTime->setText(QString::fromLatin1(end));
        w->btnAddClipClick();
    };
    // The first column of each item, which holds the clip's title.
    auto titles = [&] {
        QStringList l;
        for (int i = 0; i < w->lbClipList->topLevelItemCount(); ++i)
            l << w->lbClipList->topLevelItem(i)->text(0);
        return l;
    };
    add("00:00:01.000", "00:00:02.000");
    // With one clip there is nothing to merge, so the merge box stays off.
    EXPECT_FALSE(w->chbMergeOneFile->isEnabled());
    // The delete button follows a selection, and no clip was selected when the first was added.
    EXPECT_FALSE(w->btnDeleteClip->isEnabled()); // nothing was selected before
    add("00:00:03.000", "00:00:04.000");
    add("00:00:05.000", "00:00:06.000");
    EXPECT_TRUE(w->chbMergeOneFile->isEnabled());
    EXPECT_TRUE(w->btnDeleteClip->isEnabled());
    EXPECT_EQ(w->ClipTexts(), QStringList({"00:00:01.000-00:00:02.000", "00:00:03.000-00:00:04.000",
                                           "00:00:05.000-00:00:06.000"}));
    // The clip just added becomes the current item.
    EXPECT_EQ(w->lbClipList->currentItem(), w->lbClipList->topLevelItem(2));

    // A click loads the clip into the boxes; Modify writes the boxes back.
    w->lbClipListItemClick(w->lbClipList->topLevelItem(1));
    EXPECT_EQ(w->edtStartTime->text(), "00:00:03.000");
    EXPECT_EQ(w->edtEndTime->text(), "00:00:04.000");
    EXPECT_EQ(w->FStartTime, 3 * kSec);
    EXPECT_EQ(w->FEndTime, 4 * kSec);
    // Modify writes the boxes into the current item, so the clip is made current first.
    w->lbClipList->setCurrentItem(w->lbClipList->topLevelItem(1));
    w->edtEndTime->setText("00:00:04.500");
    w->btnModifyClipClick();
    EXPECT_EQ(w->ClipTexts()[1], "00:00:03.000-00:00:04.500");

    // Deleting the middle one renames the third and selects it.
    w->chbMergeOneFile->setChecked(true);
    // Deleting the current middle clip renumbers the titles, makes the clip now in its place
    // current and turns the delete button off; two clips are left, so the merge box keeps its
    // check.
    w->btnDeleteClipClick();
    EXPECT_EQ(titles(), QStringList({"Clip 1", "Clip 2"}));
    EXPECT_EQ(w->ClipTexts()[1], "00:00:05.000-00:00:06.000");
    EXPECT_EQ(w->lbClipList->currentItem(), w->lbClipList->topLevelItem(1));
    EXPECT_FALSE(w->btnDeleteClip->isEnabled());
    EXPECT_TRUE(w->chbMergeOneFile->isChecked());
    // Deleting the last selects the new last; one clip left cannot be merged.
    w->btnDeleteClipClick();
    EXPECT_EQ(titles(), QStringList({"Clip 1"}));
    EXPECT_EQ(w->lbClipList->currentItem(), w->lbClipList->topLevelItem(0));
    EXPECT_FALSE(w->chbMergeOneFile->isEnabled());
    EXPECT_FALSE(w->chbMergeOneFile->isChecked());

    // A merge task cannot be cut here.
    MessageCapture messages(true);
    w->EditFileIndex = nkMerge;
    // For a merge task Add refuses with a message and the list keeps its one clip.
    add("00:00:07.000", "00:00:08.000");
    EXPECT_EQ(w->lbClipList->topLevelItemCount(), 1);
    EXPECT_EQ(messages.messages, QStringList({"Clivora|" + Tr(LK::OutputSettings_CutInfo)}));
}

TEST_F(EditWindowFixture, TrackMarkersFollowAndSeekThePreview) {
    Media::Make();
    TOutFileSet S;
    S.FileName = Media::movie;
    w->InitOptions(S);
    w->show();
    // The source's length, read on a worker, reaches the end box and the overlays that run to
    // the end.
    ASSERT_EQ_SOON(w->FDuration, 12 * kSec);
    EXPECT_EQ(w->edtEndTime->text(), "00:00:12.000");
    EXPECT_EQ(w->edtAddTextEndTime->text(), "00:00:12.000");
    EXPECT_EQ(w->edtAddImgEndTime->text(), "00:00:12.000");
    // The track counts whole seconds, 0 to 12.
    EXPECT_EQ(w->trcPreview->maximum(), 12);
    // The track's pixels run from 3 to 462, 459 wide; the start marker sits 4 px left of its pixel
    // (3 − 4 = −1), the end marker 5 px right of its pixel (462 + 5 = 467), and Image5 on the
    // pixel itself.
    EXPECT_EQ(w->Image2->x(), -1);
    EXPECT_EQ(w->Image3->x(), 467);
    EXPECT_EQ(w->Image5->x(), 3);
    ASSERT_SOON(w->ScreenPreview->PicturesShown() > 0);
    // A 4:3 source fitted into the 667×300 panel is 400×300, at x (667 − 400) / 2 = 133.
    ASSERT_EQ_SOON(w->VideoR, (TEdgeRect{133, 0, 533, 300})); // 160x120 fitted into 667x300

    // Dragging the start marker to the middle: the start box follows and the preview goes
    // there; the times do not change.
    w->obj = "start";
    w->LeftX = 2;
    // The marker goes to 232 − LeftX = 230, so its pixel is 234 − 3 = 231, and 231 / 459 × 12 =
    // 6.04 gives second 6.
    w->DragTrimAction(232);
    EXPECT_EQ(w->Image2->x(), 230);
    EXPECT_EQ(w->Image5->x(), 234);
    EXPECT_EQ(w->edtStartTime->text(), "00:00:06.000"); // pixel 231 of 459 is second 6 of 12
    EXPECT_EQ(w->Image4->x(), 238);
    EXPECT_EQ(w->Image4->width(), 467 - 238);
    // Dragging moves the box and the preview but not the stored start time.
    EXPECT_EQ(w->FStartTime, 0);
    EXPECT_EQ(w->FCurrentPTS, 6 * kSec);
    ASSERT_SOON(w->FFPlayer1.CurrentPTS() >= 6 * kSec);
    // The end marker cannot pass the start marker.
    w->obj = "end";
    // The end marker is dragged with no press offset.
    w->RigthX = 0;
    w->DragTrimAction(100);
    // The end marker stops at 238, Image4's left edge, and goes no further left.
    EXPECT_EQ(w->Image3->x(), 238);

    // Leaving a box places its marker by whole seconds.
    w->edtEndTime->setText("00:00:00.000");
    Type(w->edtEndTime, "00000900");
    w->edtEndTimeExit();
    // The end box left at 9 s places the marker at round(9 / 12 × 459 + 3) = 347, plus the 5 px
    // offset.
    EXPECT_EQ(w->Image3->x(), 347 + 5); // round(9 / 12 * 459 + 3) + 5
    EXPECT_EQ(w->lblCurrentPTS->text(), "00:09.000/00:12.000");
    EXPECT_EQ(w->trcPreview->value(), 9);

    // A click on the track seeks there, and the track goes on with the picture.
    QTest::mouseClick(w->trcPreview, Qt::LeftButton, {}, QPoint(3 + 459 / 4, 5));
    EXPECT_EQ(w->trcPreview->value(), 3);
    EXPECT_EQ(w->FCurrentPTS, 3 * kSec);
    ASSERT_SOON(w->FFPlayer1.CurrentPTS() >= 3 * kSec && w->FFPlayer1.CurrentPTS() < 8 * kSec);
    // Once the seek is done the player plays again, and the track goes on with the picture.
    ASSERT_EQ_SOON(w->PlayImage(), 1); // playing again after the click
    ASSERT_SOON(w->trcPreview->value() >= 4);
    w->btnCancelClick();
}

// --- The Edit command in the main window ------------------------------------------------------

namespace {

// Message boxes are answered and kept for each test; the main window runs in a sandbox
// environment, and the edit defaults from before the test come back at the end.
struct EditCommandFixture : ::testing::Test, MessageCapture {
    EditCommandFixture() : MessageCapture(true) {}
    QTemporaryDir sandbox;
    TStartupEnv env;
    TEditDefaults savedDefaults;

    // The film is made once, before the first test of the suite.
    static void SetUpTestSuite() { Media::Make(); }
    void SetUp() override {
        ResetLanguage();
        savedDefaults = EditDefaults();
        env = SandboxEnv(sandbox);
    }
    void TearDown() override { EditDefaults() = savedDefaults; }

    // Adds the film as a new task, checks that AddPaths gave back no messages, and selects the new
    // root so the Edit command acts on it.
    TTaskNode* AddMovie(TfrmMain& w) {
        EXPECT_TRUE(w.AddPaths({Media::movie}, false).isEmpty());
        TTaskNode* n = w.Model()->Roots().back().get();
        Select(w, n);
        return n;
    }
    static void Select(TfrmMain& w, TTaskNode* n) {
        w.Tree()->selectionModel()->setCurrentIndex(
            w.Model()->IndexFromNode(n), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Opens the window through the Edit command; work runs on it, shown, and returns the result.
    static int Edit(TfrmMain& w, const std::function<int(TfrmOption&)>& work) {
        // The Edit command shows the window as a dialog; the hook shows it, runs work on it and
        // returns work's value as the dialog's result. result stays −1 when the hook is never
        // reached.
        int result = -1;
        SetDialogHook([&](QDialog& d) {
            auto& f = static_cast<TfrmOption&>(d);
            f.show();
            result = work(f);
            return result;
        });
        w.btnEditClick();
        SetDialogHook({});
        return result;
    }
    // Fills the trim boxes and presses Add.
    static void AddClip(TfrmOption& f, const char* start, const char* end) {
        f.edtStartTime->setText(QString::fromLatin1(start));
        f.edtEndTime->setText(QString::fromLatin1(end));
        f.btnAddClipClick();
    }
};

} // namespace

TEST_F(EditCommandFixture, TwoClipsOfOneTaskBecomeTwoTasks) {
    TfrmMain w(env);
    TTaskNode* n = AddMovie(w);
    ASSERT_TRUE(w.btnEdit->isEnabled());
    ASSERT_TRUE(w.menuEdit->isEnabled());
    const int result = Edit(w, [](TfrmOption& f) {
        EXPECT_EQ(f.windowTitle(), "Output Settings");
        EXPECT_EQ(f.edtInputfile->text(), Media::movie);
        EXPECT_TRUE(f.chbMergeOneFile->isVisibleTo(&f));
        AddClip(f, "00:00:01.000", "00:00:03.000");
        AddClip(f, "00:00:05.000", "00:00:08.500");
        f.btnOkClick();
        return f.result();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Two clips turn the task into a trim task with one child per clip.
    EXPECT_EQ(n->Rec.ImageIndex, nkTrim);
    EXPECT_EQ(n->Rec.InputFileNameList,
              QStringList({"00:00:01.000-00:00:03.000", "00:00:05.000-00:00:08.500"}));
    ASSERT_EQ(n->Children.size(), 2u);
    const TMyRec& c2 = n->Children[1]->Rec;
    EXPECT_TRUE(c2.Checked());
    EXPECT_TRUE(c2.Trimed);
    // The second clip runs from 5 s to 8.5 s, 3.5 s.
    EXPECT_EQ(c2.InputLength, 3.5 * kSec);
    // The clip's number and its times, with '_' in place of ':', go into the output name.
    EXPECT_EQ(QFileInfo(c2.OutputFileName).fileName(), "Trim - movie - Clip2(00_00_05.000-00_00_08.500).mp4");
    EXPECT_EQ(c2.OutFileSet->trcPreviewSelStart, 5 * kSec);
    // The main window opens the new group so its clips show.
    EXPECT_TRUE(w.Tree()->isExpanded(w.Model()->IndexFromNode(n)));
}

TEST_F(EditCommandFixture, CancelAfterChangesLeavesTheTaskAsItWas) {
    TfrmMain w(env);
    TTaskNode* n = AddMovie(w);
    const QStringList before = Dump(*n->Rec.OutFileSet);
    const QString caption = n->Rec.Caption, output = n->Rec.OutputFileName;
    const int result = Edit(w, [](TfrmOption& f) {
        AddClip(f, "00:00:01.000", "00:00:02.000");
        AddClip(f, "00:00:03.000", "00:00:04.000");
        f.chbMergeOneFile->setChecked(true);
        // The start box is changed and left as the user does, so the leave rule runs too.
        Type(f.edtStartTime, "000002");
        f.edtStartTimeExit();
        f.chkCrop->setChecked(true);
        f.edtCropTop->setValue(40);
        f.chkNegate->setChecked(true);
        f.cmbRotate->setCurrentIndex(2);
        f.trbBrightness->setValue(50);
        f.edtAudioVolume->setText("200%");
        f.chkAddTxt->setChecked(true);
        f.edtDelphiHookTxt->setText("changed");
        f.grpAspectRatio->SetItemIndex(2);
        f.chkEnableSubtitle->setChecked(true);
        f.EdtSubtitleFontSize->setValue(60);
        f.cbxEncoding->setCurrentIndex(3);
        f.chkCBR->setChecked(true);
        f.btnCancelClick();
        return f.result();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // Cancel after changes on every page leaves each line of the task's settings, its kind, clips,
    // caption and output name as they were.
    EXPECT_EQ(Dump(*n->Rec.OutFileSet), before);
    EXPECT_EQ(n->Rec.ImageIndex, nkFile);
    EXPECT_TRUE(n->Children.empty());
    EXPECT_TRUE(n->Rec.InputFileNameList.isEmpty());
    EXPECT_EQ(n->Rec.Caption, caption);
    EXPECT_EQ(n->Rec.OutputFileName, output);
}

TEST_F(EditCommandFixture, MergedTrimGroupOpensAsItIsAndAnEmptyListMakesItATaskAgain) {
    TfrmMain w(env);
    TTaskNode* n = AddMovie(w);
    const QString plainOutput = n->Rec.OutputFileName;
    n->Rec.InputFileNameList = QStringList{"00:00:01.000-00:00:02.000", "00:00:04.000-00:00:06.000"};
    // The node becomes a trim group holding its two clips with merging on, as a saved group comes
    // back.
    w.Model()->Tree().SetTrimItemInList(n, true);
    ASSERT_EQ(n->Rec.ImageIndex, nkTrim);
    Select(w, n);
    ASSERT_TRUE(w.btnEdit->isEnabled());
    Edit(w, [](TfrmOption& f) {
        EXPECT_TRUE(f.chbMergeOneFile->isVisibleTo(&f));
        // The window opens with merging on and the saved clips listed in order.
        EXPECT_TRUE(f.chbMergeOneFile->isChecked());
        EXPECT_TRUE(f.chbMergeOneFile->isEnabled());
        EXPECT_EQ(f.ClipTexts(), QStringList({"00:00:01.000-00:00:02.000", "00:00:04.000-00:00:06.000"}));
        EXPECT_EQ(f.lbClipList->topLevelItem(1)->text(0), "Clip 2");
        EXPECT_EQ(f.edtInputfile->text(), Media::movie);
        f.lbClipList->setCurrentItem(f.lbClipList->topLevelItem(0));
        // The first delete makes the remaining clip current, so the second delete empties the
        // list.
        f.btnDeleteClipClick();
        f.btnDeleteClipClick();
        EXPECT_EQ(f.lbClipList->topLevelItemCount(), 0);
        f.btnOkClick();
        return f.result();
    });
    // An empty list makes the group a plain file task again: checked, with no children, its plain
    // output name and the whole source's length.
    EXPECT_EQ(n->Rec.ImageIndex, nkFile);
    EXPECT_TRUE(n->Children.empty());
    EXPECT_TRUE(n->Rec.InputFileNameList.isEmpty());
    EXPECT_TRUE(n->Rec.Checked());
    EXPECT_EQ(n->Rec.OutputFileName, plainOutput);
    EXPECT_EQ(n->Rec.InputLength, n->Rec.Length);
}

// Clips may overlap, come in any order and run past the end of the source: Finish takes them
// as they are. A clip that starts after the end fails only when it is converted.
TEST_F(EditCommandFixture, ClipsThatOverlapComeOutOfOrderOrRunPastTheEndAreTaken) {
    TfrmMain w(env);
    TTaskNode* n = AddMovie(w); // 12 s
    messages.clear();
    // Clip 1 runs 8 s past the 12 s source and starts at 10 s, clips 2 and 3 overlap, and clip 4
    // starts after the source ends.
    const QStringList clips{"00:00:10.000-00:00:20.000", "00:00:01.000-00:00:05.000", "00:00:03.000-00:00:06.000",
                            "00:00:15.000-00:00:16.000"};
    const int result = Edit(w, [&](TfrmOption& f) {
        for (const QString& c : clips)
            AddClip(f, c.left(12).toLatin1().constData(), c.mid(13).toLatin1().constData());
        f.btnOkClick();
        return f.result();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(n->Rec.InputFileNameList, clips);
    ASSERT_EQ(n->Children.size(), 4u);
    // The first clip's length is taken from its own times, 20 − 10 = 10 s, even though the source
    // ends at 12 s.
    EXPECT_EQ(n->Children[0]->Rec.InputLength, 10 * kSec);
}

// What cannot be read as a clip (here a damaged saved list) keeps the window open.
TEST_F(EditCommandFixture, AClipThatDoesNotReadIsRefusedAndChangesNothing) {
    TfrmMain w(env);
    TTaskNode* n = AddMovie(w);
    const QStringList before = Dump(*n->Rec.OutFileSet);
    messages.clear();
    const int result = Edit(w, [this](TfrmOption& f) {
        AddClip(f, "00:00:01.000", "00:00:05.000");
        // AddClipItem puts the text straight into the list, bypassing Add's start-before-end rule,
        // as a damaged saved list does.
        f.AddClipItem("00:00:08.000-00:00:06.000");
        f.chkNegate->setChecked(true);
        // Finish refuses the list with one error naming the clip, and the window stays open.
        f.btnOkClick();
        EXPECT_TRUE(f.isVisible());
        EXPECT_NE(f.result(), QDialog::Accepted);
        EXPECT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.value(0).startsWith("Error|")) << messages.value(0).toStdString();
        EXPECT_TRUE(messages.value(0).contains("Clip 2 (00:00:08.000-00:00:06.000): the end is before the start"))
            << messages.value(0).toStdString();
        // Cancel then takes back the negate flag too, so the task's dump is as before.
        f.btnCancelClick();
        return f.result();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(Dump(*n->Rec.OutFileSet), before);
    EXPECT_TRUE(n->Children.empty());
    EXPECT_EQ(n->Rec.ImageIndex, nkFile);
}

TEST_F(EditCommandFixture, CropAndPadMenuShowsAndSetsTheFocusedTasksChoice) {
    TfrmMain w(env);
    TTaskNode* a = AddMovie(w);
    TTaskNode* b = AddMovie(w);
    // Two tasks with different crop and pad choices, so the menu shows whichever task it is asked
    // over.
    a->Rec.OutFileSet->AutoPadBlackBarOrCropLeftRight = 2;
    b->Rec.OutFileSet->AutoPadBlackBarOrCropLeftRight = 1;
    EXPECT_EQ(w.popupAutoCropPad->title(), "Video Crop && Pad");
    EXPECT_EQ(w.popupAutoCrop->text(), "Crop the left and right sides of the screen");

    // Asked over a task: its choice is the one checked.
    const QPoint overA = w.Tree()->visualRect(w.Model()->IndexFromNode(a)).center();
    // Asked over task a, whose choice 2 shows as the crop item checked.
    emit w.Tree()->customContextMenuRequested(overA);
    EXPECT_TRUE(w.popupAutoCropPad->isEnabled());
    EXPECT_TRUE(w.popupAutoCrop->isChecked());
    EXPECT_FALSE(w.popupAutoPad->isChecked());
    EXPECT_FALSE(w.popupAutoCropPadNone->isChecked());
    // The menu is closed so the next request starts from a closed menu.
    w.spSkinPopupMenu1->close();

    // "No Action" sets the focused task alone, though both are selected.
    Select(w, a);
    // b joins the selection while a keeps the focus.
    w.Tree()->selectionModel()->select(w.Model()->IndexFromNode(b),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Only the focused task a is set to 0; b keeps 1, and the menu's checks follow a.
    w.popupAutoCropPadNone->trigger();
    EXPECT_EQ(a->Rec.OutFileSet->AutoPadBlackBarOrCropLeftRight, 0);
    EXPECT_EQ(b->Rec.OutFileSet->AutoPadBlackBarOrCropLeftRight, 1);
    EXPECT_TRUE(w.popupAutoCropPadNone->isChecked());
    EXPECT_FALSE(w.popupAutoCrop->isChecked());

    // Over no task: the submenu is off.
    emit w.Tree()->customContextMenuRequested(QPoint(5, 100000));
    EXPECT_FALSE(w.popupAutoCropPad->isEnabled());
    w.spSkinPopupMenu1->close();
}
