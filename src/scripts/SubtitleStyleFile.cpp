#include "scripts/SubtitleStyleFile.h"

#include "app/AppPaths.h"
#include "common/BoundedRead.h"
#include "common/Numbers.h"
#include "profiles/ProfileStr.h"
#include "scripts/RendererSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <stdexcept>

namespace clivora {
namespace {

QString Hex(uint32_t colour, int digits) {
    return QStringLiteral("%1").arg(colour, digits, 16, QLatin1Char('0')).toUpper();
}

// Is the text UTF-8 (plain ASCII included)? Such a file needs no character set.
bool IsUtf8(const QByteArray& s) {
    qsizetype i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || i + more >= s.size()) return false;
        for (int k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += more + 1;
    }
    return true;
}

bool IsBig5Pair(unsigned lead, unsigned trail) {
    const bool trailAny = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE);
    if (((lead >= 0x81 && lead <= 0xA1) || (lead >= 0xF7 && lead <= 0xFE)) && trailAny) return true;
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0x7E;
}

} // namespace

const TSubtitleCharset kSubtitleCharsets[20] = {
    {"AUTO", 100},    {"ANSI", 0},         {"DEFAULT", 1},       {"SYMBOL", 2},    {"SHIFTJIS", 128},
    {"HANGEUL", 129}, {"GB2312", 134},     {"CHINESEBIG5", 136}, {"OEM", 255},     {"JOHAB", 130},
    {"HEBREW", 177},  {"ARABIC", 178},     {"GREEK", 161},       {"TURKISH", 162}, {"VIETNAMESE", 163},
    {"THAI", 222},    {"EASTEUROPE", 238}, {"RUSSIAN", 204},     {"MAC", 77},      {"BALTIC", 186},
};

int SubtitleCharsetCode(const QString& name) {
    for (const TSubtitleCharset& c : kSubtitleCharsets)
        if (name.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) return c.Code;
    return -1;
}

QStringList SubtitleStyleText(const TOutFileSet& S, int mode, const QString& E) {
    QStringList t;
    const QString wh = GetVedioWidthHeight(S.ProfileStr);
    const QString w = wh.section(u',', 0, 0), h = wh.section(u',', 1);
    if (mode == 0) {
        t << QStringLiteral("[Script Info]") << QStringLiteral("ScriptType: v4.00+");
        if (!wh.isEmpty())
            t << QStringLiteral("PlayResX: ") + w << QStringLiteral("PlayResY: ") + h;
        else
            t << QStringLiteral("PlayResX: %1").arg(S.IFP_VideoWidth) << QStringLiteral("PlayResY: %1").arg(S.IFP_VideoHeight);
        t << QStringLiteral("[V4+ Styles]")
          << QStringLiteral("Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                            "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                            "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding")
          << QStringLiteral("Style: Default,Tahoma,%1,&H%2,&H0000ffff,&H%3,&H%4,1,0,0,0,100,100,0,0,1,2,0,2,20,20,%5,%6")
                 .arg(S.SubtitleFontSize)
                 .arg(Hex(S.btnPrimaryColourValue, 8), Hex(S.btnOutlineColourValue, 8), Hex(S.btnOutlineColourValue, 8))
                 .arg(S.SubMarginV)
                 .arg(E);
    } else {
        // The bottom crop is taken off the frame height whether or not cropping is on.
        const int C = ToIntOr(S.edtCropBottomText, 0);
        t << QStringLiteral("[Script Info]") << QStringLiteral("ScriptType: v4.00");
        if (!wh.isEmpty())
            t << QStringLiteral("PlayResX: ") + w << QStringLiteral("PlayResY: %1").arg(ToIntOr(h, 0) - C);
        else
            t << QStringLiteral("PlayResX: %1").arg(S.IFP_VideoWidth) << QStringLiteral("PlayResY: %1").arg(S.IFP_VideoHeight - C);
        t << QStringLiteral("[V4 Styles]")
          << QStringLiteral("Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, "
                            "Bold, Italic, BorderStyle,Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, "
                            "Encoding")
          << QStringLiteral("Style: Default,Tahoma,%1,&H%2,&H00ff00,&H00ff00,&H%3,0,0,1,2,0,2,20,20,%4,0,%5")
                 .arg(S.SubtitleFontSize)
                 .arg(Hex(S.btnPrimaryColourValue, 6), Hex(S.btnOutlineColourValue, 6))
                 .arg(S.SubMarginV)
                 .arg(E);
    }
    return t;
}

