#pragma once
// The task list as plain data and rules: the nodes, how they are created, removed (with the
// merge and trim-group shapes), checked, renamed and reordered, and the unique output names.
// No view: a TTaskTreeObserver, when set, hears of every change. User-interface thread only.
// The tree owns every node and record; it reads and counts in the TMainState it is given.
#include "common/MainState.h"
#include "tasks/TaskList.h"
#include "tasks/TaskNode.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace clivora {

class TTaskTreeObserver;

enum class TDropMode { Above, On, Below };

enum class TRenameResult { Renamed, Unchanged, InvalidChar, NameTaken };

class TTaskTree : public TTaskList {
public:
    explicit TTaskTree(TMainState& state);
    ~TTaskTree() override;
    TTaskTree(const TTaskTree&) = delete;
    TTaskTree& operator=(const TTaskTree&) = delete;

    void SetObserver(TTaskTreeObserver* observer) { observer_ = observer; }

    // --- Node operations ---
    // Appends a child of parent (or a root node) filled from the template as the task list's
    // creation rule says; settings, audio list and input list are left to the caller.
    TTaskNode* AddNode(const TMyRec& tmpl, TTaskNode* parent);
    // Removes a node with its children.
    void DeleteNode(TTaskNode* node);
    // The template of a node made from src by the node-adding rule (a merge member, a clip):
    // its caption, lengths, extension, merge flag, size text, kind, input and output names.
    static TMyRec CopyTemplate(const TMyRec& src);
    void ClearNodes();
    // Removes nodes in the order given, applying the merge and trim-group rules.
    void RemoveNodes(const std::vector<TTaskNode*>& selectionOrder);
    // Turns a trim group back into a plain file task.
    void ResetTrimNode(TTaskNode* node);
    // Builds the clip children of node from its InputFileNameList (one clip text
    // "hh:mm:ss.zzz-hh:mm:ss.zzz" per line): merged = "Merge all clips" (one output through the
    // trim-merge script), else one output per clip. Expanding the node is the view's business.
    void SetTrimItemInList(TTaskNode* node, bool merged);
    // The path itself when no file and no other node has it, else base_1, base_2, ... .
    QString MakeUniqueOutputName(const QString& path, const TTaskNode* except = nullptr) const;

    // --- Queries ---
    TTaskNode* GetTaskNode(int number, bool byBakupTaskIndex) const override;
    // The first checked node whose output is outputPath (compared without regard to case).
    TTaskNode* CheckedNodeWritingTo(const QString& outputPath) const;
    int GetTaskId(const QString& outputPath) const;
    // The output folder followed by fileName is some node's output (except's aside).
    bool isFileInList(const QString& fileName, const TTaskNode* except = nullptr) const;
    static bool NoErrorChar(const QString& text);
    int GetLineCount() const;
    bool isCheckedAllRootNode() const;
    bool HasCheckedNode() const;
    bool HasNodes() const { return !roots_.empty(); }

    // --- Checking ---
    // Check-all: every node with a check box that is not a merge member nor of kind 0 or 2.
    void CheckAll(bool checked);
    // A user's click on one check box; false when the rules refuse the change.
    bool SetChecked(TTaskNode* node, bool checked);

    // Reorders root nodes as a drop on target says (nodes in tree order).
    void MoveRootNodes(const std::vector<TTaskNode*>& nodes, TTaskNode* target, TDropMode mode);

    // --- Renaming the output ---
    bool CanEditOutputName(const TTaskNode* node, int selectedCount) const;
    TRenameResult RenameOutput(TTaskNode* node, const QString& text);
    static QString OutputBaseName(const TMyRec& rec);

    // --- Access ---
    const std::vector<std::unique_ptr<TTaskNode>>& Roots() const { return roots_; }
    void ForEachNode(const std::function<void(TTaskNode*)>& fn) const override;
    int Position(const TTaskNode* node) const; // among siblings, from 0
    void NodeChanged(const TTaskNode* node) override;
    void AllNodesChanged() override;
    TMainState& State() const { return state_; }
    bool FileExists(const QString& path) const;
    // Tests replace the file-system check.
    void SetFileExistsHook(std::function<bool(const QString&)> hook) { fileExists_ = std::move(hook); }

private:
    void DeleteChildren(TTaskNode* node);
    std::vector<std::unique_ptr<TTaskNode>>& Siblings(const TTaskNode* node);
    const std::vector<std::unique_ptr<TTaskNode>>& Siblings(const TTaskNode* node) const;
    void SetCheckState(TTaskNode* node, bool checked);
    static bool CheckAllApplies(const TTaskNode* node);
    void ReportCheckStates();

    TMainState& state_;
    std::vector<std::unique_ptr<TTaskNode>> roots_;
    std::function<bool(const QString&)> fileExists_;
    TTaskTreeObserver* observer_ = nullptr;
};

} // namespace clivora
