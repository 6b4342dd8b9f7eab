/*
 * Turns engine progress events into the text a task's row shows, and builds the progress window's
 * gauge line from that row. ApplyProgress writes the record's Progress, elespTime and OutputSize;
 * TaskProgressText later reads those same fields for the checked task writing a given output.
 */
#include "conversion/ProgressText.h"

#include "common/TimeText.h"
#include "i18n/Language.h"
#include "tasks/TMyRec.h"
#include "tasks/TaskTreeModel.h"

#include <cmath>

namespace clivora {

QString ElapsedRemainingText(int64_t T, int64_t C, int64_t s) {
    // A current duration past the total gives no estimate, so the remaining part is shown as zero.
    if (T < C)
        return GetTimeStr(0, s * 1000000) + QStringLiteral(" / 00:00");
    if (C == 0)
        return QStringLiteral("00:00 / 00:00");
    // Remaining time scales the elapsed time by the part still to do, in microseconds: with 30
    // seconds elapsed, a total of 100 and a current of 25, 30000000 × 75 / 25 gives 90000000, that
    // is 90 seconds.
    const double remaining = std::nearbyint(static_cast<double>(s) * 1000000.0 * static_cast<double>(T - C) / C);
    return GetTimeStr(0, s * 1000000) + QStringLiteral(" / ") + GetTimeStr(0, static_cast<int64_t>(remaining));
}

void ApplyProgress(TMyRec& r, const engine::TProgressInfo& info, int64_t nowMs) {
    if (info.TotalDuration <= 0)
        return;
    const double p = static_cast<double>(info.CurrentDuration) * 100.0 / static_cast<double>(info.TotalDuration);
    r.Progress = p >= 100 ? 100 : p;
    // A TimeBegin of 0 marks the first event of a run; CurSecond counts milliseconds despite its
    // name and is divided by 1000 before it is shown.
    if (r.TimeBegin == 0) {
        r.TimeBegin = nowMs;
        r.CurSecond = 0;
    } else {
        const int64_t gap = nowMs - r.TimeBegin;
        r.CurSecond += gap < 3000 ? gap : 1000;
        r.TimeBegin = nowMs;
    }
    r.elespTime = ElapsedRemainingText(info.TotalDuration, info.CurrentDuration, r.CurSecond / 1000);
    r.OutputSize = QString::asprintf("%.2fMB", info.CurrentSize / 1024.0 / 1024.0);
}

} // namespace clivora

namespace clivora {

double TaskProgressText(const TTaskTreeModel& model, const QString& outputPath, QString& text) {
    const TTaskNode* found = model.CheckedNodeWritingTo(outputPath);
    if (!found) {
        text = QStringLiteral("0:00:00|:00:00");
        return 0;
    }
    const TMyRec& r = found->Rec;
    // The title is language text: it is joined, never used as a format.
    text = Tr(LK::Main_ListTitle4) + QStringLiteral(" : ") + QString::number(r.Progress, 'f', 2) +
           QStringLiteral("% , ") + Tr(LK::Main_ListTitle5) + QStringLiteral(" : ") + r.elespTime +
           QStringLiteral(" , ") + Tr(LK::Main_ListTitle6) + QStringLiteral(" : ") + r.OutputSize;
    return r.Progress;
}

} // namespace clivora