namespace {

// The subtitle's bytes, within a subtitle's limit. One that cannot be read (a pipe, a device, a
// file too large) ends the script it was to go into, with the reason.
QByteArray ReadSubtitle(const QString& subtitleFile) {
    TReadFile file = ReadWholeFile(subtitleFile, TFileKind::Subtitle);
    if (!file.Ok())
        throw std::runtime_error("The subtitle " + subtitleFile.toStdString() + " cannot be read: " +
                                 file.Reason.toStdString());
    return std::move(file.Bytes);
}

QString EncodingOf(const QByteArray& text) {
    // A Unicode file (a byte-order mark, or valid UTF-8) is never Big5.
    if (text.startsWith("\xEF\xBB\xBF") || text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF") || IsUtf8(text))
        return QStringLiteral("1");
    // A line counts when it is longer than ten characters and every character is a double-byte
    // one; it is a Big5 line when more than two of its byte pairs are Big5 pairs. Three Big5
    // lines decide for Big5, a fourth other line against it.
    int big5 = 0, other = 0;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        bool doubleByte = line.size() % 2 == 0;
        for (qsizetype i = 0; doubleByte && i < line.size(); i += 2)
            doubleByte = static_cast<unsigned char>(line[i]) >= 0x81;
        if (!doubleByte || line.size() / 2 <= 10) continue;
        int pairs = 0;
        for (qsizetype i = 0; i + 1 < line.size(); i += 2)
            pairs += IsBig5Pair(static_cast<unsigned char>(line[i]), static_cast<unsigned char>(line[i + 1]));
        if (pairs > 2) {
            if (++big5 == 3) return QStringLiteral("136");
        } else {
            if (other == 3) break;
            ++other;
        }
    }
    return QStringLiteral("1");
}

} // namespace

QString GetEncoding(const QString& subtitleFile) { return EncodingOf(ReadSubtitle(subtitleFile)); }

QString SetStyleFile(const TOutFileSet& S, int mode, const QString& tempFolder, int& SRTFileCount) {
    // The renderer's default style is put back on every call: another program may have changed it.
    WriteRendererDefaultStyle();
    // Read once, within a subtitle's limit, for the guess and the copy. With a character set
    // chosen by hand, one that cannot be read gives no copy (the script then fails on the
    // empty name) rather than an error here.
    const bool detect = S.SubtitleEncoding == 100;
    const TReadFile read = detect ? TReadFile{TFileProblem::None, {}, ReadSubtitle(S.SubtitleFile)}
                                  : ReadWholeFile(S.SubtitleFile, TFileKind::Subtitle);
    const QString E = detect ? EncodingOf(read.Bytes) : QString::number(S.SubtitleEncoding);
    QString result;
    // Taking a number and writing its pair happen as one step, so two callers (a conversion's
    // preparation and the edit window's preview) never share a number or a half-written file.
    static std::mutex pairLock;
    const std::lock_guard<std::mutex> hold(pairLock);
    if (tempFolder.isEmpty() || !MakePrivateFolder(QDir::cleanPath(tempFolder))) return result;
    // The next number whose copy and style file are both free: another run of the program may
    // share the folder, and its files are never written over.
    const QString ext = mode == 0 ? QStringLiteral(".srt") : QStringLiteral(".ssa");
    QString copy;
    auto taken = [](const QString& p) { return QFileInfo::exists(p) || QFileInfo(p).isSymLink(); };
    do {
        copy = tempFolder + QString::number(++SRTFileCount) + ext;
    } while (taken(copy) || taken(copy + QStringLiteral(".style")));
    QFile out(copy);
    if (read.Ok() && out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (out.write(read.Bytes) == read.Bytes.size() && out.flush())
            result = copy;
        else
            out.remove(); // ours, half written
    }
    QFile style(copy + QStringLiteral(".style"));
    if (style.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        style.write((SubtitleStyleText(S, mode, E).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    return result;
}

} // namespace clivora
