/*
 * Shows the task model in a tree view with these parts: a progress-bar delegate, a check-all box
 * laid over the first header section, column widths fitted to the viewport, renaming on a second
 * click and its own drag and drop. Widths come from per-column start, minimum and maximum values,
 * widened to fit header titles and sample texts. The two name columns share any spare width until
 * the user drags their header edge; from then on the user's width is kept. Internal drops are read
 * here as above, on or below a root row and passed to MoveRootNodes. Dropped files go out through
 * FilesDropped.
 */
#include "tasks/TaskTreeView.h"

#include "tasks/TaskTreeModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace clivora {
namespace {
struct ColumnWidth {
    int width, min, max; // width: the least a column starts with; max 0: no limit
};
// Per column in model order: start width, minimum, maximum. The duration column, for example,
// starts at 80 and stays between 40 and 100.
constexpr std::array<ColumnWidth, 7> kWidths = {{
    {150, 70, 0}, {80, 40, 100}, {120, 40, 0}, {90, 40, 200}, {100, 40, 200}, {70, 40, 150}, {80, 40, 0},
}};
// The widest text each column usually shows, so that a column starts wide enough for it.
const std::array<const char*, 7> kSampleText = {"", "00:00:00.000", "", "100.00%", "0:00:00 / 0:00:00",
                                                "0000.00MB", ""};

// Clamps a width to the column's limits: for duration, 130 gives 100 and 20 gives 40. A max of 0
// clamps only from below.
int Bounded(int column, int size) {
    const ColumnWidth& w = kWidths[static_cast<size_t>(column)];
    return std::max(w.min, w.max > 0 ? std::min(size, w.max) : size);
}
} // namespace

void TProgressDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Cells without a bar are painted the default way.
    if (!index.data(TTaskTreeModel::ShowBarRole).toBool()) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    // Selection background first, then the bar on top of it.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The text is cleared so the style draws only background and selection; the bar draws its own
    // percentage.
    opt.text.clear();
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);

    // Progress is held between 0 and 100, so 120 fills the bar and reads "100.00%".
    const double progress = std::clamp(index.data(TTaskTreeModel::ProgressRole).toDouble(), 0.0, 100.0);
    const QRectF r = QRectF(option.rect).adjusted(4, 3, -4, -3);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QColor(0xc5, 0xd0, 0xdd));
    p->setBrush(QColor(0xee, 0xf2, 0xf7));
    p->drawRoundedRect(r, 3, 3);
    const QString text = QString::asprintf("%.2f", progress) + u'%';
    p->setPen(QColor(0x1f, 0x2a, 0x38));
    p->drawText(r, Qt::AlignCenter, text);
    if (progress > 0) {
        // The filled part repaints the text in white, so it reads on both halves.
        QRectF fill = r;
        // The fill is proportional: 37.5 on a 200-pixel bar fills 75 pixels.
        fill.setWidth(r.width() * progress / 100.0);
        QLinearGradient g(fill.topLeft(), fill.bottomLeft());
        g.setColorAt(0, QColor(0x5b, 0x9b, 0xf5));
        g.setColorAt(1, QColor(0x2b, 0x6c, 0xd4));
        p->setPen(Qt::NoPen);
        p->setBrush(g);
        p->drawRoundedRect(fill, 3, 3);
        // The clip limits the white text to the filled part; beyond it the dark text drawn first
        // stays.
        p->setClipRect(fill);
        p->setPen(Qt::white);
        p->drawText(r, Qt::AlignCenter, text);
    }
    p->restore();
}

QSize TProgressDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Every row is 20 pixels high, which suits the uniform row heights set in the constructor.
    s.setHeight(20);
    return s;
}

TTaskTreeView::TTaskTreeView(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("vsttree"));
    setItemDelegate(new TProgressDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers); // column 2 opens its editor on a click
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAlternatingRowColors(true);
    setAllColumnsShowFocus(true);
    setIconSize(QSize(16, 16));
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false); // the name columns take the spare width instead
    header()->setDefaultAlignment(Qt::AlignCenter);
    QFont bold = header()->font();
    bold.setBold(true);
    header()->setFont(bold);

    // A child of the header's viewport, placed over section 0 by PlaceCheckAllBox. It shows
    // checked until SetCheckAllState is first called.
    chkAll_ = new QCheckBox(header()->viewport());
    chkAll_->setObjectName(QStringLiteral("chkAll"));
    chkAll_->setChecked(true);
    connect(chkAll_, &QCheckBox::clicked, this, [this] {
        // From a partly checked box a click checks everything, as from an unchecked one.
        const bool check = checkAllState_ != Qt::Checked;
        SetCheckAllState(check ? Qt::Checked : Qt::Unchecked);
        emit CheckAllClicked(check);
    });
    // Watching header mouse presses tells a user's resize apart from one the header makes by
    // itself.
    header()->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        // fitting_ is set while FitColumns resizes, so its own resizes are never stored as user
        // widths.
        if (!fitting_ && col >= 0 && col < static_cast<int>(kWidths.size())) {
            if (headerPressed_) {
                // The user's width, within the column's limits, is kept from now on.
                userWidth_[static_cast<size_t>(col)] = Bounded(col, size);
                FitColumns();
            } else {
                // The header resized itself (a reset of the model): our widths come back.
                QMetaObject::invokeMethod(this, &TTaskTreeView::FitColumns, Qt::QueuedConnection);
            }
        }
        PlaceCheckAllBox();
    });
    connect(header(), &QHeaderView::sectionMoved, this, [this] { PlaceCheckAllBox(); });
    connect(header(), &QHeaderView::geometriesChanged, this, [this] { PlaceCheckAllBox(); });
    connect(this, &QTreeView::clicked, this, &TTaskTreeView::OnClicked);
}

