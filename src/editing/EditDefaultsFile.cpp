/*
 * Reads and writes the EditDefaultValue section of the preferences file. ForEachKey is the single
 * table of numeric keys and fields that both reading and saving walk, so a field added there is
 * read and written alike. Each field's C++ type picks how its text is read and written, and key
 * 510, the font style, is a bracketed list of names. Saving refuses a file that exists but did not
 * load cleanly, and keeps the rotation key and any unknown keys of the section.
 */
#include "editing/EditDefaultsFile.h"

#include "common/IniFile.h"

#include <QFileInfo>
#include <QList>
#include <QPair>
#include <limits>
#include <type_traits>

namespace clivora {
namespace {

const QString kSection = QStringLiteral("EditDefaultValue");

// Every key with its field, in the order the file holds them.
template <class F>
void ForEachKey(TEditDefaults& d, F&& f) {
    // Keys are grouped by hundreds, one group per edit page; the order of the calls is the order
    // in which the section is written.
    f(101, d.grpNormItemIndex);
    f(102, d.grpAspectRatioItemIndex);
    f(103, d.chkAudioVolumeChecked);
    f(104, d.edtAudioVolumeText);
    f(201, d.chkCropChecked);
    f(211, d.chkCropAddBarChecked);
    f(202, d.edtCropTopText);
    f(203, d.edtCropBottomText);
    f(204, d.edtCropLeftText);
    f(205, d.edtCropRightText);
    f(206, d.chkPadChecked);
    f(207, d.edtPadTopText);
    f(208, d.edtPadBottomText);
    f(209, d.edtPadLeftText);
    f(210, d.edtPadRightText);
    f(301, d.chkVertFlipChecked);
    f(302, d.chkHoriFlipChecked);
    f(303, d.chkNegateChecked);
    f(304, d.chkScaleChecked);
    f(305, d.chkRotateChecked);
    f(306, d.chkSetPTSChecked);
    f(307, d.edtScaleText);
    f(308, d.edtRotateText);
    f(309, d.edtSetPTSText);
    f(310, d.trbBrightnessPosition);
    f(311, d.trbHuePosition);
    f(312, d.trbSaturationPosition);
    f(313, d.AudioFilterChennls);
    f(314, d.RotateDegree);
    f(401, d.chkAddImageChecked);
    f(402, d.edtImageFileText);
    f(403, d.sEdAddImageLeftValue);
    f(404, d.sEdAddImageTopValue);
    f(405, d.btnTransparentColorColorValue);
    f(406, d.edtAlphaBlendValue);
    f(407, d.AddImgStartTimeValue);
    f(408, d.AddImgEndTimeValue);
    f(501, d.chkAddTextChecked);
    f(502, d.edtAddTextText);
    f(503, d.sEdAddTextLeftValue);
    f(504, d.sEdAddTextTopValue);
    f(505, d.AddTextStartTimeValue);
    f(506, d.AddTextEndTimeValue);
    f(507, d.TextFontColor);
    f(508, d.TextFontName);
    f(509, d.TextFontSize);
    f(510, d.TextFontStyle);
    f(601, d.chkCopyTimestampChecked);
    f(602, d.chkConvertToRGB32);
    f(603, d.chbUseExternaDecoderChecked);
    f(604, d.AutoPadBlackBarOrCropLeftRight);
    f(605, d.EnabledCBR);
}

// Name i stands for bit 1 << i, the same bits as TFontStyle.
const char* const kStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

} // namespace

QString FontStyleText(uint8_t style) {
    QStringList names;
    for (int i = 0; i < 4; ++i)
        if (style & (1 << i)) names << QString::fromLatin1(kStyleNames[i]);
    // Names follow bit order: style 5 gives "[fsBold,fsUnderline]", and 0 gives "[]".
    return u'[' + names.join(u',') + u']';
}

uint8_t ParseFontStyleText(const QString& text) {
    uint8_t style = 0;
    for (int i = 0; i < 4; ++i)
        if (text.contains(QString::fromLatin1(kStyleNames[i]))) style |= static_cast<uint8_t>(1 << i);
    return style;
}

TEditDefaults ReadEditDefaults(const QString& preferencesFile) {
    TEditDefaults d;
    TIniFile ini;
    // The load result is not checked here: every read below falls back to the value the field
    // already has.
    ini.Load(preferencesFile); // missing or unreadable: the built-in values stay
    ForEachKey(d, [&](int key, auto& field) {
        const QString k = QString::number(key);
        using T = std::remove_reference_t<decltype(field)>;
        // The branch is chosen at compile time from the field's type, so each field is read in the
        // way its type needs.
        if constexpr (std::is_same_v<T, QString>) {
            field = ini.ReadString(kSection, k, field);
        } else if constexpr (std::is_same_v<T, bool>) {
            // Any nonzero number reads as true; the default is passed as 1 or 0.
            field = ini.ReadInt(kSection, k, field ? 1 : 0) != 0;
        } else if constexpr (std::is_same_v<T, int64_t>) {
            // Times are kept as 32-bit numbers: a value out of that range is no such number.
            const long long v = ini.ReadInt(kSection, k, field);
            // A value outside the 32-bit signed range is ignored and the built-in time stays, e.g.
            // 3000000000.
            if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) field = v;
        } else if (key == 510) {
            // The only non-string field stored as text; its default is passed as text too, so a
            // missing key returns the built-in style unchanged.
            field = ParseFontStyleText(ini.ReadString(kSection, k, FontStyleText(field)));
        } else {
            const long long v = ini.ReadInt(kSection, k, static_cast<long long>(field));
            // The range admits both int values such as -1 and unsigned 32-bit colours up to
            // 4294967295. An 8-bit field keeps the low byte only: 300 becomes 44.
            if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<uint32_t>::max())
                field = static_cast<T>(v); // 8-bit values keep their low byte, as the file's reader does
        }
    });
    return d;
}

