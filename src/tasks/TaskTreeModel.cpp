/*
 * Presents the TTaskTree as a Qt item model. Each QModelIndex carries its TTaskNode in the
 * internal pointer, and a row is the node's position among its siblings, so index, parent and
 * rowCount walk the tree's own child vectors. The tree's observer calls arrive in begin/end pairs
 * and go straight to the matching begin/end row, move and reset calls, so a view sees every shape
 * change in the order the tree makes it. data builds texts, hints, icons and check states from the
 * node's TMyRec. setData sends check clicks and renames back through the tree, and drags carry
 * root task IDs as space-separated text.
 */
#include "tasks/TaskTreeModel.h"

#include "common/Numbers.h"
#include "common/TimeText.h"
#include "i18n/Language.h"

#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QMimeData>
#include <algorithm>

namespace clivora {
namespace {

// Keeps only the last path component, so "/v/a.mp4" shows as "a.mp4" in cells that leave folders
// out.
QString FileNameOnly(const QString& path) { return QFileInfo(path).fileName(); }

} // namespace

TTaskTreeModel::TTaskTreeModel(TMainState& state, QObject* parent) : QAbstractItemModel(parent), tree_(state) {
    // From here on, every change the tree makes reaches this model as an observer call.
    tree_.SetObserver(this);
}

// Detaching first means no report from the tree can reach this model once its destruction has
// begun.
TTaskTreeModel::~TTaskTreeModel() { tree_.SetObserver(nullptr); }

TTaskNode* TTaskTreeModel::NodeFromIndex(const QModelIndex& index) const {
    // createIndex stored the node itself as the internal pointer. An invalid index (the invisible
    // root) gives nullptr, which the other methods read as the root level.
    return index.isValid() ? static_cast<TTaskNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TTaskTreeModel::IndexFromNode(const TTaskNode* node, int column) const {
    if (!node)
        return {};
    // The row is the node's position among its siblings. The const_cast only serves createIndex's
    // void*, and the pointer is read back as const through NodeFromIndex.
    return createIndex(Position(node), column, const_cast<TTaskNode*>(node));
}

bool TTaskTreeModel::CanDragNode(const TTaskNode* node, int column, bool converting) {
    return node && !node->Parent && column != colOutput && !converting;
}

// ---------------------------------------------------------------------------------------------
// The tree's changes

void TTaskTreeModel::NodesAboutToBeInserted(const TTaskNode* parent, int first, int last) {
    // A null parent maps to the invalid index, so root-level insertions reach the model's top
    // level.
    beginInsertRows(IndexFromNode(parent), first, last);
}

void TTaskTreeModel::NodesInserted() { endInsertRows(); }

void TTaskTreeModel::NodesAboutToBeRemoved(const TTaskNode* parent, int first, int last) {
    beginRemoveRows(IndexFromNode(parent), first, last);
}

void TTaskTreeModel::NodesRemoved() { endRemoveRows(); }

// Both parents are the invisible root, and dest uses the numbering before the move, as
// beginMoveRows does: moving row 1 down past row 2 passes dest 3. The result goes back to the
// tree; false means the move is refused.
bool TTaskTreeModel::RootAboutToMove(int from, int dest) { return beginMoveRows({}, from, from, {}, dest); }

void TTaskTreeModel::RootMoved() { endMoveRows(); }

void TTaskTreeModel::TreeAboutToBeReset() { beginResetModel(); }

void TTaskTreeModel::TreeReset() { endResetModel(); }

void TTaskTreeModel::RecordChanged(const TTaskNode* node) {
    // Spans every column from 0 to the last, since a record change can alter any cell of the row.
    emit dataChanged(IndexFromNode(node, 0), IndexFromNode(node, ColumnCount - 1));
}

void TTaskTreeModel::AllRecordsChanged() {
    const int rows = rowCount();
    // The range covers the root rows. With no rows, index(-1, ...) would be invalid, so nothing is
    // emitted.
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1));
}

