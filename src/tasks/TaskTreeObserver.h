#pragma once
// Told by a TTaskTree around every change of its shape and after changes of its records, so a
// view model can announce them. Called on the tree's (user-interface) thread; the tree does not
// own its observer.
namespace clivora {

struct TTaskNode;

class TTaskTreeObserver {
public:
    virtual ~TTaskTreeObserver() = default;
    // Rows first..last under parent (nullptr: the roots) are about to appear / have appeared.
    virtual void NodesAboutToBeInserted(const TTaskNode* parent, int first, int last) = 0;
    virtual void NodesInserted() = 0;
    // Rows first..last under parent are about to go / have gone, with their children.
    virtual void NodesAboutToBeRemoved(const TTaskNode* parent, int first, int last) = 0;
    virtual void NodesRemoved() = 0;
    // Root row from is about to move before row dest (numbered before the move); false refuses.
    virtual bool RootAboutToMove(int from, int dest) = 0;
    virtual void RootMoved() = 0;
    // Every node is about to go / has gone.
    virtual void TreeAboutToBeReset() = 0;
    virtual void TreeReset() = 0;
    // One node's record changed / records all over the tree changed.
    virtual void RecordChanged(const TTaskNode* node) = 0;
    virtual void AllRecordsChanged() = 0;
    // Root positions changed, and with them the numbers shown in front of the captions.
    virtual void RootNumbersChanged() = 0;
    // Check states changed (a check, check-all, or a trim group reset).
    virtual void CheckStatesChanged() = 0;
};

} // namespace clivora
