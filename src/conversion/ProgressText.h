#pragma once
// What a task's row shows while it converts: percentage, elapsed and remaining time, size.
#include "engine/EngineTypes.h"

#include <QString>

namespace clivora {

struct TMyRec;

// "elapsed / remaining" from the total and current durations (µs) and the elapsed seconds.
QString ElapsedRemainingText(int64_t total, int64_t current, int64_t seconds);

// Applies one progress event to the record; nowMs is a monotonic clock in milliseconds. A gap of
// three seconds or more (a pause, a stall) adds only one second to the elapsed time.
void ApplyProgress(TMyRec& rec, const engine::TProgressInfo& info, int64_t nowMs);

} // namespace clivora

namespace clivora {
class TTaskTreeModel;
// The progress of the checked task writing outputPath (compared without regard to case) and its
// line for the progress window; 0 and "0:00:00|:00:00" when no task writes it.
double TaskProgressText(const TTaskTreeModel& model, const QString& outputPath, QString& text);
} // namespace clivora
