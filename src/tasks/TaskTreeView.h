#pragma once
// The task list control vsttree: check boxes, 20-pixel rows, a bold header with the check-all box
// drawn over column 0, a painted progress bar in column 3, in-place rename of column 2 and
// dragging of root rows.
#include <QList>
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
    // Selected nodes' rows (column 0), in the order the user selected them.
    QModelIndexList SelectedRowsInOrder() const;

signals:
    void FilesDropped(const QList<QUrl>& urls);
    void CheckAllClicked(bool checked);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void PlaceCheckAllBox();
    void OnClicked(const QModelIndex& index);

    TTaskTreeModel* model_ = nullptr;
    QCheckBox* chkAll_ = nullptr;
    int pressColumn_ = -1;
};

} // namespace clivora
