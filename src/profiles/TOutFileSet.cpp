/*
 * Holds one task's output settings and copies them between tasks. The constructor starts every
 * editing and subtitle field from EditDefaults() and SubtitleDefaults(). ForProfile builds such a
 * default set that carries only a profile string and the two profile list indices. SetOutFileSet
 * copies another set over this one but keeps the fields that describe this object's own source and
 * conversion state.
 */
#include "profiles/TOutFileSet.h"

#include "editing/EditDefaults.h"

namespace clivora {

TOutFileSet::TOutFileSet() {
    // Every default-constructed set, including the probe ProfileRefusal makes without a task,
    // starts from these values.
    const TEditDefaults& d = EditDefaults();
    grpNormItemIndex = d.grpNormItemIndex;
    grpAspectRatioItemIndex = d.grpAspectRatioItemIndex;
    chkAudioVolumeChecked = d.chkAudioVolumeChecked;
    edtAudioVolumeText = d.edtAudioVolumeText;
    chkCropChecked = d.chkCropChecked;
    chkCropAddBarChecked = d.chkCropAddBarChecked;
    edtCropTopText = d.edtCropTopText;
    edtCropBottomText = d.edtCropBottomText;
    edtCropLeftText = d.edtCropLeftText;
    edtCropRightText = d.edtCropRightText;
    chkPadChecked = d.chkPadChecked;
    edtPadTopText = d.edtPadTopText;
    edtPadBottomText = d.edtPadBottomText;
    edtPadLeftText = d.edtPadLeftText;
    edtPadRightText = d.edtPadRightText;
    chkVertFlipChecked = d.chkVertFlipChecked;
    chkHoriFlipChecked = d.chkHoriFlipChecked;
    chkNegateChecked = d.chkNegateChecked;
    chkScaleChecked = d.chkScaleChecked;
    chkRotateChecked = d.chkRotateChecked;
    chkSetPTSChecked = d.chkSetPTSChecked;
    RotateDegree = d.RotateDegree;
    AudioFilterChennls = d.AudioFilterChennls;
    trbBrightnessPosition = d.trbBrightnessPosition;
    trbHuePosition = d.trbHuePosition;
    trbSaturationPosition = d.trbSaturationPosition;
    edtScaleText = d.edtScaleText;
    edtRotateText = d.edtRotateText;
    edtSetPTSText = d.edtSetPTSText;
    chkAddImageChecked = d.chkAddImageChecked;
    edtImageFileText = d.edtImageFileText;
    sEdAddImageLeftValue = d.sEdAddImageLeftValue;
    sEdAddImageTopValue = d.sEdAddImageTopValue;
    btnTransparentColorColorValue = d.btnTransparentColorColorValue;
    edtAlphaBlendValue = d.edtAlphaBlendValue;
    AddImgStartTimeValue = d.AddImgStartTimeValue;
    AddImgEndTimeValue = d.AddImgEndTimeValue;
    chkAddTextChecked = d.chkAddTextChecked;
    edtAddTextText = d.edtAddTextText;
    sEdAddTextLeftValue = d.sEdAddTextLeftValue;
    sEdAddTextTopValue = d.sEdAddTextTopValue;
    AddTextStartTimeValue = d.AddTextStartTimeValue;
    AddTextEndTimeValue = d.AddTextEndTimeValue;
    // The four font defaults are gathered into the font description in name, size, color, style
    // order.
    TextFontDalog = {d.TextFontName, d.TextFontSize, d.TextFontColor, d.TextFontStyle};
    chkCopyTimestampChecked = d.chkCopyTimestampChecked;
    chkConvertToRGB32 = d.chkConvertToRGB32;
    chbUseExternaDecoderChecked = d.chbUseExternaDecoderChecked;
    AutoPadBlackBarOrCropLeftRight = d.AutoPadBlackBarOrCropLeftRight;
    EnabledCBR = d.EnabledCBR;

    const TSubtitleDefaults& s = SubtitleDefaults();
    SubtitleFontSize = s.SubTitleFontSize;
    SubMarginV = s.SubTitleMarginV;
    btnPrimaryColourValue = s.SubTitleColorValue;
    btnOutlineColourValue = s.SubTitleOutlineColorValue;
    SubtitleEncoding = s.SubtitleEncoding;
}

// The caller owns the returned set; apart from the three given fields it keeps the constructor's
// defaults.
std::unique_ptr<TOutFileSet> TOutFileSet::ForProfile(const QString& profileStr, int profile1, int profile2) {
    auto S = std::make_unique<TOutFileSet>();
    S->ProfileStr = profileStr;
    S->cbxProfile1ItemIndex = profile1;
    S->cbxProfile2ItemIndex = profile2;
    return S;
}

void TOutFileSet::SetOutFileSet(const TOutFileSet& B) {
    // Copying a set onto itself would change nothing, so it returns at once.
    if (&B == this)
        return;
    // What describes this object's own conversion state is kept; everything else comes from B.
    const QString keepAVSName = toAVSFileName;
    const bool keepPad = hasAutoPadBlackBar, keepCrop = hasAutoCropLeftRight;
    const QString keepDAR = ChangeToDisplayAspectRatio;
    // The original picture size, audio codec flags, audio stream count and container format stay
    // those of this object's source, not B's.
    const int keepW = IFP_VideoWidth_Original, keepH = IFP_VideoHeight_Original;
    const bool keepFaad = IFP_ACodecIslibfaad, keepWmaLossless = IFP_ACodecIswmalossless;
    const uint8_t keepAudioCount = IFP_AudioCount;
    const QString keepFormat = IFP_Format;

    *this = B; // QImage and the font description copy by value: no sharing afterwards

    // Restored after the assignment, because the assignment overwrote each of them with B's
    // values.
    toAVSFileName = keepAVSName;
    hasAutoPadBlackBar = keepPad;
    hasAutoCropLeftRight = keepCrop;
    ChangeToDisplayAspectRatio = keepDAR;
    IFP_VideoWidth_Original = keepW;
    IFP_VideoHeight_Original = keepH;
    IFP_ACodecIslibfaad = keepFaad;
    IFP_ACodecIswmalossless = keepWmaLossless;
    IFP_AudioCount = keepAudioCount;
    IFP_Format = keepFormat;
}

} // namespace clivora
