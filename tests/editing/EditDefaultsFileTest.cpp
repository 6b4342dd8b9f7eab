// The edit defaults in the preferences file: read at start-up, written by "Save as default".
#include "common/IniFile.h"
#include "editing/EditDefaultsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace clivora;

namespace {

// Each call writes to the same name in the directory, so a second call replaces the first call's
// contents. The bytes go to disk exactly as given, with their CRLF line ends.
QString Write(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath("Options.qzs");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path;
}

// Compares field by field. A field added to TEditDefaults is not compared unless it is also listed
// here.
bool Same(const TEditDefaults& a, const TEditDefaults& b) {
    return a.grpNormItemIndex == b.grpNormItemIndex && a.grpAspectRatioItemIndex == b.grpAspectRatioItemIndex &&
           a.chkAudioVolumeChecked == b.chkAudioVolumeChecked && a.edtAudioVolumeText == b.edtAudioVolumeText &&
           a.chkCropChecked == b.chkCropChecked && a.chkCropAddBarChecked == b.chkCropAddBarChecked &&
           a.edtCropTopText == b.edtCropTopText && a.edtCropBottomText == b.edtCropBottomText &&
           a.edtCropLeftText == b.edtCropLeftText && a.edtCropRightText == b.edtCropRightText &&
           a.chkPadChecked == b.chkPadChecked && a.edtPadTopText == b.edtPadTopText &&
           a.edtPadBottomText == b.edtPadBottomText && a.edtPadLeftText == b.edtPadLeftText &&
           a.edtPadRightText == b.edtPadRightText && a.chkVertFlipChecked == b.chkVertFlipChecked &&
           a.chkHoriFlipChecked == b.chkHoriFlipChecked && a.chkNegateChecked == b.chkNegateChecked &&
           a.chkScaleChecked == b.chkScaleChecked && a.chkRotateChecked == b.chkRotateChecked &&
           a.chkSetPTSChecked == b.chkSetPTSChecked && a.edtScaleText == b.edtScaleText &&
           a.edtRotateText == b.edtRotateText && a.edtSetPTSText == b.edtSetPTSText &&
           a.trbBrightnessPosition == b.trbBrightnessPosition && a.trbHuePosition == b.trbHuePosition &&
           a.trbSaturationPosition == b.trbSaturationPosition && a.AudioFilterChennls == b.AudioFilterChennls &&
           a.RotateDegree == b.RotateDegree && a.chkAddImageChecked == b.chkAddImageChecked &&
           a.edtImageFileText == b.edtImageFileText && a.sEdAddImageLeftValue == b.sEdAddImageLeftValue &&
           a.sEdAddImageTopValue == b.sEdAddImageTopValue &&
           a.btnTransparentColorColorValue == b.btnTransparentColorColorValue &&
           a.edtAlphaBlendValue == b.edtAlphaBlendValue && a.AddImgStartTimeValue == b.AddImgStartTimeValue &&
           a.AddImgEndTimeValue == b.AddImgEndTimeValue && a.chkAddTextChecked == b.chkAddTextChecked &&
           a.edtAddTextText == b.edtAddTextText && a.sEdAddTextLeftValue == b.sEdAddTextLeftValue &&
           a.sEdAddTextTopValue == b.sEdAddTextTopValue && a.AddTextStartTimeValue == b.AddTextStartTimeValue &&
           a.AddTextEndTimeValue == b.AddTextEndTimeValue && a.TextFontColor == b.TextFontColor &&
           a.TextFontName == b.TextFontName && a.TextFontSize == b.TextFontSize && a.TextFontStyle == b.TextFontStyle &&
           a.chkCopyTimestampChecked == b.chkCopyTimestampChecked && a.chkConvertToRGB32 == b.chkConvertToRGB32 &&
           a.chbUseExternaDecoderChecked == b.chbUseExternaDecoderChecked &&
           a.AutoPadBlackBarOrCropLeftRight == b.AutoPadBlackBarOrCropLeftRight && a.EnabledCBR == b.EnabledCBR;
}

} // namespace

// A missing file and a file without the section must both give the value-initialized defaults. The
// explicit checks pin some of those built-in values, so changing a default breaks this test even
// though Same alone would still pass.
TEST(EditDefaultsFile, MissingSectionOrFileGivesTheBuiltInValues) {
    QTemporaryDir dir;
    for (const QString& path : {dir.filePath("none.qzs"), Write(dir, "[Options]\r\nThreadCount=2\r\n")}) {
        const TEditDefaults d = ReadEditDefaults(path);
        EXPECT_TRUE(Same(d, TEditDefaults{})) << path.toStdString();
        EXPECT_EQ(d.TextFontStyle, fsBold);
        EXPECT_EQ(d.RotateDegree, 0);
        EXPECT_EQ(d.edtAudioVolumeText, "256");
        EXPECT_TRUE(d.chkCropAddBarChecked);
    }
}

