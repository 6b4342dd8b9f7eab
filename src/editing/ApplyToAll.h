#pragma once
// "Apply to All": the edit window's values copied from one task's settings to every task of the
// list. A plain tree operation; UI thread.
#include "profiles/TOutFileSet.h"

namespace clivora {

class TTaskTree;

// Copies the editing values of edited (not its trim, subtitle, set-PTS or profile values) into
// the settings of every node but group nodes and merge members, at every level, and gives each
// its extension, size estimate and a unique output name in the output folder anew. edited may be
// one of those nodes' own settings.
void EditApplyToAll(TTaskTree& tree, const TOutFileSet& edited);

} // namespace clivora
