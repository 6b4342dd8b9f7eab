#include "editing/ClipList.h"

#include "common/TimeText.h"

#include <algorithm>
#include <vector>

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

QString ClipListError(const QStringList& clipTexts, int64_t duration) {
    if (clipTexts.isEmpty())
        return {};
    if (duration <= 0)
        return QStringLiteral("The length of the source is not known, so it cannot be cut into clips");

    struct Range {
        int64_t start, end;
        int index;
    };
    std::vector<Range> ranges;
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
        if (end > duration)
            return name + QStringLiteral(": the end is after the end of the source (%1)").arg(FormatTimeText(duration));
        ranges.push_back({start, end, i});
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) {
        return a.start != b.start ? a.start < b.start : a.index < b.index;
    });
    for (size_t i = 1; i < ranges.size(); ++i) {
        const Range& prev = ranges[i - 1];
        const Range& cur = ranges[i];
        if (cur.start < prev.end) {
            // Name the later clip of the list, against the earlier one it runs into.
            const Range& later = cur.index > prev.index ? cur : prev;
            const Range& earlier = cur.index > prev.index ? prev : cur;
            return ClipName(later.index, clipTexts[later.index]) +
                   QStringLiteral(": overlaps clip %1 (%2)").arg(earlier.index + 1).arg(clipTexts[earlier.index]);
        }
    }
    return {};
}

} // namespace clivora
