#pragma once
// The per-task settings object: paths, the task's profile string, every editing value, the
// source facts (IFP_ fields), automatic pad and crop state and script state. Every task node,
// merge member and clip owns its own instance; the image and the font are values, so copies
// never share them.
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

namespace clivora {

// The text overlay's font: name, size, colour (0x00BBGGRR, low byte red) and style bits.
struct TFontSpec {
    QString Name;
    int Size = 0;
    uint32_t Color = 0;
    uint8_t Style = 0;
    bool operator==(const TFontSpec&) const = default;
};

struct TAVSFileRec {
    QString FileName;
    QString SubtitleFile;
    int SubTitleCount = 0;
    bool Cliped = false;
};

class TOutFileSet {
public:
    // Filled with the edit defaults and the subtitle defaults.
    TOutFileSet();
    // A new task's settings: the edit defaults and the profile chosen in the main window.
    static std::unique_ptr<TOutFileSet> ForProfile(const QString& profileStr, int profile1, int profile2);
    // Copies B's settings; the fields that describe this object's own state stay as they are.
    void SetOutFileSet(const TOutFileSet& B);

    // Paths and profile
    QString FileName;
    QString toAVSFileName;
    QString OutputFileName;
    int cbxProfile1ItemIndex = -1;
    int cbxProfile2ItemIndex = -1;
    // Trim (microseconds)
    int64_t trcPreviewSelStart = 0;
    int64_t trcPreviewSelEnd = 0;
    int64_t StartPositionFrames = 0;
    bool chkCutClipChecked = false;
    // Norm, aspect and volume
    int grpNormItemIndex = 0;
    int grpAspectRatioItemIndex = 0;
    bool chkAudioVolumeChecked = false;
    QString edtAudioVolumeText;
    // Crop and pad
    bool chkCropChecked = false;
    bool chkCropAddBarChecked = false;
    QString edtCropTopText, edtCropBottomText, edtCropLeftText, edtCropRightText;
    bool chkPadChecked = false;
    QString edtPadTopText, edtPadBottomText, edtPadLeftText, edtPadRightText;
    // Picture filters
    bool chkVertFlipChecked = false, chkHoriFlipChecked = false, chkNegateChecked = false;
    bool chkScaleChecked = false, chkRotateChecked = false, chkSetPTSChecked = false;
    int RotateDegree = 0;
    uint8_t AudioFilterChennls = 0;
    int trbBrightnessPosition = 0, trbHuePosition = 0, trbSaturationPosition = 0;
    QString edtScaleText, edtRotateText, edtSetPTSText;
    // Image overlay
    bool chkAddImageChecked = false;
    QString edtImageFileText;
    int sEdAddImageLeftValue = 0, sEdAddImageTopValue = 0;
    uint32_t btnTransparentColorColorValue = 0;
    int edtAlphaBlendValue = 0;
    QImage AddBitmap;
    // Text overlay
    bool chkAddTextChecked = false;
    QString edtAddTextText;
    int sEdAddTextLeftValue = 0, sEdAddTextTopValue = 0;
    TFontSpec TextFontDalog;
    int64_t AddTextStartTimeValue = 0, AddTextEndTimeValue = 0;
    int64_t AddImgStartTimeValue = 0, AddImgEndTimeValue = 0;
    // Extra options, subtitle and decoding switches
    QString MyExtOptions;
    bool SubtitleEnabled = false;
    QString SubtitleFile;
    int SubtitleFontSize = 0, SubMarginV = 0;
    uint32_t btnPrimaryColourValue = 0, btnOutlineColourValue = 0;
    uint8_t SubtitleEncoding = 0;
    bool chkCopyTimestampChecked = false;
    bool chkConvertToRGB32 = false;
    bool chbUseExternaDecoderChecked = false;
    // Profile and aspect state
    QString ProfileStr;
    bool DARChanged = false;
    bool hasAutoPadBlackBar = false;
    bool hasAutoCropLeftRight = false;
    QString ChangeToDisplayAspectRatio;
    uint8_t AutoPadBlackBarOrCropLeftRight = 0;
    // Source facts
    uint8_t IFP_FileIndex = 0;
    int IFP_VideoWidth = 0, IFP_VideoHeight = 0;
    int IFP_VideoWidth_Original = 0, IFP_VideoHeight_Original = 0;
    int IFP_VideoBitRate = 0;
    // The source named no video bit rate and none could be estimated: IFP_VideoBitRate is a
    // placeholder that must never lower a profile.
    bool IFP_VideoBitRateGuessed = false;
    double IFP_VideoFrameRate = 0;
    QString IFP_DisplayAspectRatio;
    int IFP_AudioSampleRate = 0;
    uint8_t IFP_InputChannels = 0;
    double IFP_AudioBitRate = 0;
    QString IFP_InputAudioCodec;
    QString IFP_Caption;
    bool IFP_IsRealVideo = false, IFP_IsMPEGVideo = false, IFP_IsMKVVideo = false, IFP_IsAVIVideo = false,
         IFP_IsTSVideo = false, IFP_IsMTSVideo = false, IFP_IsAsfWVP2Video = false;
    int IFP_AudioTrackIndex = -1;
    int IFP_FirstVideoStreamIndex = 0, IFP_FirstAudioStreamIndex = 0;
    int64_t IFP_IOFileDuration = 0;
    QString IFP_ForceFormat;
    bool IFP_ACodecIslibfaad = false;
    bool IFP_ACodecIswmalossless = false;
    uint8_t IFP_AudioCount = 0;
    QString IFP_ScanType;
    QString IFP_Format;
    // Script state
    bool toAVSFile = false;
    bool EnabledCBR = false;
    TAVSFileRec AVSFile;
};

} // namespace clivora
