#pragma once
// The size estimate of a task and the optimisation pass that lowers a task's own profile to
// its source's level where the profile asks for more than the source has.
#include "profiles/TOutFileSet.h"

#include <QString>
#include <functional>

namespace clivora {

class TTaskList;
struct TTaskNode;

// "%.2fMB" of a bit rate (bit/s) over a duration (µs).
QString SizeEstimateText(double bitRate, double microseconds);
// True when the profile copies the source's video stream as it is ("same as source").
bool CopiesSourceVideo(const QString& profileStr);
// The bit rate (bit/s) an output of the profile is estimated at: the profile's own, or, when the
// profile copies the source's video as it is, the source's mean rate (its size over its length,
// sourceLength in µs), as the copied streams keep their size.
double OutputBitRateEstimate(const QString& profileStr, const QString& sourceFile, double sourceLength);
// The total estimate of every checked node, in units of 1000 x 1024 bytes.
int64_t GetTotalOutputSize(const TTaskList& list);

enum class TOptimizeAnswer { Yes, No, YesToAll };
// Asks whether to lower the profile of the source named caption.
using TOptimizeAsk = std::function<TOptimizeAnswer(const QString& caption)>;

// True when S's profile was rewritten. autoOpt is the preference; a Yes to All turns it on
// (onYesToAll then stores it). Throws when a frame rate or size it needs is not a number.
bool OptimizeTaskProfile(TOutFileSet& S, bool& autoOpt, const TOptimizeAsk& ask,
                         const std::function<void()>& onYesToAll = {},
                         const std::function<bool(const QString&)>& fileExists = {});

// Runs the pass over every checked node and returns the script memory budget (MB).
int AutoOptimizeList(TTaskList& list, bool& autoOpt, const TOptimizeAsk& ask,
                     const std::function<void()>& onYesToAll, int64_t memoryMB,
                     const std::function<bool(const TTaskNode*)>& isAVSFile);

} // namespace clivora
