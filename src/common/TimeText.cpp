/*
 * Converts between microsecond times and the texts the program shows and takes as input. ToInt is
 * the one number reader for every parser here. FormatTimeText and ParseTimeText are fixed
 * "HH:MM:SS.mmm" counterparts, NormalizeTimeText cleans free input into that same shape, and
 * GetTimeStr makes the shorter list and label forms. Pad2 and MillisText pad the parts.
 */
#include "common/TimeText.h"

#include <QStringList>
#include <optional>

namespace clivora {
namespace {

// Decimal integer as the fixed-position reader accepts it: leading blanks, optional sign, digits.
std::optional<int64_t> ToInt(const QString& s) {
    int i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        neg = s[i] == u'-';
        ++i;
    }
    // An empty text, or a sign with no digits after it, is not a number.
    if (i >= s.size())
        return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            return std::nullopt;
        // A number beyond 64 bits is no time anyone types; reading on would overflow.
        if (v > (INT64_MAX - 9) / 10) return std::nullopt;
        v = v * 10 + (s[i].unicode() - u'0');
    }
    return neg ? -v : v;
}

QString Pad2(int64_t v) { return v < 10 ? QStringLiteral("0") + QString::number(v) : QString::number(v); }

QString MillisText(int64_t ms) {
    // Pads to three digits: 5 gives ".005" and 42 gives ".042"; 1000 or more prints unpadded.
    if (ms <= 9)
        return QStringLiteral(".00") + QString::number(ms);
    if (ms <= 99)
        return QStringLiteral(".0") + QString::number(ms);
    return QStringLiteral(".") + QString::number(ms);
}

} // namespace

QString FormatTimeText(int64_t t) {
    const int64_t hours = t / 1000000 / 60 / 60;
    const int64_t minutes = (t / 1000000 / 60) % 60;
    const int64_t secs = (t / 1000000) % 60;
    // 3 723 456 789 µs gives 1 h, 2 min, 3 s and 456 ms, which is "01:02:03.456". The %.2lld
    // precision only sets a minimum, so 100 hours print three digits.
    const int64_t millis = (t % 1000000) * 1000 / 1000000;
    return QString::asprintf("%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes), static_cast<long long>(secs),
                             static_cast<long long>(millis));
}

int64_t ParseTimeText(const QString& text) {
    const auto h = ToInt(text.mid(0, 2));
    const auto m = ToInt(text.mid(3, 2));
    const auto s = ToInt(text.mid(6, 2));
    if (!h || !m || !s)
        return 1;
    // A text shorter than the mask gives an empty part here, so 0 ms. "01:02:03.456" reads as 3
    // 723 456 000.
    const int64_t ms = ToInt(text.mid(9, 3)).value_or(0);
    return (*h * 3600 + *m * 60 + *s) * 1000000 + ms * 1000;
}

QString NormalizeTimeText(const QString& text) {
    // Split at the separators of the "00:00:00.000" mask; blanks are unfilled mask places.
    const QString body = text.section(u'.', 0, 0);
    const QString frac = text.section(u'.', 1, 1);
    int64_t parts[3] = {0, 0, 0};
    const QStringList hms = body.split(u':');
    for (int i = 0; i < 3 && i < hms.size(); ++i) {
        const QString digits = QString(hms[i]).remove(u' ');
        parts[i] = ToInt(digits).value_or(0);
        // A typed minus sign gives zero for that part rather than a negative time.
        if (parts[i] < 0)
            parts[i] = 0;
    }
    // The millisecond digits are a fraction of a second: ".5" is 500 ms, ".005" is 5 ms.
    QString fd;
    // The fraction digits end at the first character that is neither a digit nor a blank.
    for (QChar c : frac) {
        if (c.isDigit())
            fd += c;
        else if (c != u' ')
            break;
    }
    fd = fd.left(3).leftJustified(3, u'0');
    const int64_t ms = ToInt(fd).value_or(0);
    return Pad2(parts[0]) + u':' + Pad2(parts[1]) + u':' + Pad2(parts[2]) + MillisText(ms);
}

QString GetTimeStr(int Mode, int64_t t) {
    const int64_t seconds = t / 1000000;
    QString r;
    // Below an hour the minutes take two digits, so 125 s gives "02:05"; 3723 s gives "1:02:03",
    // with the hours unpadded.
    if (seconds / 60 < 60)
        r = Pad2(seconds / 60) + u':' + Pad2(seconds % 60);
    else
        r = QString::number(seconds / 3600) + u':' + Pad2((seconds / 60) % 60) + u':' + Pad2(seconds % 60);
    if (Mode == 1)
        r += MillisText((t % 1000000) * 1000 / 1000000);
    return r;
}

} // namespace clivora
