#pragma once
// Profile values, profile strings and their scrambled form in the catalogue.
//
// A profile value:  Name||FileFormats||ImageIndex&Formats@Res&VEnc&Fps&VBr&Rate&AEnc&Ch&ABr+choices
// A profile string: Category||Key||<profile value>
#include <QString>
#include <cstdint>
#include <optional>

namespace clivora {

// Key of the catalogue's value scrambling: a starting value, a multiplier and an addend.
struct TCatalogueKey {
    uint32_t Start;
    uint32_t M;
    uint32_t A;
};
extern const TCatalogueKey CatalogueKey;

// Each UTF-16 code unit becomes four upper-case hexadecimal digits.
QString EncodeProfileValue(const QString& value, const TCatalogueKey& key = CatalogueKey);
// Accepts upper- or lower-case digits; nullopt when the text is not a multiple of four
// hexadecimal digits.
std::optional<QString> DecodeProfileValue(const QString& text, const TCatalogueKey& key = CatalogueKey);

struct TOutputProfileOptions {
    QString FileFormats;
    QString Formats;
    QString V_Encoder;
    QString V_Resolution; // empty for "Original"
    QString V_FrameRate;  // empty for "Original"
    int32_t V_BitRate = 0;
    QString A_Encoder;
    int32_t A_SampleRate = 44100;
    uint8_t A_Channel = 2;
    double A_BitRate = 64;
    // No video field at all: the output has sound only.
    bool IsAudioOnly() const { return V_BitRate == 0 && V_Encoder.isEmpty() && V_FrameRate.isEmpty() && V_Resolution.isEmpty(); }
};

// Never fails: missing separators give empty fields and the defaults above.
TOutputProfileOptions ParseProfileStr(const QString& ProfileStr);
QString GetProfileFileExt(const QString& ProfileStr);
// Shortest decimal form with at most 15 significant digits, "." as separator: a number as the
// options built from a profile, and the profile rewritten by the optimisation, write it.
QString Dec(double x);
uint8_t GetFileOutPutChannels(const QString& ProfileStr);
// Video plus audio bit rate in bit/s.
int32_t GetVedioBitRate(const QString& ProfileStr);
int GetVedioWidth(const QString& ProfileStr);  // 640 when the profile keeps the source size
int GetVedioHeight(const QString& ProfileStr); // 0 when the profile keeps the source size
QString GetVedioWidthHeight(const QString& ProfileStr);

// Category||Key||value
QString MakeProfileString(const QString& category, const QString& key, const QString& value);
// The profile string from its third "||" on: "||FileFormats||ImageIndex&...".
QString ProfileTail(const QString& profileStr);
// The Name field of a profile string.
QString ProfileName(const QString& profileStr);
// The picture index of a profile value (text after its second "||" up to the first "&").
std::optional<int> ProfileValueImageIndex(const QString& value);

} // namespace clivora
