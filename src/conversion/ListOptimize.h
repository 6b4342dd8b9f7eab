#pragma once
// The passes over a whole task list before a batch: the total size estimate the disk-space check
// compares, and the profile optimisation of every checked task with the script memory budget.
// The per-task rules they apply are in options/AutoOptimize.h.
#include "options/AutoOptimize.h"

#include <cstdint>
#include <functional>

namespace clivora {

class TTaskList;
struct TTaskNode;

// The total estimate of every checked node, in units of 1000 x 1024 bytes.
int64_t GetTotalOutputSize(const TTaskList& list);

// Runs the pass over every checked node and returns the script memory budget (MB).
int AutoOptimizeList(TTaskList& list, bool& autoOpt, const TOptimizeAsk& ask,
                     const std::function<void()>& onYesToAll, int64_t memoryMB,
                     const std::function<bool(const TTaskNode*)>& isAVSFile);

} // namespace clivora
