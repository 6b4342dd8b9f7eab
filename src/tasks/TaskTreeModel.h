#pragma once
// The task list: a tree of nodes, each owning one TMyRec, exposed to views as a Qt item model.
// Runs on the user-interface thread only. The model owns every record; views and the rest of the
// program find nodes through it.
#include "common/MainState.h"
#include "tasks/TMyRec.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <memory>
#include <vector>

namespace clivora {

struct TTaskNode {
    TMyRec Rec;
    TTaskNode* Parent = nullptr; // nullptr for root nodes
    std::vector<std::unique_ptr<TTaskNode>> Children;
};

enum class TDropMode { Above, On, Below };

enum class TRenameResult { Renamed, Unchanged, InvalidChar, NameTaken };

class TTaskTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { colInput, colDuration, colOutput, colProgress, colTime, colSize, colSubtitle, ColumnCount };
    enum Role { ProgressRole = Qt::UserRole + 1, KindRole, ShowBarRole };

    TTaskTreeModel(TMainState& state, QObject* parent = nullptr);
    ~TTaskTreeModel() override;

    // --- Node operations ---
    // Appends a child of parent (or a root node) filled from the template as the task list's
    // creation rule says; settings, audio list and input list are left to the caller.
    TTaskNode* AddNode(const TMyRec& tmpl, TTaskNode* parent);
    // Removes a node with its children.
    void DeleteNode(TTaskNode* node);
    void ClearNodes();
    // Removes nodes in the order given, applying the merge and trim-group rules.
    void RemoveNodes(const std::vector<TTaskNode*>& selectionOrder);
    // Turns a trim group back into a plain file task.
    void ResetTrimNode(TTaskNode* node);
    // The path itself when no file and no other node has it, else base_1, base_2, ... .
    QString MakeUniqueOutputName(const QString& path, const TTaskNode* except = nullptr) const;

    TTaskNode* GetTaskNode(int number, bool byBakupTaskIndex) const;
    // The first checked node whose output is outputPath (compared without regard to case).
    TTaskNode* CheckedNodeWritingTo(const QString& outputPath) const;
    int GetTaskId(const QString& outputPath) const;
    bool isFileInList(const QString& fileName, const TTaskNode* except = nullptr) const;
    static bool NoErrorChar(const QString& text);
    int GetLineCount() const;
    bool isCheckedAllRootNode() const;
    bool HasCheckedNode() const;
    bool HasNodes() const { return !roots_.empty(); }

    // Check-all: every node with a check box that is not a merge member nor of kind 0 or 2.
    void CheckAll(bool checked);
    // A user's click on one check box; false when the rules refuse the change.
    bool SetChecked(TTaskNode* node, bool checked);

    // Reorders root nodes as a drop on target says (nodes in tree order).
    void MoveRootNodes(const std::vector<TTaskNode*>& nodes, TTaskNode* target, TDropMode mode);
    static bool CanDragNode(const TTaskNode* node, int column, bool converting);

    // In-place rename of column 2.
    bool CanEditOutputName(const TTaskNode* node, int selectedCount) const;
    TRenameResult RenameOutput(TTaskNode* node, const QString& text);
    static QString OutputBaseName(const TMyRec& rec);

    // --- Access ---
    TTaskNode* NodeFromIndex(const QModelIndex& index) const;
    QModelIndex IndexFromNode(const TTaskNode* node, int column = 0) const;
    const std::vector<std::unique_ptr<TTaskNode>>& Roots() const { return roots_; }
    void ForEachNode(const std::function<void(TTaskNode*)>& fn) const; // tree order
    int Position(const TTaskNode* node) const; // among siblings, from 0
    void NodeChanged(const TTaskNode* node);    // repaint one row
    TMainState& State() const { return state_; }
    bool FileExists(const QString& path) const;
    // Tests replace the file-system check.
    void SetFileExistsHook(std::function<bool(const QString&)> hook) { fileExists_ = std::move(hook); }

    // --- QAbstractItemModel ---
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override { return false; }
    // Root nodes named by a drag's data, in tree order.
    std::vector<TTaskNode*> NodesFromMimeData(const QMimeData* data) const;
    static constexpr char kTaskIdsMime[] = "application/x-clivora-taskids";

    void SetKindIcons(std::vector<QIcon> icons) { kindIcons_ = std::move(icons); }

signals:
    void CheckStateChanged();
    void RenameRejected(const QString& text, TRenameResult why);

private:
    std::vector<std::unique_ptr<TTaskNode>>& Siblings(const TTaskNode* node);
    const std::vector<std::unique_ptr<TTaskNode>>& Siblings(const TTaskNode* node) const;
    QString CellText(const TTaskNode* node, int column) const;
    QString CellHint(const TTaskNode* node, int column) const;
    bool ShowsStatus(const TMyRec& r) const { return r.TaskIndex >= 0 || r.Checked(); }
    void SetCheckState(TTaskNode* node, bool checked);
    bool CheckAllApplies(const TTaskNode* node) const;

    TMainState& state_;
    std::vector<std::unique_ptr<TTaskNode>> roots_;
    std::function<bool(const QString&)> fileExists_;
    std::vector<QIcon> kindIcons_;
};

} // namespace clivora
