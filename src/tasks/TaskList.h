#pragma once
// What the batch and the optimisation pass need of the task list: walk it, find a task by its
// identity, and say which rows changed so a view can repaint them. User-interface thread only;
// the list owns the nodes it hands out.
#include <functional>

namespace clivora {

struct TTaskNode;

class TTaskList {
public:
    virtual ~TTaskList() = default;
    // Every node, parents before their children, roots in list order.
    virtual void ForEachNode(const std::function<void(TTaskNode*)>& fn) const = 0;
    // The first node in tree order whose BakupTaskInex (byBakupTaskIndex) or TaskID is number.
    virtual TTaskNode* GetTaskNode(int number, bool byBakupTaskIndex) const = 0;
    // One node's record changed.
    virtual void NodeChanged(const TTaskNode* node) = 0;
    // Records all over the list changed (the end of a batch).
    virtual void AllNodesChanged() = 0;
};

} // namespace clivora