void TTaskTreeView::SetTaskModel(TTaskTreeModel* model) {
    model_ = model;
    setModel(model);
    // 40 matches the smallest minimum in kWidths.
    header()->setMinimumSectionSize(40);
    FitColumns();
    PlaceCheckAllBox();
}

// Raises the start width to fit the header title plus 20 pixels and the sample text plus 16, then
// clamps it. A duration title 95 pixels wide gives 115, clamped to 100.
int TTaskTreeView::NaturalWidth(int column) const {
    const auto c = static_cast<size_t>(column);
    int width = kWidths[c].width;
    if (model_) {
        const QString title = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        width = std::max(width, header()->fontMetrics().horizontalAdvance(title) + 20);
    }
    // The name columns have empty samples and skip the text measure.
    if (*kSampleText[c])
        width = std::max(width, fontMetrics().horizontalAdvance(QString::fromLatin1(kSampleText[c])) + 16);
    return Bounded(column, width);
}

// Each column takes its user width or its natural width. Spare viewport width goes in equal shares
// to the input and output columns the user has not resized, and the remainder goes to the first of
// them. With 101 spare pixels, input gets 51 and output 50. When the columns already exceed the
// viewport, nothing shrinks.
void TTaskTreeView::FitColumns() {
    if (!model_)
        return;
    std::array<int, 7> width{};
    int used = 0;
    for (size_t c = 0; c < width.size(); ++c) {
        width[c] = userWidth_[c] > 0 ? userWidth_[c] : NaturalWidth(static_cast<int>(c));
        used += width[c];
    }
    std::vector<size_t> growing;
    for (int c : {TTaskTreeModel::colInput, TTaskTreeModel::colOutput})
        if (userWidth_[static_cast<size_t>(c)] == 0)
            growing.push_back(static_cast<size_t>(c));
    const int spare = viewport()->width() - used;
    if (spare > 0 && !growing.empty()) {
        const int share = spare / static_cast<int>(growing.size());
        for (size_t c : growing)
            width[c] += share;
        width[growing.front()] += spare - share * static_cast<int>(growing.size());
    }
    fitting_ = true;
    for (size_t c = 0; c < width.size(); ++c)
        if (header()->sectionSize(static_cast<int>(c)) != width[c])
            header()->resizeSection(static_cast<int>(c), width[c]);
    fitting_ = false;
    PlaceCheckAllBox();
}

bool TTaskTreeView::viewportEvent(QEvent* e) {
    const bool done = QTreeView::viewportEvent(e);
    // By now the base class has handled the resize, so the fit sees the new viewport width.
    if (e->type() == QEvent::Resize)
        FitColumns();
    return done;
}

bool TTaskTreeView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == header()->viewport()) {
        // Double clicks count as presses too, so a resize started by a double click is stored as
        // the user's.
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            headerPressed_ = true;
        else if (e->type() == QEvent::MouseButtonRelease)
            headerPressed_ = false;
    }
    return QTreeView::eventFilter(watched, e);
}

void TTaskTreeView::SetCheckAllState(Qt::CheckState state) {
    checkAllState_ = state;
    // Blocking the box's signals keeps this change from being taken as the user's.
    const QSignalBlocker quiet(chkAll_);
    // The box is tristate only while partly checked, so a user's click never lands on the middle
    // state.
    chkAll_->setTristate(state == Qt::PartiallyChecked);
    chkAll_->setCheckState(state);
}

// Moves the current index to the output cell of the current row and opens its editor, if the tree
// allows renaming with the present selection count. Returns IsRenaming's answer.
bool TTaskTreeView::EditOutputName() {
    if (!model_)
        return false;
    TTaskNode* node = model_->NodeFromIndex(currentIndex());
    const int selected = static_cast<int>(selectionModel()->selectedRows().size());
    if (!node || !model_->CanEditOutputName(node, selected))
        return false;
    const QModelIndex cell = model_->IndexFromNode(node, TTaskTreeModel::colOutput);
    setCurrentIndex(cell);
    edit(cell);
    return IsRenaming();
}


