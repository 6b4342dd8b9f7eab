/*
 * Runs the pre-batch passes over the checked tasks that have an output profile: a total size
 * estimate, and the profile optimisation of each task. An exception from one task stops the pass.
 * Tasks already visited keep their changes, and the error is raised again with the task's file and
 * profile name in front.
 */
#include "conversion/ListOptimize.h"

#include "common/Numbers.h"
#include "profiles/ProfileStr.h"
#include "scripts/AvsScript.h"
#include "tasks/TaskList.h"
#include "tasks/TaskNode.h"

#include <QFileInfo>
#include <stdexcept>

namespace clivora {

int64_t GetTotalOutputSize(const TTaskList& list) {
    int64_t sum = 0;
    list.ForEachNode([&](TTaskNode* n) {
        if (!n->Rec.Checked() || !n->Rec.OutFileSet)
            return;
        const double bitRate = OutputBitRateEstimate(n->Rec.OutFileSet->ProfileStr, n->Rec.InputFileName, n->Rec.Length);
        // Each task adds bit rate × seconds / 8000, rounded half to even; 1 000 000 × 60 s gives
        // 7500. The total is then divided by 1024.
        sum += RoundHalfEven(bitRate * (n->Rec.InputLength / 1000000.0) / 8000);
    });
    return RoundHalfEven(sum / 1024.0);
}

int AutoOptimizeList(TTaskList& list, bool& autoOpt, const TOptimizeAsk& ask,
                     const std::function<void()>& onYesToAll, int64_t memoryMB,
                     const std::function<bool(const TTaskNode*)>& isAVSFile) {
    int scripts = 0;
    list.ForEachNode([&](TTaskNode* n) {
        if (!n->Rec.Checked() || !n->Rec.OutFileSet)
            return;
        // Scripts are counted before optimisation, and only among the nodes that reach it.
        if (isAVSFile && isAVSFile(n))
            ++scripts;
        try {
            OptimizeTaskProfile(*n->Rec.OutFileSet, autoOpt, ask, onYesToAll);
        } catch (const std::exception& e) {
            // Say which task and profile: the user has to find and change them.
            const TOutFileSet& S = *n->Rec.OutFileSet;
            throw std::runtime_error((QFileInfo(S.FileName).fileName() + QStringLiteral(" (profile \"") +
                                      ProfileName(S.ProfileStr) + QStringLiteral("\"): "))
                                         .toStdString() +
                                     e.what());
        }
    });
    // The budget is only computed when no task threw.
    return ScriptMemoryBudget(memoryMB, scripts);
}

} // namespace clivora
