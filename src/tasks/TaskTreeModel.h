/*
 * Declares the model that sits between a TTaskTree and a QTreeView. Calls made through the
 * forwarding methods change the tree, the tree reports back to the model as its observer, and the
 * model emits the matching row signals. Seven columns and three custom roles define what a view
 * reads: ProgressRole and ShowBarRole feed the progress delegate, and KindRole gives the node
 * kind. Drag data is a list of task IDs under its own mime type, while dropMimeData refuses every
 * drop, leaving moves to the view through NodesFromMimeData and MoveRootNodes.
 */
#pragma once
// The task list as a Qt item model: a thin adapter over the TTaskTree it owns. The tree keeps the
// nodes and their rules; the model forwards operations to it, turns its change reports into the
// item model's signals, and supplies the columns, texts and drag data a view needs.
// User-interface thread only.
#include "common/MainState.h"
#include "tasks/TaskTree.h"
#include "tasks/TaskTreeObserver.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <memory>
#include <vector>

namespace clivora {

// TTaskList lets code written against that interface use the model. The observer base is private,
// so only the tree, which gets this pointer in the constructor, can call the notification methods.
class TTaskTreeModel : public QAbstractItemModel, public TTaskList, private TTaskTreeObserver {
    Q_OBJECT
public:
    // ColumnCount is the number of columns, not a column. The view's width tables hold one entry
    // for each of these seven columns.
    enum Column { colInput, colDuration, colOutput, colProgress, colTime, colSize, colSubtitle, ColumnCount };
    // Custom roles start above Qt::UserRole. ProgressRole gives the raw progress value, KindRole
    // the node's ImageIndex, and ShowBarRole whether the progress cell is drawn as a bar.
    enum Role { ProgressRole = Qt::UserRole + 1, KindRole, ShowBarRole };

    TTaskTreeModel(TMainState& state, QObject* parent = nullptr);
    ~TTaskTreeModel() override;

    // Changes made directly on the tree are still announced, because the model remains its
    // observer.
    TTaskTree& Tree() { return tree_; }
    const TTaskTree& Tree() const { return tree_; }

    // --- Node operations (the tree's; see TTaskTree) ---
    TTaskNode* AddNode(const TMyRec& tmpl, TTaskNode* parent) { return tree_.AddNode(tmpl, parent); }
    void DeleteNode(TTaskNode* node) { tree_.DeleteNode(node); }
    void ClearNodes() { tree_.ClearNodes(); }
    void RemoveNodes(const std::vector<TTaskNode*>& selectionOrder) { tree_.RemoveNodes(selectionOrder); }
    void ResetTrimNode(TTaskNode* node) { tree_.ResetTrimNode(node); }
    QString MakeUniqueOutputName(const QString& path, const TTaskNode* except = nullptr) const {
        return tree_.MakeUniqueOutputName(path, except);
    }

    // Overrides TTaskList, so code using that interface reaches the tree's lookup.
    TTaskNode* GetTaskNode(int number, bool byBakupTaskIndex) const override {
        return tree_.GetTaskNode(number, byBakupTaskIndex);
    }
    TTaskNode* CheckedNodeWritingTo(const QString& outputPath) const {
        return tree_.CheckedNodeWritingTo(outputPath);
    }
    int GetTaskId(const QString& outputPath) const { return tree_.GetTaskId(outputPath); }
    bool isFileInList(const QString& fileName, const TTaskNode* except = nullptr) const {
        return tree_.isFileInList(fileName, except);
    }
    static bool NoErrorChar(const QString& text) { return TTaskTree::NoErrorChar(text); }
    int GetLineCount() const { return tree_.GetLineCount(); }
    bool isCheckedAllRootNode() const { return tree_.isCheckedAllRootNode(); }
    // What the check-all box shows: checked when the all-checked test holds, partly checked
    // when some tasks are checked and some not, unchecked when none is.
    Qt::CheckState CheckAllState() const {
        if (tree_.isCheckedAllRootNode())
            return Qt::Checked;
        return tree_.HasCheckedNode() ? Qt::PartiallyChecked : Qt::Unchecked;
    }
    bool HasCheckedNode() const { return tree_.HasCheckedNode(); }
    bool HasNodes() const { return tree_.HasNodes(); }