void TTaskTreeView::PlaceCheckAllBox() {
    // The viewport position of logical section 0 follows horizontal scrolling and moved sections.
    const int x = header()->sectionViewportPosition(0);
    const QSize s = chkAll_->sizeHint();
    chkAll_->setGeometry(x + 6, (header()->height() - s.height()) / 2, s.width(), s.height());
    // Hidden when section 0 is narrower than the box plus its 6-pixel inset.
    chkAll_->setVisible(x + 6 + s.width() <= header()->sectionViewportPosition(0) + header()->sectionSize(0));
}

QModelIndexList TTaskTreeView::SelectedRowsInOrder() const {
    // Keeps one column-0 index per row, in the order of the selection's ranges. Unlike
    // selectedRows, it does not require the whole row to be selected.
    QModelIndexList rows;
    for (const QModelIndex& i : selectionModel()->selection().indexes())
        if (i.column() == 0)
            rows << i;
    return rows;
}

void TTaskTreeView::mousePressEvent(QMouseEvent* e) {
    const QModelIndex at = indexAt(e->position().toPoint());
    pressColumn_ = at.column();
    // Renaming starts from a click on the row that was already the one selected; the first
    // click on another row only selects it.
    const QModelIndexList rows = selectionModel()->selectedRows();
    pressOnSelectedRow_ = at.isValid() && rows.size() == 1 && rows.first() == at.siblingAtColumn(0);
    // The check is made before the base class handles the press, because the base class would
    // already select the clicked row.
    QTreeView::mousePressEvent(e);
}

void TTaskTreeView::OnClicked(const QModelIndex& index) {
    // pressOnSelectedRow_ comes from the press that led to this click.
    if (!model_ || index.column() != TTaskTreeModel::colOutput || !pressOnSelectedRow_)
        return;
    const int selected = static_cast<int>(selectionModel()->selectedRows().size());
    if (model_->CanEditOutputName(model_->NodeFromIndex(index), selected))
        edit(index);
}

void TTaskTreeView::startDrag(Qt::DropActions) {
    // Dragging starts from root rows only, never from the output column, never during a batch.
    if (!model_ || pressColumn_ == TTaskTreeModel::colOutput || model_->State().Converting)
        return;
    QModelIndexList rows;
    // Child rows in the selection are left out; only selected root rows travel.
    for (const QModelIndex& i : selectionModel()->selectedRows())
        if (!i.parent().isValid())
            rows << i;
    if (rows.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(model_->mimeData(rows));
    drag->exec(Qt::MoveAction); // the drop handler moves the rows; nothing to remove here
}

void TTaskTreeView::dragEnterEvent(QDragEnterEvent* e) {
    // File drags from outside are accepted over any row, whatever the base class would decide.
    if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
        return;
    }
    QTreeView::dragEnterEvent(e);
}

void TTaskTreeView::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
        return;
    }
    QTreeView::dragMoveEvent(e);
}

void TTaskTreeView::dropEvent(QDropEvent* e) {
    const QMimeData* data = e->mimeData();
    if (data->hasUrls()) {
        e->acceptProposedAction();
        emit FilesDropped(data->urls());
        return;
    }
    // Internal moves are taken only from this view itself, and only while no conversion runs.
    if (!model_ || e->source() != this || model_->State().Converting) {
        e->ignore();
        return;
    }
    const QPoint pos = e->position().toPoint();
    QModelIndex target = indexAt(pos);
    TDropMode mode = TDropMode::On;
    if (!target.isValid()) {
        // Below the last row: after the last root node.
        if (model_->Roots().empty()) {
            e->ignore();
            return;
        }
        target = model_->IndexFromNode(model_->Roots().back().get());
        mode = TDropMode::Below;
    } else {
        const QRect r = visualRect(target);
        // The top and bottom quarter of a row, at least 2 pixels, mean above and below; the middle
        // means on. For a 20-pixel row at top 100, y 100–104 is above, 115–119 below and 105–114
        // on.
        const int margin = std::max(2, r.height() / 4);
        if (pos.y() < r.top() + margin)
            mode = TDropMode::Above;
        else if (pos.y() > r.bottom() - margin)
            mode = TDropMode::Below;
    }
    // NodesFromMimeData drops IDs that no longer name root nodes, so only existing rows move.
    model_->MoveRootNodes(model_->NodesFromMimeData(data), model_->NodeFromIndex(target), mode);
    e->setDropAction(Qt::MoveAction);
    e->accept();
}

} // namespace clivora
