#pragma once
// The values every new task starts with. Built-in values here; the preferences file's
// "EditDefaultValue" section overrides them once the edit window can save them.
#include <QString>
#include <cstdint>

namespace clivora {

// Font style bits, in the order the preferences file names them.
enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TEditDefaults {
    int grpNormItemIndex = 0;
    int grpAspectRatioItemIndex = 0;
    bool chkAudioVolumeChecked = false;
    QString edtAudioVolumeText = QStringLiteral("256");
    bool chkCropChecked = false;
    bool chkCropAddBarChecked = true;
    QString edtCropTopText = QStringLiteral("0"), edtCropBottomText = QStringLiteral("0"),
            edtCropLeftText = QStringLiteral("0"), edtCropRightText = QStringLiteral("0");
    bool chkPadChecked = false;
    QString edtPadTopText = QStringLiteral("0"), edtPadBottomText = QStringLiteral("0"),
            edtPadLeftText = QStringLiteral("0"), edtPadRightText = QStringLiteral("0");
    bool chkVertFlipChecked = false, chkHoriFlipChecked = false, chkNegateChecked = false;
    bool chkScaleChecked = false, chkRotateChecked = false, chkSetPTSChecked = false;
    QString edtScaleText = QStringLiteral("320:240");
    QString edtRotateText = QStringLiteral("90");
    QString edtSetPTSText = QStringLiteral("0.5*PTS");
    int trbBrightnessPosition = 0;
    int trbHuePosition = 0;
    int trbSaturationPosition = 10;
    uint8_t AudioFilterChennls = 0;
    int RotateDegree = 0;
    bool chkAddImageChecked = false;
    QString edtImageFileText;
    int sEdAddImageLeftValue = 10, sEdAddImageTopValue = 10;
    uint32_t btnTransparentColorColorValue = 16777215;
    int edtAlphaBlendValue = 255;
    int64_t AddImgStartTimeValue = 0, AddImgEndTimeValue = 0;
    bool chkAddTextChecked = false;
    QString edtAddTextText = QStringLiteral("Clivora");
    int sEdAddTextLeftValue = 10, sEdAddTextTopValue = 10;
    int64_t AddTextStartTimeValue = 0, AddTextEndTimeValue = 0;
    uint32_t TextFontColor = 16777215;
    QString TextFontName = QStringLiteral("Tahoma");
    int TextFontSize = 28;
    uint8_t TextFontStyle = fsBold;
    bool chkCopyTimestampChecked = false;
    bool chkConvertToRGB32 = false;
    bool chbUseExternaDecoderChecked = false;
    uint8_t AutoPadBlackBarOrCropLeftRight = 0;
    bool EnabledCBR = false;
};

// The subtitle values of a new task come from the [Options] keys of the preferences file.
struct TSubtitleDefaults {
    int SubTitleFontSize = 26;
    int SubTitleMarginV = 20;
    uint32_t SubTitleColorValue = 16777215;
    uint32_t SubTitleOutlineColorValue = 0;
    uint8_t SubtitleEncoding = 100;
};

// Process-wide: read by every new settings object. Written at start-up only (UI thread).
TEditDefaults& EditDefaults();
TSubtitleDefaults& SubtitleDefaults();

} // namespace clivora