    void CheckAll(bool checked) { tree_.CheckAll(checked); }
    bool SetChecked(TTaskNode* node, bool checked) { return tree_.SetChecked(node, checked); }

    void MoveRootNodes(const std::vector<TTaskNode*>& nodes, TTaskNode* target, TDropMode mode) {
        tree_.MoveRootNodes(nodes, target, mode);
    }
    // Dragging starts from root rows, from any column but the output name, while not converting.
    static bool CanDragNode(const TTaskNode* node, int column, bool converting);

    bool CanEditOutputName(const TTaskNode* node, int selectedCount) const {
        return tree_.CanEditOutputName(node, selectedCount);
    }
    TRenameResult RenameOutput(TTaskNode* node, const QString& text) {
        return tree_.RenameOutput(node, text);
    }
    static QString OutputBaseName(const TMyRec& rec) { return TTaskTree::OutputBaseName(rec); }

    // --- Access ---
    TTaskNode* NodeFromIndex(const QModelIndex& index) const;
    QModelIndex IndexFromNode(const TTaskNode* node, int column = 0) const;
    const std::vector<std::unique_ptr<TTaskNode>>& Roots() const { return tree_.Roots(); }
    void ForEachNode(const std::function<void(TTaskNode*)>& fn) const override { tree_.ForEachNode(fn); }
    int Position(const TTaskNode* node) const { return tree_.Position(node); }
    void NodeChanged(const TTaskNode* node) override { tree_.NodeChanged(node); } // repaint one row
    void AllNodesChanged() override { tree_.AllNodesChanged(); }
    TMainState& State() const { return tree_.State(); }
    bool FileExists(const QString& path) const { return tree_.FileExists(path); }
    void SetFileExistsHook(std::function<bool(const QString&)> hook) {
        tree_.SetFileExistsHook(std::move(hook));
    }

    // --- QAbstractItemModel ---
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Copy is listed besides move because file drops from outside may propose a copy; internal
    // drags run as moves.
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // Every drop is refused here: the view's dropEvent moves rows itself and passes file drops on
    // as a signal, so Qt's default drop handling inserts nothing.
    bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override {
        return false;
    }
    // Root nodes named by a drag's data, in tree order.
    std::vector<TTaskNode*> NodesFromMimeData(const QMimeData* data) const;
    // The mime type that marks drag data holding this model's task IDs.
    static constexpr char kTaskIdsMime[] = "application/x-clivora-taskids";

    // Indexed by node kind (ImageIndex). Without icons, the input column shows none.
    void SetKindIcons(std::vector<QIcon> icons) { kindIcons_ = std::move(icons); }

signals:
    // Emitted whenever the tree reports changed check states, so the check-all box can update.
    void CheckStateChanged();
    // Carries the rejected text and whether it had an invalid character or named a taken output.
    void RenameRejected(const QString& text, TRenameResult why);

private:
    // --- TTaskTreeObserver: the tree's changes as model signals ---
    void NodesAboutToBeInserted(const TTaskNode* parent, int first, int last) override;
    void NodesInserted() override;
    void NodesAboutToBeRemoved(const TTaskNode* parent, int first, int last) override;
    void NodesRemoved() override;
    bool RootAboutToMove(int from, int dest) override;
    void RootMoved() override;
    void TreeAboutToBeReset() override;
    void TreeReset() override;
    void RecordChanged(const TTaskNode* node) override;
    void AllRecordsChanged() override;
    void RootNumbersChanged() override;
    void CheckStatesChanged() override;

    QString CellText(const TTaskNode* node, int column) const;
    QString CellHint(const TTaskNode* node, int column) const;
    // A node shows run status when it has a TaskIndex of 0 or more or is checked. Otherwise its
    // status cells read "-".
    bool ShowsStatus(const TMyRec& r) const { return r.TaskIndex >= 0 || r.Checked(); }

    // A member, so the tree and every node an index points to live exactly as long as the model.
    TTaskTree tree_;
    std::vector<QIcon> kindIcons_;
};

} // namespace clivora
