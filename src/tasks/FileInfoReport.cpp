/*
 * Turns a file into a TReport of headed sections, either from MediaInfo or from the engine's
 * decoder for a task row. Each report starts with a General section, then has one section per
 * video stream and one per audio stream. Labels come from Tr, so the text follows the current
 * language. CodecText and RatioText shape an encoder name and an aspect ratio, and ReportAsText
 * flattens any report into indented plain text.
 */
#include "tasks/FileInfoReport.h"

#include "common/TimeText.h"
#include "engine/Decoder.h"
#include "i18n/Language.h"
#include "tasks/MediaInfoDll.h"
#include "tasks/TMyRec.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <numeric>

namespace clivora {
namespace {

// Gives a translated label, one space, then the value as it stands, even when the value is empty.
QString Line(LK label, const QString& value) { return Tr(label) + u' ' + value; }

QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// True only when the whole trimmed text parses as a 64-bit integer: "25" passes, while "25 fps"
// and "" do not.
bool IsInteger(const QString& s) {
    bool ok = false;
    s.trimmed().toLongLong(&ok);
    return ok;
}

// Puts a space before the first "(" only, so "a(b)(c)" becomes "a (b)(c)".
QString ReplaceFirstParen(QString s) {
    const qsizetype i = s.indexOf(u'(');
    if (i >= 0)
        s.replace(i, 1, QStringLiteral(" ("));
    return s;
}

// A single stream of its kind gets the bare heading. With several, the streams are numbered from
// 1, so n = 0 of 2 gives the heading followed by 1.
QString Heading(LK key, int n, int count) { return count == 1 ? Tr(key) : Tr(key) + u' ' + QString::number(n + 1); }

} // namespace

QString RatioText(double x) {
    // NaN or an infinity gives "0". A whole number such as 2 is printed as it is, with no " : 1".
    if (!std::isfinite(x))
        return QStringLiteral("0");
    if (x == std::trunc(x))
        return QString::number(x, 'g', 15);
    double f;
    long long n = 0;
    // Within -1..1 the value is the fraction itself. Otherwise n keeps the whole part and f the
    // positive remainder: 1.7777778 gives n = 1 and f = 0.7777778.
    if (std::fabs(x) <= 1)
        f = x;
    else {
        n = static_cast<long long>(std::trunc(x));
        f = std::fabs(x - static_cast<double>(n));
    }
    long long num = 0, den = 1;
    double r = 0;
    // The search always ends (den grows while r overshoots); the cap keeps a bad value harmless.
    while (std::fabs(r - f) > 0.001 && den < 1000000) {
        // The ratio below the target raises the numerator and the ratio above it raises the
        // denominator, until it comes within 0.001. For f = 0.7777778 it passes 4/5, 5/6 and 6/7
        // and stops at 7/9.
        if (std::fabs(r) > std::fabs(f))
            ++den;
        else
            num += f >= 0 ? 1 : -1;
        r = static_cast<double>(num) / static_cast<double>(den);
    }
    // For a value within -1..1 the sign sits on the numerator, so -0.5 gives "-1 : 2".
    if (std::fabs(x) <= 1)
        return QStringLiteral("%1 : %2").arg(num).arg(den);
    // The whole part is folded back in: 1.7777778 gives 1*9 + 7 = 16, so "16 : 9".
    if (n >= 0)
        return QStringLiteral("%1 : %2").arg(n * den + num).arg(den);
    // A negative value is folded in by magnitude with a leading minus: -1.5 gives n = -1 and f =
    // 0.5, so 1/2 and then "-3 : 2".
    return QStringLiteral("-%1 : %2").arg(-n * den + num).arg(den);
}

// Prefers the codec ID with its description, given as "ID ( description )", and falls back to the
// format with its description. When only one of ID or description is used, the format is added in
// brackets, or the format description if there is no format. If both ID and description are
// present, nothing is added.
QString CodecText(const TMediaInfo& mi, int kind, int number) {
    const TMIStream k = static_cast<TMIStream>(kind);
    QString C = mi.Get(k, number, QStringLiteral("CodecID"));
    const QString CI = mi.Get(k, number, QStringLiteral("CodecID/Info"));
    QString F = mi.Get(k, number, QStringLiteral("Format"));
    const QString FI = mi.Get(k, number, QStringLiteral("Format/Info"));
    // A value that is only a number is cleared, so the text fields take its place. The MPEG checks
    // below also see the cleared format.
    if (IsInteger(C))
        C.clear();
    if (IsInteger(F))
        F.clear();
    QString E;
    if (!C.isEmpty())
        E = CI.isEmpty() ? C : C + QStringLiteral(" ( ") + CI + QStringLiteral(" )");
    else
        E = CI;
    if (E.isEmpty()) {
        if (F.isEmpty())
            E = FI;
        else
            E = FI.isEmpty() ? F : F + QStringLiteral(" ( ") + FI + QStringLiteral(" )");
    } else if (C.isEmpty() || CI.isEmpty()) {
        if (!F.isEmpty())
            E += QStringLiteral(" ( ") + F + QStringLiteral(" )");
        else if (!FI.isEmpty())
            E += QStringLiteral(" ( ") + FI + QStringLiteral(" )");
    }
    // The Version 1 and Version 2 values, and the Layer 2 and Layer 3 values below, replace all
    // the text built above. Other versions and layers keep it.
    if (k == TMIStream::Video && F == QStringLiteral("MPEG Video")) {
        const QString v = mi.Get(k, number, QStringLiteral("Format_Version"));
        if (v == QStringLiteral("Version 2"))
            E = QStringLiteral("MPEG-2 Video");
        else if (v == QStringLiteral("Version 1"))
            E = QStringLiteral("MPEG-1 Video");
    }
    if (k == TMIStream::Audio && F == QStringLiteral("MPEG Audio")) {
        const QString p = mi.Get(k, number, QStringLiteral("Format_Profile"));
        if (p == QStringLiteral("Layer 3"))
            E = QStringLiteral("MP3");
        else if (p == QStringLiteral("Layer 2"))
            E = QStringLiteral("MP2");
    }
    return E;
}

// Stream counts are clamped to 0..64. The type is video if there is any video stream, else audio,
// else image, and duration and bit rate are listed only for a file that has either kind of stream.
// If the library cannot open the file, every Get is empty and both counts are 0. A General section
// with the file name and empty values is still returned.
TReport BuildMediaInfoReport(const QString& fileName) {
    TReport report;
    // Anything that is not a regular file, such as a missing path or a folder, gives an empty
    // report.
    if (!QFileInfo(fileName).isFile())
        return report;
    TMediaInfo mi;
    mi.Open(fileName);
    using K = TMIStream;
    const int videoCount = static_cast<int>(std::clamp<int64_t>(mi.GetInt(K::General, 0, "VideoCount", 0), 0, 64));
    const int audioCount = static_cast<int>(std::clamp<int64_t>(mi.GetInt(K::General, 0, "AudioCount", 0), 0, 64));
    const bool media = videoCount > 0 || audioCount > 0;

    TReportSection general{Tr(LK::FileInfo_General), {}};
    general.Lines << Line(LK::FileInfo_FileName, fileName);
    general.Lines << Line(LK::FileInfo_Type, videoCount >= 1   ? Tr(LK::FileInfo_Video)
                                             : audioCount >= 1 ? Tr(LK::FileInfo_Audio)
                                                               : Tr(LK::FileInfo_Image));
    general.Lines << Line(LK::FileInfo_FileSize, mi.Get(K::General, 0, "FileSize/String4"));
    if (media)
        general.Lines << Line(LK::FileInfo_Duration, mi.Get(K::General, 0, "PlayTime/String3"));
    QString format = mi.Get(K::General, 0, "Format");
    const QString profile = mi.Get(K::General, 0, "Format_Profile");
    const QString formatInfo = mi.Get(K::General, 0, "Format/Info");
    // The profile takes precedence over the format description, and only one of them is added.
    if (!profile.isEmpty())
        format += QStringLiteral(" ( ") + profile + QStringLiteral(" )");
    else if (!formatInfo.isEmpty())
        format += QStringLiteral(" ( ") + formatInfo + QStringLiteral(" )");
    general.Lines << Line(LK::FileInfo_Format, format);
    if (media)
        general.Lines << Line(LK::Settings_BitRate, mi.Get(K::General, 0, "OverallBitRate/String"));
    report << general;

    for (int n = 0; n < videoCount; ++n) {
        TReportSection s{Heading(LK::Settings_Video, n, videoCount), {}};
        QString w = mi.Get(K::Video, n, "Width_Original"), h = mi.Get(K::Video, n, "Height_Original");
        // The original size is used only when both its width and height are whole numbers.
        // Otherwise both fall back to the coded Width and Height, so the two sources are never
        // mixed.
        if (!IsInteger(w) || !IsInteger(h)) {
            w = mi.Get(K::Video, n, "Width");
            h = mi.Get(K::Video, n, "Height");
        }
        s.Lines << QStringLiteral("%1 %2 x %3 ( DAR: %4 , PAR: %5 )")
                       .arg(Tr(LK::Settings_Resolution), w, h, mi.Get(K::Video, n, "DisplayAspectRatio/String"),
                            mi.Get(K::Video, n, "PixelAspectRatio"));
        s.Lines << Line(LK::Settings_FrameRate, mi.Get(K::Video, n, "FrameRate"));
        s.Lines << Line(LK::Settings_Encoder, CodecText(mi, 1, n));
        if (const QString br = mi.Get(K::Video, n, "BitRate/String"); !br.isEmpty())
            s.Lines << QStringLiteral("%1 %2 ").arg(Tr(LK::Settings_BitRate), br);
        s.Lines << Line(LK::FileInfo_Duration, mi.Get(K::Video, n, "PlayTime/String3"));
        report << s;
    }
    for (int n = 0; n < audioCount; ++n) {
        TReportSection s{Heading(LK::Settings_Audio, n, audioCount), {}};
        s.Lines << Line(LK::Settings_SampleRate, mi.Get(K::Audio, n, "SamplingRate/String"));
        s.Lines << Line(LK::Settings_Channel, mi.Get(K::Audio, n, "Channels"));
        s.Lines << Line(LK::Settings_Encoder, CodecText(mi, 2, n));
        if (const QString br = mi.Get(K::Audio, n, "BitRate/String"); !br.isEmpty())
            s.Lines << QStringLiteral("%1 %2 ").arg(Tr(LK::Settings_BitRate), br);
        s.Lines << Line(LK::FileInfo_Duration, mi.Get(K::Audio, n, "PlayTime/String3"));
        report << s;
    }
    return report;
}

// Loads the row's input only to check that it opens. It then reopens the name that the row's
// output set points to and reports on that file. With no output set, or when the second load
// fails, the decoder is closed and the report is empty.
TReport BuildDecoderReport(const TMyRec& R, engine::TFFDecoder& d) {
    TReport report;
    if (!d.LoadFile(QFile::encodeName(R.InputFileName).toStdString()))
        return report;
    // A merged trim group that was converted names the script it was read through, which the
    // clean-up after the batch removed: the report is then of the source itself.
    QString name = R.OutFileSet ? R.OutFileSet->FileName : QString();
    if (!name.isEmpty() && !QFileInfo::exists(name) && name.contains(QStringLiteral("~temp")))
        name = R.InputFileName;
    if (!R.OutFileSet || !d.LoadFile(QFile::encodeName(name).toStdString())) {
        d.CloseFile();
        return report;
    }
    const engine::TFileStreamInfo fi = d.FileStreamInfo();
    // A still image is recognised by the decoder's "image2" format. Such a file gets only the
    // General section.
    const bool image = d.FormatName() == "image2";
    TReportSection general{Tr(LK::FileInfo_General), {}};
    general.Lines << Line(LK::FileInfo_FileName, Q(d.FileName()));
    general.Lines << Line(LK::FileInfo_Type, image                    ? Tr(LK::FileInfo_Image)
                                             : d.VideoStreamCount() > 0 ? Tr(LK::FileInfo_Video)
                                                                        : Tr(LK::FileInfo_Audio));
    // The size is divided by 1048576 to give megabytes and is listed only when it is positive.
    if (d.FileSize() > 0)
        general.Lines << QString::asprintf("%s %2f MB", Tr(LK::FileInfo_FileSize).toUtf8().constData(),
                                           d.FileSize() / 1048576.0);
    if (fi.Duration != engine::kNoTime)
        general.Lines << Line(LK::FileInfo_Duration, FormatTimeText(fi.Duration));
    general.Lines << Line(LK::FileInfo_Format, ReplaceFirstParen(Q(d.FormatLongName())));
    // Rates are shown in whole thousands. The integer division hides any rate below 1000 bits per
    // second.
    if (fi.BitRate / 1000 > 0)
        general.Lines << QStringLiteral("%1 %2 kpbs").arg(Tr(LK::Settings_BitRate)).arg(fi.BitRate / 1000);
    report << general;
    if (!image) {
        const int videos = d.VideoStreamCount();
        int running = 0;
        // Streams are walked by decoder index, but headings use a running count per kind. Video
        // streams at indexes 0 and 2 are therefore headed 1 and 2.
        for (int i = 0; videos > 0 && i < d.StreamCount(); ++i) {
            if (!d.IsVideoStream(i))
                continue;
            const engine::TVideoStreamInfo v = d.VideoStreamInfo(i);
            TReportSection s{Heading(LK::Settings_Video, running++, videos), {}};
            // The size is reduced by its greatest common divisor: 1920 x 1080 has g = 120, which
            // gives 16 : 9. When g is 0 (both sides 0), the raw sides are printed.
            const int g = std::gcd(v.Width, v.Height);
            s.Lines << QStringLiteral("%1 %2 x %3 ( SAR %4 : %5 , DAR %6 )")
                           .arg(Tr(LK::Settings_Resolution))
                           .arg(v.Width)
                           .arg(v.Height)
                           .arg(g ? v.Width / g : v.Width)
                           .arg(g ? v.Height / g : v.Height)
                           .arg(RatioText(v.DisplayAspectRatio));
            // The rate comes from the row's probed value, not from this stream, so every video
            // section shows the same rate.
            s.Lines << QString::asprintf("%s %.3f fps", Tr(LK::Settings_FrameRate).toUtf8().constData(),
                                         R.OutFileSet->IFP_VideoFrameRate);
            s.Lines << Line(LK::Settings_Encoder, ReplaceFirstParen(Q(v.CodecName) + u' '));
            const int64_t audioRate = d.AudioStreamInfo(d.FirstAudioStreamIndex()).BitRate;
            // With no stream rate, the file's rate minus the first audio stream's rate stands in
            // for it.
            if (v.BitRate > 0)
                s.Lines << QStringLiteral("%1 %2 kpbs").arg(Tr(LK::Settings_BitRate)).arg(v.BitRate / 1000);
            else if (fi.BitRate > 0)
                s.Lines << QStringLiteral("%1 %2 kpbs").arg(Tr(LK::Settings_BitRate)).arg((fi.BitRate - audioRate) / 1000);
            // The duration line appears only when the stream has a duration, and it prints the
            // scaled duration.
            if (v.Duration != engine::kNoTime)
                s.Lines << Line(LK::FileInfo_Duration, FormatTimeText(v.DurationScaled));
            report << s;
        }
        const int audios = d.AudioStreamCount();
        running = 0;
        for (int i = 0; audios > 0 && i < d.StreamCount(); ++i) {
            if (!d.IsAudioStream(i))
                continue;
            const engine::TAudioStreamInfo a = d.AudioStreamInfo(i);
            TReportSection s{Heading(LK::Settings_Audio, running++, audios), {}};
            s.Lines << QStringLiteral("%1 %2 Hz").arg(Tr(LK::Settings_SampleRate)).arg(a.SampleRate);
            s.Lines << QStringLiteral("%1 %2 Channel(s)").arg(Tr(LK::Settings_Channel)).arg(a.Channels);
            s.Lines << Line(LK::Settings_Encoder, ReplaceFirstParen(Q(a.CodecName)));
            if (a.BitRate > 0)
                s.Lines << QStringLiteral("%1 %2 kpbs").arg(Tr(LK::Settings_BitRate)).arg(a.BitRate / 1000);
            if (a.Duration != engine::kNoTime)
                s.Lines << Line(LK::FileInfo_Duration, FormatTimeText(a.DurationScaled));
            report << s;
        }
    }
    d.CloseFile();
    return report;
}

// Every heading and line ends with a newline, so an empty report gives an empty string.
QString ReportAsText(const TReport& report) {
    QString text;
    for (const TReportSection& s : report) {
        text += s.Heading + u'\n';
        for (const QString& l : s.Lines)
            text += QStringLiteral("  ") + l + u'\n';
    }
    return text;
}

} // namespace clivora