// Each key is written in a form that tests one reading rule: a plain number, text that is not a
// number, a non-zero flag, a value too wide for its field, a negative value, a value past 32 bits,
// and a bracketed style list.
TEST(EditDefaultsFile, KeysAreReadByTheirKind) {
    QTemporaryDir dir;
    const QString path = Write(dir, "[EditDefaultValue]\r\n"
                                    "101=2\r\n102=x\r\n103=7\r\n104=384\r\n211=0\r\n202=12\r\n"
                                    "310=-40\r\n313=258\r\n314=2\r\n"
                                    "405=255\r\n407=-1\r\n408=4294967296\r\n"
                                    "505=2000000\r\n508=DejaVu Sans\r\n509=30\r\n510=[fsItalic,fsStrikeOut]\r\n"
                                    "604=1\r\n605=1\r\n");
    // The file is read once, and every expectation below checks one field against the key chosen
    // for it.
    const TEditDefaults d = ReadEditDefaults(path);
    EXPECT_EQ(d.grpNormItemIndex, 2);
    EXPECT_EQ(d.grpAspectRatioItemIndex, 0); // not a number: the default
    EXPECT_TRUE(d.chkAudioVolumeChecked);   // any number but 0 is true
    EXPECT_EQ(d.edtAudioVolumeText, "384");
    EXPECT_FALSE(d.chkCropAddBarChecked);
    EXPECT_EQ(d.edtCropTopText, "12");
    EXPECT_EQ(d.trbBrightnessPosition, -40);
    // 258 is 256 + 2, so keeping only the low byte gives 2.
    EXPECT_EQ(d.AudioFilterChennls, 2); // an 8-bit value keeps its low byte
    EXPECT_EQ(d.RotateDegree, 2);       // read, though never written
    EXPECT_EQ(d.btnTransparentColorColorValue, 255u);
    EXPECT_EQ(d.AddImgStartTimeValue, -1);      // 32-bit, sign-extended
    EXPECT_EQ(d.AddImgEndTimeValue, 0);         // beyond 32 bits: no such number, the default
    EXPECT_EQ(d.AddTextStartTimeValue, 2000000);
    EXPECT_EQ(d.TextFontName, "DejaVu Sans");
    EXPECT_EQ(d.TextFontSize, 30);
    EXPECT_EQ(d.TextFontStyle, fsItalic | fsStrikeOut);
    EXPECT_EQ(d.AutoPadBlackBarOrCropLeftRight, 1);
    EXPECT_TRUE(d.EnabledCBR);
    // The style names count wherever they stand.
    EXPECT_EQ(ParseFontStyleText("junk fsUnderline,fsBold"), fsBold | fsUnderline);
    EXPECT_EQ(ParseFontStyleText("[]"), 0);
    // Writing gives the names bracketed and comma-separated. The empty set gives "[]" when
    // written, and "[]" reads back as 0.
    EXPECT_EQ(FontStyleText(fsBold | fsUnderline), "[fsBold,fsUnderline]");
    EXPECT_EQ(FontStyleText(0), "[]");
}

// The file starts with another section before and after the edit section. It also has two known
// keys out of order, one unknown key and a hand-written rotation. Saving must keep all of these.
TEST(EditDefaultsFile, SavingWritesEveryKeyButTheRotationInOrderAndKeepsTheRest) {
    QTemporaryDir dir;
    const QString path = Write(dir, "[Options]\r\nThreadCount=2\r\n[EditDefaultValue]\r\n605=1\r\n314=1\r\n999=mine\r\n"
                                    "[Other]\r\nA=b\r\n");
    // The defaults are a shared global object, so they are copied here and put back at the end for
    // the tests that follow.
    const TEditDefaults before = EditDefaults();
    // Starts from the built-in values, so only the few fields set below differ from them.
    EditDefaults() = TEditDefaults{};
    EditDefaults().grpNormItemIndex = 1;
    EditDefaults().edtAudioVolumeText = "384";
    EditDefaults().AddTextEndTimeValue = 3000000000LL; // beyond 32 bits: its low 32 bits are written
    EditDefaults().TextFontStyle = fsBold | fsUnderline;
    QString error;
    ASSERT_TRUE(SaveEditDefaults(path, &error)) << error.toStdString();
    TIniFile ini;
    ASSERT_TRUE(ini.Load(path));
    const QStringList keys = ini.Keys("EditDefaultValue");
    // Key 201 is absent from the original file, yet it is written in its table place among the
    // first six keys.
    EXPECT_EQ(keys.mid(0, 6), QStringList({"101", "102", "103", "104", "201", "211"}));
    EXPECT_EQ(keys.indexOf("314"), keys.indexOf("313") + 1); // the hand-written rotation stays in its place
    EXPECT_EQ(ini.ReadString("EditDefaultValue", "314", ""), "1");
    EXPECT_EQ(keys.last(), "999");
    EXPECT_EQ(keys.size(), 52 + 1); // the table's 52 keys (314 the hand-written one) and the unknown one
    // The file's hand-written 1 is replaced by the saved value.
    EXPECT_EQ(ini.ReadString("EditDefaultValue", "605", ""), "0");
    EXPECT_EQ(ini.ReadString("EditDefaultValue", "510", ""), "[fsBold,fsUnderline]");
    // 3000000000 - 4294967296 = -1294967296, which is the text expected here.
    EXPECT_EQ(ini.ReadString("EditDefaultValue", "506", ""), QString::number(static_cast<int32_t>(3000000000LL)));
    EXPECT_EQ(ini.ReadString("Options", "ThreadCount", ""), "2");
    EXPECT_EQ(ini.ReadString("Other", "A", ""), "b");
    // Read back, it is what was saved (the rotation comes from the file).
    TEditDefaults back = ReadEditDefaults(path);
    // The rotation value 1 comes from the kept hand-written key 314, not from what was saved.
    EXPECT_EQ(back.RotateDegree, 1);
    // Only the rotation and the end time are made to match the saved object before comparing. The
    // file holds only the end time's low 32 bits, so without these two lines Same would fail on
    // exactly those two fields.
    back.RotateDegree = 0;
    back.AddTextEndTimeValue = EditDefaults().AddTextEndTimeValue;
    EXPECT_TRUE(Same(back, EditDefaults()));
    // A file that cannot be read is left alone.
    const QString folder = dir.filePath("folder.qzs");
    QDir().mkpath(folder);
    EXPECT_FALSE(SaveEditDefaults(folder, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Puts back the shared defaults copied at the start of the test.
    EditDefaults() = before;
}
