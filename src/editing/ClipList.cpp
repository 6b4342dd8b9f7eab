#include "editing/ClipList.h"

#include "common/TimeText.h"

#include <QRegularExpression>

namespace clivora {
namespace {

// What ParseTimeText returns for a text it cannot read; every readable time is whole milliseconds.
constexpr int64_t kUnreadable = 1;

QString ClipName(int index, const QString& text) {
    return QStringLiteral("Clip %1 (%2)").arg(index + 1).arg(text);
}

} // namespace

bool IsTimeText(const QString& text) {
    const int64_t t = ParseTimeText(text);
    return t != kUnreadable && t >= 0;
}

bool IsStrictTimeText(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{1,3})?$"));
    return form.match(text).hasMatch();
}

QString ClipListError(const QStringList& clipTexts) {
    for (int i = 0; i < clipTexts.size(); ++i) {
        const QString& text = clipTexts[i];
        const QString name = ClipName(i, text);
        // The clip nodes read the times from fixed places: the start at 1-12, the end at 14-25.
        if (text.size() != 25 || text[12] != u'-')
            return name + QStringLiteral(": not a clip of the form hh:mm:ss.zzz-hh:mm:ss.zzz");
        const QString startText = text.mid(0, 12), endText = text.mid(13, 12);
        if (!IsTimeText(startText))
            return name + QStringLiteral(": the start time \"%1\" cannot be read").arg(startText);
        if (!IsTimeText(endText))
            return name + QStringLiteral(": the end time \"%1\" cannot be read").arg(endText);
        const int64_t start = ParseTimeText(startText), end = ParseTimeText(endText);
        if (end < start)
            return name + QStringLiteral(": the end is before the start");
        if (end == start)
            return name + QStringLiteral(": the clip is empty (the start and the end are the same)");
    }
    return {};
}

} // namespace clivora
