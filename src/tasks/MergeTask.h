#pragma once
// Making a merge task: which nodes "merge all" takes, and the merge node with one member child
// per source node. Plain tree operations shared by the main window, the scheduler and
// clivora-cli; user-interface thread only. The tree owns every node made here; each member owns
// its own copy of its source's settings, and the merge node owns a settings object of its own.
#include "tasks/TaskTree.h"

#include <QString>
#include <vector>

namespace clivora {

struct TMergeContext {
    QString Title;      // the "Merge" text of the language file
    QString ProfileStr; // the profile selected in the main window
    int Profile1 = -1, Profile2 = -1;
};

// "Merge all files": kind 1, 2 or 4 nodes that are not merge members and are root nodes or kind-1
// nodes below a root, in tree order.
std::vector<TTaskNode*> MergeAllCandidates(const TTaskTree& tree);

// Appends a merge node (checked, caption Title + the next merge number) with one member per
// candidate, sums the lengths, gives the merge the smallest picture and sound of its members and
// unchecks the candidates. Candidates are taken in tree order, each once; nodes of other kinds
// than 1, 2 and 4 are passed over. Returns the merge node, or nullptr (nothing changed) when
// fewer than two candidates remain.
TTaskNode* AddMergeTask(TTaskTree& tree, const std::vector<TTaskNode*>& candidates, const TMergeContext& ctx);

} // namespace clivora