void TTaskTreeModel::RootNumbersChanged() {
    const int rows = rowCount();
    // Only the input column shows the position number, as in "3.Caption", so only that column is
    // refreshed after roots move.
    if (rows > 0)
        emit dataChanged(index(0, colInput), index(rows - 1, colInput));
}

// Re-emitted as a Qt signal so the view's check-all box can follow.
void TTaskTreeModel::CheckStatesChanged() { emit CheckStateChanged(); }

// ---------------------------------------------------------------------------------------------
// Item model

QModelIndex TTaskTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Negative rows and columns outside the seven give the invalid index, as Qt expects of
    // index().
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    const TTaskNode* p = NodeFromIndex(parent);
    // A null parent node (invalid index) selects the tree's root list.
    const auto& list = p ? p->Children : Roots();
    if (row >= static_cast<int>(list.size()))
        return {};
    return createIndex(row, column, list[row].get());
}

QModelIndex TTaskTreeModel::parent(const QModelIndex& child) const {
    const TTaskNode* n = NodeFromIndex(child);
    // Root nodes have no Parent and so report the invisible root.
    if (!n || !n->Parent)
        return {};
    return IndexFromNode(n->Parent);
}

int TTaskTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 carries children, so a view never expands from another column.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TTaskNode* p = NodeFromIndex(parent);
    return static_cast<int>(p ? p->Children.size() : Roots().size());
}

int TTaskTreeModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QString TTaskTreeModel::CellText(const TTaskNode* node, int column) const {
    const TMyRec& r = node->Rec;
    const bool isClip = r.Trimed;
    switch (column) {
    case colInput: {
        // Numbers the node by its 1-based position among its siblings: the third child shows "3."
        // in front of its text.
        const QString num = QString::number(Position(node) + 1) + u'.';
        // A file task with output settings and clip cutting off shows its input file's name. Other
        // nodes, and files with clip cutting on, show the caption.
        if (r.ImageIndex == nkFile && r.OutFileSet && !r.OutFileSet->chkCutClipChecked)
            return num + FileNameOnly(r.InputFileName);
        return num + r.Caption;
    }
    case colDuration:
        // Together this reads: nodes with a check box, clips and merge members show their length,
        // and the others leave the cell empty.
        if (r.HasCheckBox() || ((isClip || r.Merged) && !r.HasCheckBox()))
            return FormatTimeText(RoundHalfEven(r.InputLength));
        return {};
    case colOutput:
        // Status cells show only when ShowsStatus holds, meaning the node is checked or has a
        // TaskIndex of 0 or more; otherwise they read "-".
        return ShowsStatus(r) ? FileNameOnly(r.OutputFileName) : QStringLiteral("-");
    case colProgress:
        // Merge members and clips without a check box have no progress of their own.
        if (r.Merged || (isClip && !r.HasCheckBox()))
            return QStringLiteral("-");
        if (!ShowsStatus(r))
            return QStringLiteral("-");
        if (r.Progress == kProgressPreparing)
            return Tr(LK::Main_initializing);
        // Any other negative value reads as ready. A value of 0 and above leaves the text empty,
        // and ShowBarRole then asks the delegate for a bar.
        if (r.Progress < 0)
            return Tr(LK::Main_Ready);
        return {}; // the bar is painted
    case colTime:
        return ShowsStatus(r) ? r.elespTime : QStringLiteral("-");
    case colSize:
        return ShowsStatus(r) ? r.OutputSize : QStringLiteral("-");
    case colSubtitle: {
        const bool sub = r.OutFileSet && r.OutFileSet->SubtitleEnabled;
        // The subtitle's file name shows on status rows and on merged file members. The text stays
        // empty when there are no output settings or subtitles are off.
        if (ShowsStatus(r) || (r.Merged && r.ImageIndex == nkFile))
            return sub ? FileNameOnly(r.OutFileSet->SubtitleFile) : QString();
        return {};
    }
    default:
        return {};
    }
}

