#pragma once
// Time texts shared by the task list, the trim editor, the option builders and the probe.
// All times are microseconds (the engine's time base).
#include <QString>
#include <cstdint>

namespace clivora {

// "HH:MM:SS.mmm" with integer division that drops remainders.
QString FormatTimeText(int64_t t);

// Reads fixed positions (1-2 hours, 4-5 minutes, 7-8 seconds, 10-12 milliseconds, counted from 1).
// An unreadable hour, minute or second part gives 1 microsecond, never an error; unreadable
// milliseconds count as 0.
int64_t ParseTimeText(const QString& text);

// Rebuilds the text of a time box the user typed into ("0:0:30.5" style input becomes
// "00:00:30.500"). Missing digits count as 0; the millisecond digits are a decimal fraction.
QString NormalizeTimeText(const QString& text);

// Short form for lists (Mode 0: "mm:ss" below an hour, "h:mm:ss" from one hour) and for the
// position labels (Mode 1: the same followed by ".mmm").
QString GetTimeStr(int Mode, int64_t t);

} // namespace clivora