// Replaces the whole process-wide record, so values set in memory before this call are lost.
void GetDefualtValue(const QString& preferencesFile) { EditDefaults() = ReadEditDefaults(preferencesFile); }

bool SaveEditDefaults(const QString& preferencesFile, QString* error) {
    TIniFile ini;
    // Load also reports a missing file; the checks below tell that case apart from a file that
    // exists but is unreadable.
    const bool loaded = ini.Load(preferencesFile);
    // A loaded but damaged file is refused. A missing file is accepted and starts out as UTF-16LE.
    // Any other load problem is refused.
    if (!loaded || ini.Damaged()) {
        // Never replace a file that could not be read: every other key would be lost.
        if (loaded || ini.LoadProblem() != TFileProblem::Missing) {
            if (error) *error = QStringLiteral("Unable to read %1").arg(preferencesFile);
            return false;
        }
        ini.SetFileEncoding(TIniFile::Encoding::Utf16LE);
    }
    // The section is written afresh in the table's order. The rotation (314) is only ever read:
    // a hand-written value stays, as do keys this program does not know.
    TEditDefaults d = EditDefaults();
    // Saved entries are the section's unknown keys and key 314, each kept as raw text, so values
    // this program never parses come back unchanged.
    QList<QPair<QString, QString>> kept;
    QStringList known;
    // Every key in the table, so that everything else in the file's section counts as unknown.
    ForEachKey(d, [&](int key, auto&) { known << QString::number(key); });
    for (const QString& k : ini.Keys(kSection))
        if (!known.contains(k) || k == QStringLiteral("314")) kept << qMakePair(k, ini.ReadString(kSection, k, {}));
    // The section is cleared so the rewrite comes out in table order, not in the file's old order.
    ini.DeleteSection(kSection);
    // Times are written as their low 32 bits cast to a signed number, the same range the reader
    // accepts; 8-bit and colour values are written as plain numbers.
    ForEachKey(d, [&](int key, auto& field) {
        const QString k = QString::number(key);
        using T = std::remove_reference_t<decltype(field)>;
        // Key 314 goes back only if the file had it, in its own place in the table, so saving
        // never adds a rotation that was not written by hand.
        if (key == 314) {
            for (const auto& [name, value] : kept)
                if (name == k) ini.Write(kSection, k, value);
            return;
        }
        if constexpr (std::is_same_v<T, QString>)
            ini.Write(kSection, k, field);
        else if constexpr (std::is_same_v<T, bool>)
            ini.Write(kSection, k, field ? QStringLiteral("1") : QStringLiteral("0"));
        else if constexpr (std::is_same_v<T, int64_t>)
            ini.Write(kSection, k, QString::number(static_cast<int32_t>(field))); // the low 32 bits
        else if (key == 510)
            ini.Write(kSection, k, FontStyleText(field));
        else
            ini.Write(kSection, k, QString::number(static_cast<long long>(field)));
    });
    // Unknown keys come after all the known ones, in the order the file held them.
    for (const auto& [name, value] : kept)
        if (name != QStringLiteral("314")) ini.Write(kSection, name, value);
    if (!ini.Save(preferencesFile, error)) {
        // A reason given by Save is kept; the generic message only fills an empty one.
        if (error && error->isEmpty()) *error = QStringLiteral("Unable to write to %1").arg(preferencesFile);
        return false;
    }
    return true;
}

} // namespace clivora
