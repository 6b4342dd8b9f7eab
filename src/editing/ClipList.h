#pragma once
// Checks of a trim clip list before it becomes a trim group, shared by the edit window and
// clivora-cli. Pure functions; any thread.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace clivora {

// Why these clip texts cannot be clips; empty when they can (an empty list is no clip list and
// passes). Each line must be a clip text "hh:mm:ss.zzz-hh:mm:ss.zzz" whose two times read, with
// the end after the start. Clips may overlap, come in any order and run past the end of the
// source (whose length is not asked): the conversion cuts what the source holds. The message
// names the clip, e.g. "Clip 2 (00:00:10.000-00:00:05.000): the end is before the start".
QString ClipListError(const QStringList& clipTexts);

// True when a typed time box text reads as a time (not negative, and not the value
// ParseTimeText gives for an unreadable text).
bool IsTimeText(const QString& text);

// True when text is a time written exactly "hh:mm:ss" or "hh:mm:ss.z" to "hh:mm:ss.zzz":
// two-digit fields, ":" between them and "." before the milliseconds, nothing else.
bool IsStrictTimeText(const QString& text);

} // namespace clivora
