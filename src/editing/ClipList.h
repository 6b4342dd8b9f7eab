#pragma once
// Checks of a trim clip list before it becomes a trim group, shared by the edit window and
// clivora-cli. Pure functions; any thread.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace clivora {

// Why these clip texts cannot be cut from a source of this duration (µs; 0 or less: unknown);
// empty when they can (an empty list is no clip list and passes). Each line must be a clip text
// "hh:mm:ss.zzz-hh:mm:ss.zzz" whose two times read, with start < end <= duration, and no two
// clips may overlap. The message names the clip, e.g.
// "Clip 2 (00:00:10.000-00:00:05.000): the end is before the start".
QString ClipListError(const QStringList& clipTexts, int64_t duration);

// True when a typed time box text reads as a time (not negative, and not the value
// ParseTimeText gives for an unreadable text).
bool IsTimeText(const QString& text);

} // namespace clivora