QString TTaskTreeModel::CellHint(const TTaskNode* node, int column) const {
    const TMyRec& r = node->Rec;
    const int k = r.ImageIndex;
    switch (column) {
    case colInput:
        // File tasks that are not clips hint with the file name from their output settings; every
        // other case hints with the caption.
        if (k == nkFile && !r.Trimed && r.OutFileSet)
            return r.OutFileSet->FileName;
        return r.Caption;
    case colOutput:
        // Only checked rows explain the output cell: the full output path on the first line, the
        // hint text below it.
        if (r.Checked())
            return r.OutputFileName + u'\n' + QStringLiteral("( %1 )").arg(Tr(LK::Hint_List1));
        return {};
    case colSubtitle:
        return r.OutFileSet ? r.OutFileSet->SubtitleFile : QString();
    default:
        // Every other column gives the same two-line hint for the group, merge, file and trim
        // kinds.
        if (k == nkGroup || k == nkMerge || k == nkFile || k == nkTrim)
            return Tr(LK::Hint_List2) + u'\n' + Tr(LK::Hint_List3);
        return {};
    }
}

QVariant TTaskTreeModel::data(const QModelIndex& index, int role) const {
    const TTaskNode* node = NodeFromIndex(index);
    if (!node)
        return {};
    const TMyRec& r = node->Rec;
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return CellText(node, col);
    case Qt::EditRole:
        // The output editor opens on OutputBaseName of the record, not on the file name the cell
        // displays.
        return col == colOutput ? OutputBaseName(r) : CellText(node, col);
    case Qt::ToolTipRole: {
        const QString h = CellHint(node, col);
        // An empty hint becomes a null variant, so no tooltip appears.
        return h.isEmpty() ? QVariant() : QVariant(h);
    }
    case Qt::DecorationRole:
        // ImageIndex picks the icon from the list given to SetKindIcons. Out-of-range kinds, or an
        // empty list, show no icon.
        if (col == colInput && r.ImageIndex >= 0 && r.ImageIndex < static_cast<int>(kindIcons_.size()))
            return kindIcons_[r.ImageIndex];
        return {};
    case Qt::CheckStateRole:
        if (col == colInput && r.HasCheckBox())
            return r.Checked() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (col == colDuration || col == colProgress || col == colTime || col == colSize)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (col == colProgress)
            return QBrush(QColor(0x1f, 0x5f, 0xd0));
        return {};
    case ProgressRole:
        return r.Progress;
    case KindRole:
        return r.ImageIndex;
    case ShowBarRole:
        // This holds in exactly the cases where CellText left the progress text empty for a bar:
        // status rows that are neither merge members nor clips without a check box, with progress
        // 0 or more.
        return col == colProgress && ShowsStatus(r) && !r.Merged && !(r.Trimed && !r.HasCheckBox()) &&
               r.Progress >= 0;
    default:
        return {};
    }
}

bool TTaskTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TTaskNode* node = NodeFromIndex(index);
    if (!node)
        return false;
    if (role == Qt::CheckStateRole && index.column() == colInput)
        return SetChecked(node, value.toInt() == Qt::Checked);
    if (role == Qt::EditRole && index.column() == colOutput) {
        const QString text = value.toString();
        const TRenameResult res = RenameOutput(node, text);
        // Only refusals the user must hear of are signalled. Unchanged returns false without a
        // signal.
        if (res == TRenameResult::InvalidChar || res == TRenameResult::NameTaken)
            emit RenameRejected(text, res);
        return res == TRenameResult::Renamed;
    }
    return false;
}

