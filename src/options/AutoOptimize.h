#pragma once
// The size estimate of a task and the rule that lowers a task's own profile to its source's level
// where the profile asks for more than the source has. The passes over a whole task list are in
// conversion/ListOptimize.h.
#include "profiles/TOutFileSet.h"

#include <QString>
#include <functional>

namespace clivora {

// "%.2fMB" of a bit rate (bit/s) over a duration (µs).
QString SizeEstimateText(double bitRate, double microseconds);
// True when the profile copies the source's video stream as it is ("same as source").
bool CopiesSourceVideo(const QString& profileStr);
// The bit rate (bit/s) an output of the profile is estimated at: the profile's own, or, when the
// profile copies the source's video as it is, the source's mean rate (its size over its length,
// sourceLength in µs), as the copied streams keep their size.
double OutputBitRateEstimate(const QString& profileStr, const QString& sourceFile, double sourceLength);

enum class TOptimizeAnswer { Yes, No, YesToAll };
// Asks whether to lower the profile of the source named caption.
using TOptimizeAsk = std::function<TOptimizeAnswer(const QString& caption)>;

// True when S's profile was rewritten. autoOpt is the preference; a Yes to All turns it on
// (onYesToAll then stores it). Throws when a frame rate or size it needs is not a number.
bool OptimizeTaskProfile(TOutFileSet& S, bool& autoOpt, const TOptimizeAsk& ask,
                         const std::function<void()>& onYesToAll = {},
                         const std::function<bool(const QString&)>& fileExists = {});

} // namespace clivora
