/*
 * Scrambles and unscrambles profile values for the catalogue file, and splits profile strings into
 * their fields. Encoding and decoding run the same key stream: a 32-bit state seeded from the
 * key's start, whose bits 8 to 23 mask each UTF-16 unit, then advanced by a multiply-add that
 * mixes in the stored unit. Decoding must therefore walk the units in order from the first.
 * ParseProfileStr takes the fields by separators in a fixed order and fills in defaults where a
 * field is missing or not a number. Each Get helper reparses the whole string and reads one field
 * from the result.
 */
#include "profiles/ProfileStr.h"

#include "common/Numbers.h"

#include <cmath>

namespace clivora {

// Fixed for the program: the shipped catalogue is written with it.
const TCatalogueKey CatalogueKey{0x5A3C96E1u, 0x0019660Du, 0x3C6EF35Fu};

// The mask m is bits 8 to 23 of the state. A unit whose masked form would be 0 is stored unmasked,
// and the state advances without it. Otherwise the masked unit is stored and added to the state
// before the multiply-add. All arithmetic wraps modulo 2^32.
QString EncodeProfileValue(const QString& value, const TCatalogueKey& key) {
    uint32_t k = key.Start;
    QString out;
    out.reserve(value.size() * 4);
    for (QChar ch : value) {
        const uint16_t c = ch.unicode();
        const uint16_t m = static_cast<uint16_t>((k >> 8) & 0xFFFF);
        const uint16_t e = c ^ m;
        uint16_t emitted;
        if (e == 0) {
            emitted = c; // a unit equal to the mask is stored as itself
            k = k * key.M + key.A;
        } else {
            emitted = e;
            // Adding the stored unit makes every later mask depend on the units before it.
            k = (k + e) * key.M + key.A;
        }
        // Four digits per unit: a 3-character value encodes to 12 characters, and an empty value
        // to an empty string.
        out += QString::asprintf("%04X", emitted);
    }
    return out;
}

// The stored unit e is what enters the state in both branches, so the decoder can advance the
// state exactly as the encoder did.
std::optional<QString> DecodeProfileValue(const QString& text, const TCatalogueKey& key) {
    // A length that is not a multiple of four is refused before anything is decoded; empty text
    // decodes to an empty string.
    if (text.size() % 4 != 0)
        return std::nullopt;
    uint32_t k = key.Start;
    QString out;
    out.reserve(text.size() / 4);
    for (qsizetype i = 0; i < text.size(); i += 4) {
        bool ok = false;
        const QStringView digits = QStringView(text).mid(i, 4);
        // Each character must be a digit or a hex letter in either case; any other character
        // refuses the whole value, and toUInt's ok catches a digit that still does not parse.
        for (QChar d : digits)
            if (!d.isDigit() && !QStringLiteral("abcdefABCDEF").contains(d))
                return std::nullopt;
        const uint16_t e = static_cast<uint16_t>(digits.toUInt(&ok, 16));
        if (!ok)
            return std::nullopt;
        const uint16_t m = static_cast<uint16_t>((k >> 8) & 0xFFFF);
        // When e equals the mask, the encoder's unmasked branch produced it, so e itself is the
        // character and the state advances without e.
        if ((e ^ m) != 0) {
            out += QChar(static_cast<char16_t>(e ^ m));
            k = (k + e) * key.M + key.A;
        } else {
            out += QChar(static_cast<char16_t>(e));
            k = k * key.M + key.A;
        }
    }
    return out;
}

namespace {

// Takes the text before sep and removes it with sep. A missing separator gives an empty field
// and leaves the rest as it is.
QString Take(QString& s, QStringView sep) {
    const qsizetype i = s.indexOf(sep);
    if (i < 0)
        return {};
    QString field = s.left(i);
    // Example: Take("a&b", "&") returns "a" and leaves "b" in s.
    s.remove(0, i + sep.size());
    return field;
}

// Compares with the fixed English word, not the translated one.
QString NotOriginal(const QString& s) { return s == QStringLiteral("Original") ? QString() : s; }

} // namespace

// Example: "Cat||K||N||mp4||3&MP4@640*480&h264&25&800&44100&aac&2&128+x" gives FileFormats "mp4",
// Formats "MP4", resolution "640*480", V_BitRate 800, channel count 2 and A_BitRate 128.
TOutputProfileOptions ParseProfileStr(const QString& ProfileStr) {
    TOutputProfileOptions r;
    QString s = ProfileStr;
    const QString bars = QStringLiteral("||");
    // Drops the category, the key and the name. The picture index after FileFormats is dropped by
    // the next "&" Take.
    for (int i = 0; i < 3; ++i)
        Take(s, bars);
    r.FileFormats = Take(s, bars);
    Take(s, u"&");
    r.Formats = Take(s, u"@");
    r.V_Resolution = NotOriginal(Take(s, u"&"));
    r.V_Encoder = Take(s, u"&");
    r.V_FrameRate = NotOriginal(Take(s, u"&"));
    r.V_BitRate = ToIntOr(Take(s, u"&"), 0);
    r.A_SampleRate = ToIntOr(Take(s, u"&"), 44100);
    r.A_Encoder = Take(s, u"&");
    const int ch = ToIntOr(Take(s, u"&"), 2);
    // A channel count outside 0 to 255 falls back to 2, so the narrowing to uint8_t never wraps.
    r.A_Channel = static_cast<uint8_t>(ch < 0 || ch > 255 ? 2 : ch);
    bool ok = false;
    // The audio bit rate may be fractional. It must end at a "+": without one, the field reads as
    // empty and 64 is used. NaN and infinity also give 64.
    const double abr = Take(s, u"+").trimmed().toDouble(&ok);
    r.A_BitRate = ok && std::isfinite(abr) ? abr : 64;
    return r;
}

QString GetProfileFileExt(const QString& ProfileStr) {
    // Example: Formats "MP4" gives ".mp4", and an empty Formats gives ".".
    return QStringLiteral(".") + ParseProfileStr(ProfileStr).Formats.toLower();
}

uint8_t GetFileOutPutChannels(const QString& ProfileStr) { return ParseProfileStr(ProfileStr).A_Channel; }

// Both rates are in kbps, multiplied by 1000 and summed in 64 bits, then clamped to INT32_MAX.
// Example: video 800 and audio 128.5 give 800000 + 128500 = 928500. Rates of 0 or below add
// nothing.
int32_t GetVedioBitRate(const QString& ProfileStr) {
    const TOutputProfileOptions p = ParseProfileStr(ProfileStr);
    int64_t total = 0;
    if (p.V_BitRate > 0)
        total += static_cast<int64_t>(p.V_BitRate) * 1000;
    if (p.A_BitRate > 0)
        total += RoundHalfEven(p.A_BitRate * 1000);
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// "640*480" gives 640; text before "*" that is not a number gives 0.
int GetVedioWidth(const QString& ProfileStr) {
    const QString res = ParseProfileStr(ProfileStr).V_Resolution;
    if (res.isEmpty())
        return 640;
    return ToIntOr(res.section(u'*', 0, 0), 0);
}

// "640*480" gives 480; a resolution without "*" gives 0.
int GetVedioHeight(const QString& ProfileStr) {
    const QString res = ParseProfileStr(ProfileStr).V_Resolution;
    if (res.isEmpty())
        return 0;
    const qsizetype star = res.indexOf(u'*');
    return star < 0 ? 0 : ToIntOr(res.mid(star + 1), 0);
}

// "640*480" gives "640,480"; a resolution without "*", such as "640", gives "640,".
QString GetVedioWidthHeight(const QString& ProfileStr) {
    const QString res = ParseProfileStr(ProfileStr).V_Resolution;
    if (res.isEmpty())
        return {};
    const qsizetype star = res.indexOf(u'*');
    if (star < 0)
        return res + u',';
    return res.left(star) + u',' + res.mid(star + 1);
}

QString MakeProfileString(const QString& category, const QString& key, const QString& value) {
    return category + QStringLiteral("||") + key + QStringLiteral("||") + value;
}

// The first two matches skip past their "||" and the third does not, so the result keeps the third
// separator: "C||K||N||mp4||3&..." gives "||mp4||3&...". Fewer than three separators give an empty
// string.
QString ProfileTail(const QString& profileStr) {
    qsizetype pos = 0;
    for (int i = 0; i < 3; ++i) {
        pos = profileStr.indexOf(QStringLiteral("||"), pos);
        if (pos < 0)
            return {};
        if (i < 2)
            pos += 2;
    }
    return profileStr.mid(pos);
}

// Field 2 of Category||Key||Name||... is the profile value's Name.
QString ProfileName(const QString& profileStr) { return profileStr.section(QStringLiteral("||"), 2, 2); }

// Example: "N||mp4||3&MP4@..." gives 3. Without a "&", the whole rest after the second "||" is
// parsed, and anything that is not an integer gives nullopt.
std::optional<int> ProfileValueImageIndex(const QString& value) {
    const QString afterHeader = value.section(QStringLiteral("||"), 2);
    bool ok = false;
    const int i = afterHeader.section(u'&', 0, 0).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return i;
}

// Example: 128.0 gives "128", 0.1 gives "0.1" and 1e20 gives "1e+20".
QString Dec(double x) { return QString::number(x, 'g', 15); }

} // namespace clivora