Qt::ItemFlags TTaskTreeModel::flags(const QModelIndex& index) const {
    const TTaskNode* node = NodeFromIndex(index);
    // The invisible root accepts drops, such as below the last row, except while converting.
    if (!node)
        return State().Converting ? Qt::NoItemFlags : Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == colInput && node->Rec.HasCheckBox())
        f |= Qt::ItemIsUserCheckable;
    // A count of 1 asks whether this node alone may be renamed. The view asks again with the real
    // selection count before it opens an editor.
    if (index.column() == colOutput && CanEditOutputName(node, 1))
        f |= Qt::ItemIsEditable;
    if (CanDragNode(node, index.column(), State().Converting))
        f |= Qt::ItemIsDragEnabled;
    // Idle root rows accept drops as reorder targets; child rows never do.
    if (!node->Parent && !State().Converting)
        f |= Qt::ItemIsDropEnabled;
    return f;
}

QStringList TTaskTreeModel::mimeTypes() const {
    // The first type carries this model's task ID list; the second is the standard type for
    // dropped files.
    return {QString::fromLatin1(kTaskIdsMime), QStringLiteral("text/uri-list")};
}

// Collects each root node once, because the indexes hold every column of a row, and leaves child
// rows out. It sorts the nodes by root position and writes their TaskIDs with spaces between, such
// as "4 7 12". The caller owns the returned QMimeData.
QMimeData* TTaskTreeModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<const TTaskNode*> nodes;
    for (const QModelIndex& i : indexes) {
        const TTaskNode* n = NodeFromIndex(i);
        if (n && !n->Parent && std::find(nodes.begin(), nodes.end(), n) == nodes.end())
            nodes.push_back(n);
    }
    std::sort(nodes.begin(), nodes.end(),
              [this](const TTaskNode* a, const TTaskNode* b) { return Position(a) < Position(b); });
    QByteArray ids;
    for (const TTaskNode* n : nodes)
        ids += QByteArray::number(n->Rec.TaskID) + ' ';
    auto* data = new QMimeData;
    // Trimming drops the space the loop leaves after the last ID.
    data->setData(QString::fromLatin1(kTaskIdsMime), ids.trimmed());
    return data;
}

std::vector<TTaskNode*> TTaskTreeModel::NodesFromMimeData(const QMimeData* data) const {
    std::vector<TTaskNode*> nodes;
    if (!data)
        return nodes;
    // Empty pieces and pieces that are not numbers fail toInt and are skipped. Numbers for which
    // GetTaskNode(n, false) finds no node, or finds a child, are dropped, so only existing root
    // nodes move.
    const QList<QByteArray> ids = data->data(QString::fromLatin1(kTaskIdsMime)).split(' ');
    for (const QByteArray& id : ids) {
        bool ok = false;
        const int n = id.toInt(&ok);
        if (TTaskNode* node = ok ? GetTaskNode(n, false) : nullptr; node && !node->Parent)
            nodes.push_back(node);
    }
    return nodes;
}

bool TTaskTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) const {
    if (data && data->hasUrls())
        return true; // files from outside are always welcome; adding decides what to do
    if (State().Converting || !data || !data->hasFormat(QString::fromLatin1(kTaskIdsMime)))
        return false;
    const TTaskNode* target = NodeFromIndex(parent);
    // Internal drags may land on the root level or on a root row, never on a child.
    return !target || !target->Parent;
}

QVariant TTaskTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case colInput:
            // Eleven spaces keep the title clear of the check-all box that the view places over
            // the start of this section.
            return QString(11, u' ') + Tr(LK::Main_ListTitle0);
        case colDuration:
            return Tr(LK::Main_ListTitle1);
        case colOutput:
            return Tr(LK::Main_ListTitle3);
        case colProgress:
            return Tr(LK::Main_ListTitle4);
        case colTime:
            return Tr(LK::Main_ListTitle5);
        case colSize:
            return Tr(LK::Main_ListTitle6);
        case colSubtitle:
            return Tr(LK::Main_ListTitle7);
        default:
            return {};
        }
    }
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    if (role == Qt::TextAlignmentRole)
        return int(section == colInput || section == colOutput || section == colSubtitle ? Qt::AlignLeft | Qt::AlignVCenter
                                                                                        : Qt::AlignCenter);
    return {};
}

} // namespace clivora
