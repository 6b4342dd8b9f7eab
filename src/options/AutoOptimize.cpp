/*
 * Estimates output sizes and bit rates, and lowers a task's profile string to its source wherever
 * the profile asks for a higher video rate, frame rate, audio rate or frame size.
 * OptimizeTaskProfile parses the profile and compares each field with the source's probed values.
 * It asks the user unless automatic optimisation is on, then rewrites the matching fields inside
 * S.ProfileStr by text replacement.
 */
#include "options/AutoOptimize.h"

#include "profiles/ProfileStr.h"
#include "common/Numbers.h"

#include <QFileInfo>
#include <stdexcept>

namespace clivora {

QString SizeEstimateText(double bitRate, double microseconds) {
    // Bits are converted to bytes, then divided by 1000 and by 1024. For example, 1,000,000 bit/s
    // over 60,000,000 µs is 7,500,000 bytes, shown as "7.32MB".
    return QString::asprintf("%.2fMB", bitRate * (microseconds / 1000000.0) / 8 / 1000 / 1024);
}

bool CopiesSourceVideo(const QString& profileStr) {
    return ParseProfileStr(profileStr).V_Encoder.compare(QStringLiteral("copy"), Qt::CaseInsensitive) == 0;
}

double OutputBitRateEstimate(const QString& profileStr, const QString& sourceFile, double sourceLength) {
    if (CopiesSourceVideo(profileStr)) {
        const qint64 bytes = sourceFile.isEmpty() ? 0 : QFileInfo(sourceFile).size();
        // For example, 100,000,000 bytes over 800,000,000 µs is 1,000,000 bit/s. A source of size
        // 0, an empty name or a zero length falls through to the profile's rate.
        if (bytes > 0 && sourceLength > 0)
            return bytes * 8.0 / (sourceLength / 1000000.0);
    }
    return GetVedioBitRate(profileStr);
}

namespace {

int IntField(const QString& s, const char* what) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(std::string("The profile's ") + what + " \"" + s.toStdString() + "\" is not a number");
    return v;
}

void ReplaceFirst(QString& s, const QString& from, const QString& to) {
    const qsizetype i = s.indexOf(from);
    if (i >= 0)
        s.replace(i, from.size(), to);
}

} // namespace

bool OptimizeTaskProfile(TOutFileSet& S, bool& autoOpt, const TOptimizeAsk& ask,
                         const std::function<void()>& onYesToAll,
                         const std::function<bool(const QString&)>& fileExists) {
    const TOutputProfileOptions P = ParseProfileStr(S.ProfileStr);
    if (P.V_Encoder.isEmpty())
        return false; // audio-only profiles are never optimised
    const bool eligible =
        P.FileFormats.isEmpty() || !QStringLiteral("vcd.pvcd.nvcd.svcd.dvd.pdvd.ndvd.fix").contains(P.FileFormats);
    if (!eligible)
        return false;
    const bool exists = fileExists ? fileExists(S.FileName) : QFileInfo::exists(S.FileName);
    // A source whose video rate is unknown keeps the profile's rate: lowering it on a guess
    // would silently cut the quality of every better profile.
    const bool videoRate = !S.IFP_VideoBitRateGuessed && static_cast<int64_t>(P.V_BitRate) * 1000 > S.IFP_VideoBitRate;
    bool frameRate = false;
    if (exists && !P.V_FrameRate.isEmpty()) {
        bool ok = false;
        const double want = P.V_FrameRate.toDouble(&ok);
        if (!ok)
            throw std::runtime_error("The profile's frame rate \"" + P.V_FrameRate.toStdString() + "\" is not a number");
        // The rates are compared in thousandths. A profile at 30 against a source at 29.97 gives
        // 30000 > 29970, so the profile's rate is lowered.
        frameRate = RoundHalfEven(1000 * want) > RoundHalfEven(1000 * S.IFP_VideoFrameRate);
    }
    // Profile rates are in kbit/s and the source's rates in bit/s, hence the *1000 here and in the
    // video test above.
    const bool audioRate = P.A_BitRate * 1000 > S.IFP_AudioBitRate;
    bool frameSize = false;
    if (!P.V_Resolution.isEmpty()) {
        const int w = IntField(P.V_Resolution.section(u'*', 0, 0), "frame width");
        const int h = IntField(P.V_Resolution.section(u'*', 1, 1), "frame height");
        frameSize = w > S.IFP_VideoWidth || h > S.IFP_VideoHeight;
    }
    if (!videoRate && !frameRate && !audioRate && !frameSize)
        return false;
    if (!autoOpt) {
        // Without an ask callback, the answer is No.
        switch (ask ? ask(S.IFP_Caption) : TOptimizeAnswer::No) {
        case TOptimizeAnswer::No:
            return false;
        case TOptimizeAnswer::YesToAll:
            autoOpt = true;
            if (onYesToAll)
                onYesToAll();
            break;
        case TOptimizeAnswer::Yes:
            break;
        }
    }
    QString str = S.ProfileStr;
    if (videoRate) {
        // This rounds the source's rate to kbit/s, then steps to the multiple of 8 above it. For
        // 1,234,567 bit/s: 1235, then 1235/8 = 154, then (154 + 1) * 8 = 1240.
        const int64_t v = (RoundHalfEven(S.IFP_VideoBitRate / 1000.0) / 8 + 1) * 8;
        // Only the first "&old&" is replaced; if the old value does not appear in that form, the
        // string stays as it was.
        ReplaceFirst(str, u'&' + QString::number(P.V_BitRate) + u'&', u'&' + QString::number(v) + u'&');
    }
    if (frameRate)
        ReplaceFirst(str, u'&' + P.V_FrameRate + u'&', u'&' + QString::asprintf("%.3f", S.IFP_VideoFrameRate) + u'&');
    if (audioRate) {
        const int64_t k = RoundHalfEven(S.IFP_AudioBitRate / 1000.0);
        // A source at 100 kbit/s becomes "96", one at 20 becomes "64" and one below 4 becomes "4".
        const QString to = (k / 32) * 32 > 0 ? QString::number((k / 32) * 32)
                           : (k / 4) * 4 > 0 ? QStringLiteral("64")
                                             : QStringLiteral("4");
        ReplaceFirst(str, u'&' + Dec(P.A_BitRate) + u'+', u'&' + to + u'+');
    }
    // The frame size is replaced by "Original" only when the source's size is known.
    if (frameSize && S.IFP_VideoWidth > 0 && S.IFP_VideoHeight > 0)
        ReplaceFirst(str, u'@' + P.V_Resolution + u'&', QStringLiteral("@Original&"));
    S.ProfileStr = str;
    return true;
}

} // namespace clivora
