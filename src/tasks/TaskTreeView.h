#pragma once
// The task list control vsttree: check boxes, 20-pixel rows, a bold header with the check-all box
// drawn over column 0, a painted progress bar in column 3, in-place rename of column 2 and
// dragging of root rows.
#include <QList>
#include <array>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QUrl>

class QCheckBox;

namespace clivora {

class TTaskTreeModel;

class TProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TTaskTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TTaskTreeView(QWidget* parent = nullptr);
    void SetTaskModel(TTaskTreeModel* model);
    TTaskTreeModel* TaskModel() const { return model_; }
    QCheckBox* CheckAllBox() const { return chkAll_; }
    // Shows the list's check-all state; a click on a partly checked or unchecked box checks
    // every task, on a checked one unchecks them (CheckAllClicked says which).
    void SetCheckAllState(Qt::CheckState state);
    // Selected nodes' rows (column 0), in the order the user selected them.
    QModelIndexList SelectedRowsInOrder() const;
    // Starts renaming the focused row's output name where the rules allow it (the window's F2).
    bool EditOutputName();
    bool IsRenaming() const { return state() == QAbstractItemView::EditingState; }
    // Input File and Output File share the width the other columns leave; a width the user
    // dragged stays as set.
    void FitColumns();

signals:
    void FilesDropped(const QList<QUrl>& urls);
    void CheckAllClicked(bool checked);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void PlaceCheckAllBox();
    void OnClicked(const QModelIndex& index);
    int NaturalWidth(int column) const;

    TTaskTreeModel* model_ = nullptr;
    QCheckBox* chkAll_ = nullptr;
    Qt::CheckState checkAllState_ = Qt::Checked;
    int pressColumn_ = -1;
    bool pressOnSelectedRow_ = false; // the click landed on the row that was already the selection
    std::array<int, 7> userWidth_{};  // 0: the column's width is the program's
    bool fitting_ = false;            // our own resizing, not the user's
    bool headerPressed_ = false;      // a mouse button is down on the header
};

} // namespace clivora
