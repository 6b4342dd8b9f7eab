#include "tasks/TaskTreeModel.h"

#include "common/Numbers.h"

#include "common/TimeText.h"
#include "i18n/Language.h"

#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QMimeData>
#include <cmath>
#include <algorithm>

namespace clivora {
namespace {

QString FileNameOnly(const QString& path) { return QFileInfo(path).fileName(); }

// File name without folder and without the given extension (or the last suffix).
QString BaseWithoutExt(const QString& path, const QString& ext) {
    const QString name = FileNameOnly(path);
    if (!ext.isEmpty() && name.endsWith(ext, Qt::CaseInsensitive))
        return name.left(name.size() - ext.size());
    return QFileInfo(name).completeBaseName();
}


} // namespace

TTaskTreeModel::TTaskTreeModel(TMainState& state, QObject* parent) : QAbstractItemModel(parent), state_(state) {}

TTaskTreeModel::~TTaskTreeModel() = default;

bool TTaskTreeModel::FileExists(const QString& path) const {
    return fileExists_ ? fileExists_(path) : QFileInfo::exists(path);
}

// ---------------------------------------------------------------------------------------------
// Structure

std::vector<std::unique_ptr<TTaskNode>>& TTaskTreeModel::Siblings(const TTaskNode* node) {
    return node->Parent ? node->Parent->Children : roots_;
}

const std::vector<std::unique_ptr<TTaskNode>>& TTaskTreeModel::Siblings(const TTaskNode* node) const {
    return node->Parent ? node->Parent->Children : roots_;
}

int TTaskTreeModel::Position(const TTaskNode* node) const {
    const auto& sib = Siblings(node);
    for (size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == node)
            return static_cast<int>(i);
    return -1;
}

TTaskNode* TTaskTreeModel::NodeFromIndex(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTaskNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TTaskTreeModel::IndexFromNode(const TTaskNode* node, int column) const {
    if (!node)
        return {};
    return createIndex(Position(node), column, const_cast<TTaskNode*>(node));
}

void TTaskTreeModel::ForEachNode(const std::function<void(TTaskNode*)>& fn) const {
    std::function<void(const std::vector<std::unique_ptr<TTaskNode>>&)> walk =
        [&](const std::vector<std::unique_ptr<TTaskNode>>& list) {
            for (const auto& n : list) {
                fn(n.get());
                walk(n->Children);
            }
        };
    walk(roots_);
}

void TTaskTreeModel::NodeChanged(const TTaskNode* node) {
    if (node)
        emit dataChanged(IndexFromNode(node, 0), IndexFromNode(node, ColumnCount - 1));
}

TTaskNode* TTaskTreeModel::AddNode(const TMyRec& t, TTaskNode* parent) {
    auto node = std::make_unique<TTaskNode>();
    TMyRec& r = node->Rec;
    r.Caption = t.Caption;
    r.InputLength = t.InputLength;
    r.Length = t.Length;
    r.FileExt = t.FileExt;
    r.Merged = t.Merged;
    r.OutputSize = t.OutputSize;
    r.ImageIndex = t.ImageIndex;
    r.TitleIndex = t.TitleIndex;
    r.InputFileName = t.InputFileName;
    r.OutputFileName = t.OutputFileName;
    r.FileType = t.FileType;
    r.Progress = kProgressReady;
    r.CurSecond = 0;
    r.elespTime = QStringLiteral("00:00 / 00:00");
    r.MergedUseInCore = true;
    r.AudioIndex = -1;
    r.TaskIndex = r.BakupTaskInex = -1;
    r.Id = QStringLiteral("NodeID") + QString::number(++state_.NodeID);
    r.TaskID = ++state_.ListID;
    if ((r.ImageIndex == nkDVDChecked || r.ImageIndex == nkDVDUnchecked) && t.LItem)
        r.LItem = std::make_unique<TDVDItem>(*t.LItem);
    switch (r.ImageIndex) {
    case nkGroup:
        r.CheckType = TCheckType::ctNone;
        r.CheckState = TCheckState::csUncheckedNormal;
        break;
    case nkDVDUnchecked:
        r.CheckType = r.Merged ? TCheckType::ctNone : TCheckType::ctCheckBox;
        r.CheckState = TCheckState::csUncheckedNormal;
        break;
    case nkMerge:
    case nkTrim:
        r.CheckType = TCheckType::ctCheckBox;
        r.CheckState = TCheckState::csCheckedNormal;
        break;
    default: // checked disc title, file task
        r.CheckType = r.Merged ? TCheckType::ctNone : TCheckType::ctCheckBox;
        r.CheckState = r.Merged ? TCheckState::csUncheckedNormal : TCheckState::csCheckedNormal;
        break;
    }

    node->Parent = parent;
    auto& list = parent ? parent->Children : roots_;
    const int row = static_cast<int>(list.size());
    beginInsertRows(IndexFromNode(parent), row, row);
    list.push_back(std::move(node));
    endInsertRows();
    return list.back().get();
}

void TTaskTreeModel::DeleteNode(TTaskNode* node) {
    if (!node)
        return;
    auto& sib = Siblings(node);
    const int row = Position(node);
    if (row < 0)
        return;
    beginRemoveRows(IndexFromNode(node->Parent), row, row);
    sib.erase(sib.begin() + row); // frees the record and everything it owns
    endRemoveRows();
}

void TTaskTreeModel::ClearNodes() {
    beginResetModel();
    roots_.clear();
    endResetModel();
}

void TTaskTreeModel::RemoveNodes(const std::vector<TTaskNode*>& selectionOrder) {
    // Removing one node may free others of the selection (a merge task with its members), so
    // work from identities and look each node up again before touching it.
    std::vector<int> ids;
    ids.reserve(selectionOrder.size());
    for (const TTaskNode* n : selectionOrder)
        ids.push_back(n->Rec.TaskID);

    for (int id : ids) {
        TTaskNode* node = GetTaskNode(id, false);
        if (!node)
            continue;
        TMyRec& r = node->Rec;
        TTaskNode* parent = node->Parent;
        if ((r.Merged || r.Trimed) && parent) {
            TMyRec& p = parent->Rec;
            const bool twoChildren = parent->Children.size() == 2;
            const bool mergeTask = p.ImageIndex == nkMerge;
            const bool checkedTrim = p.ImageIndex == nkTrim && p.Checked();
            if (twoChildren && (mergeTask || checkedTrim)) {
                if (r.Trimed)
                    ResetTrimNode(parent);
                else
                    DeleteNode(parent);
                continue;
            }
            p.InputLength -= r.InputLength;
            if (r.Merged)
                p.Length -= r.Length;
            int line = -1;
            for (int i = 0; i < p.InputFileNameList.size(); ++i) {
                const QString& l = p.InputFileNameList[i];
                if (l == r.InputFileName || (!l.isEmpty() && r.Caption.contains(l))) {
                    line = i;
                    break;
                }
            }
            if (line < 0) {
                NodeChanged(parent);
                continue;
            }
            p.InputFileNameList.removeAt(line);
            if (parent->Children.size() == 1)
                ResetTrimNode(parent);
            else {
                DeleteNode(node);
                NodeChanged(parent);
            }
        } else if (r.ImageIndex == nkDVDChecked && parent && parent->Children.size() == 1) {
            DeleteNode(parent);
        } else {
            DeleteNode(node);
        }
    }
}

void TTaskTreeModel::ResetTrimNode(TTaskNode* node) {
    if (!node)
        return;
    TMyRec& r = node->Rec;
    r.CheckType = TCheckType::ctCheckBox;
    r.CheckState = TCheckState::csCheckedNormal;
    r.InputLength = r.Length;
    if (!node->Children.empty()) {
        beginRemoveRows(IndexFromNode(node), 0, static_cast<int>(node->Children.size()) - 1);
        node->Children.clear();
        endRemoveRows();
    }
    const int kind = r.OutFileSet ? r.OutFileSet->IFP_FileIndex : 0;
    r.ImageIndex = kind != 0 ? kind : nkFile;
    r.InputFileNameList.clear();

    const QString out = state_.OutPath;
    QString name = out + QFileInfo(r.InputFileName).completeBaseName() + r.FileExt;
    if (r.OutFileSet)
        r.OutFileSet->FileName = r.InputFileName;
    // Suffixes accumulate (movie_1, then movie_1_2) as long as the name is taken.
    for (int m = 1; FileExists(name) || isFileInList(FileNameOnly(name), node); ++m)
        name = out + BaseWithoutExt(name, r.FileExt) + u'_' + QString::number(m) + r.FileExt;
    r.OutputFileName = name;
    if (r.OutFileSet)
        r.OutFileSet->OutputFileName = name;
    NodeChanged(node);
    emit CheckStateChanged();
}

QString TTaskTreeModel::MakeUniqueOutputName(const QString& path, const TTaskNode* except) const {
    const QFileInfo info(path);
    const QString folder = path.left(path.size() - info.fileName().size());
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    auto taken = [&](const QString& p) { return FileExists(p) || isFileInList(FileNameOnly(p), except); };
    if (!taken(path))
        return path;
    for (int n = 1;; ++n) {
        const QString candidate = folder + base + u'_' + QString::number(n) + ext;
        if (!taken(candidate))
            return candidate;
    }
}

// ---------------------------------------------------------------------------------------------
// Queries

TTaskNode* TTaskTreeModel::GetTaskNode(int number, bool byBakupTaskIndex) const {
    TTaskNode* found = nullptr;
    ForEachNode([&](TTaskNode* n) {
        if (!found && (byBakupTaskIndex ? n->Rec.BakupTaskInex : n->Rec.TaskID) == number)
            found = n;
    });
    return found;
}

TTaskNode* TTaskTreeModel::CheckedNodeWritingTo(const QString& outputPath) const {
    TTaskNode* found = nullptr;
    ForEachNode([&](TTaskNode* n) {
        if (!found && n->Rec.Checked() && n->Rec.OutputFileName.compare(outputPath, Qt::CaseInsensitive) == 0)
            found = n;
    });
    return found;
}

int TTaskTreeModel::GetTaskId(const QString& outputPath) const {
    const TTaskNode* n = CheckedNodeWritingTo(outputPath);
    return n ? n->Rec.TaskID : -1;
}

bool TTaskTreeModel::isFileInList(const QString& fileName, const TTaskNode* except) const {
    const QString full = state_.OutPath + fileName;
    bool found = false;
    ForEachNode([&](TTaskNode* n) {
        if (n != except && n->Rec.OutputFileName.compare(full, Qt::CaseInsensitive) == 0)
            found = true;
    });
    return found;
}

bool TTaskTreeModel::NoErrorChar(const QString& text) {
    static const QString bad = QStringLiteral("/\\|<>?:*\"");
    for (QChar c : text)
        if (bad.contains(c))
            return false;
    return true;
}

int TTaskTreeModel::GetLineCount() const {
    int count = 0;
    ForEachNode([&](TTaskNode* n) {
        const int k = n->Rec.ImageIndex;
        if ((k == nkDVDChecked || k == nkDVDUnchecked || k == nkFile) && !n->Rec.Merged)
            ++count;
    });
    return count;
}

bool TTaskTreeModel::CheckAllApplies(const TTaskNode* n) const {
    // Only nodes that show a check box: a clip of a merged trim group has none and must never be
    // checked, or it would be converted on its own.
    const int k = n->Rec.ImageIndex;
    return !n->Rec.Merged && k != nkGroup && k != nkDVDUnchecked && n->Rec.HasCheckBox();
}

bool TTaskTreeModel::isCheckedAllRootNode() const {
    bool all = true;
    ForEachNode([&](TTaskNode* n) {
        if (CheckAllApplies(n) && !n->Rec.Checked())
            all = false;
    });
    return all;
}

bool TTaskTreeModel::HasCheckedNode() const {
    bool any = false;
    ForEachNode([&](TTaskNode* n) { any = any || n->Rec.Checked(); });
    return any;
}

// ---------------------------------------------------------------------------------------------
// Checking

void TTaskTreeModel::SetCheckState(TTaskNode* node, bool checked) {
    const auto want = checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
    if (node->Rec.CheckState == want)
        return;
    node->Rec.CheckState = want;
    NodeChanged(node);
}

void TTaskTreeModel::CheckAll(bool checked) {
    ForEachNode([&](TTaskNode* n) {
        if (!CheckAllApplies(n))
            return;
        if (state_.Converting && n->Rec.Converted)
            return;
        SetCheckState(n, checked);
    });
    emit CheckStateChanged();
}

bool TTaskTreeModel::SetChecked(TTaskNode* node, bool checked) {
    if (!node || !node->Rec.HasCheckBox())
        return false;
    // A task the running batch has taken keeps its check box as it is.
    if (state_.Converting && node->Rec.Converted)
        return false;
    SetCheckState(node, checked);
    emit CheckStateChanged();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reordering

bool TTaskTreeModel::CanDragNode(const TTaskNode* node, int column, bool converting) {
    return node && !node->Parent && column != colOutput && !converting;
}

void TTaskTreeModel::MoveRootNodes(const std::vector<TTaskNode*>& nodes, TTaskNode* target, TDropMode mode) {
    if (state_.Converting || !target || target->Parent)
        return;
    // Nodes placed after the target follow one another, so the dragged selection keeps its order.
    TTaskNode* anchor = target;
    for (TTaskNode* node : nodes) {
        if (!node || node->Parent || node == target)
            continue;
        const int from = Position(node);
        const int tgt = Position(target);
        bool after = mode == TDropMode::Below || (mode == TDropMode::On && tgt > from);
        int dest = after ? Position(anchor) + 1 : tgt; // row in the numbering before the move
        if (dest == from || dest == from + 1) {
            if (after)
                anchor = node;
            continue;
        }
        if (!beginMoveRows({}, from, from, {}, dest))
            continue;
        auto owned = std::move(roots_[from]);
        roots_.erase(roots_.begin() + from);
        roots_.insert(roots_.begin() + (dest > from ? dest - 1 : dest), std::move(owned));
        endMoveRows();
        if (after)
            anchor = node;
    }
    // Column 0 numbers follow the new positions.
    if (!roots_.empty())
        emit dataChanged(index(0, colInput), index(static_cast<int>(roots_.size()) - 1, colInput));
}

// ---------------------------------------------------------------------------------------------
// Renaming

QString TTaskTreeModel::OutputBaseName(const TMyRec& rec) { return BaseWithoutExt(rec.OutputFileName, rec.FileExt); }

bool TTaskTreeModel::CanEditOutputName(const TTaskNode* node, int selectedCount) const {
    return node && selectedCount == 1 && node->Rec.Checked() && !node->Rec.Merged &&
           node->Rec.ImageIndex != nkGroup && !state_.Converting;
}

TRenameResult TTaskTreeModel::RenameOutput(TTaskNode* node, const QString& text) {
    if (!node || text.isEmpty())
        return TRenameResult::Unchanged;
    TMyRec& r = node->Rec;
    // Leaving the editor without a change is not a request to rename.
    if (text == OutputBaseName(r) && QFileInfo(r.OutputFileName).path() + u'/' == state_.OutPath)
        return TRenameResult::Unchanged;
    if (!NoErrorChar(text))
        return TRenameResult::InvalidChar;
    const QString name = text + r.FileExt;
    const QString path = state_.OutPath + name;
    if (isFileInList(name) || FileExists(path))
        return TRenameResult::NameTaken;
    r.OutputFileName = path;
    if (r.OutFileSet)
        r.OutFileSet->OutputFileName = path;
    NodeChanged(node);
    return TRenameResult::Renamed;
}

// ---------------------------------------------------------------------------------------------
// Item model

QModelIndex TTaskTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    const TTaskNode* p = NodeFromIndex(parent);
    const auto& list = p ? p->Children : roots_;
    if (row >= static_cast<int>(list.size()))
        return {};
    return createIndex(row, column, list[row].get());
}

QModelIndex TTaskTreeModel::parent(const QModelIndex& child) const {
    const TTaskNode* n = NodeFromIndex(child);
    if (!n || !n->Parent)
        return {};
    return IndexFromNode(n->Parent);
}

int TTaskTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TTaskNode* p = NodeFromIndex(parent);
    return static_cast<int>(p ? p->Children.size() : roots_.size());
}

int TTaskTreeModel::columnCount(const QModelIndex&) const { return ColumnCount; }

QString TTaskTreeModel::CellText(const TTaskNode* node, int column) const {
    const TMyRec& r = node->Rec;
    const bool isClip = r.Trimed;
    switch (column) {
    case colInput: {
        const QString num = QString::number(Position(node) + 1) + u'.';
        if (r.ImageIndex == nkFile && r.OutFileSet && !r.OutFileSet->chkCutClipChecked)
            return num + FileNameOnly(r.InputFileName);
        return num + r.Caption;
    }
    case colDuration:
        if (r.HasCheckBox() || ((isClip || r.Merged) && !r.HasCheckBox()))
            return FormatTimeText(RoundHalfEven(r.InputLength));
        return {};
    case colOutput:
        return ShowsStatus(r) ? FileNameOnly(r.OutputFileName) : QStringLiteral("-");
    case colProgress:
        if (r.Merged || (isClip && !r.HasCheckBox()))
            return QStringLiteral("-");
        if (!ShowsStatus(r))
            return QStringLiteral("-");
        if (r.Progress == kProgressPreparing)
            return Tr(LK::Main_initializing);
        if (r.Progress < 0)
            return Tr(LK::Main_Ready);
        return {}; // the bar is painted
    case colTime:
        return ShowsStatus(r) ? r.elespTime : QStringLiteral("-");
    case colSize:
        return ShowsStatus(r) ? r.OutputSize : QStringLiteral("-");
    case colSubtitle: {
        const bool sub = r.OutFileSet && r.OutFileSet->SubtitleEnabled;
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
        if (k == nkFile && !r.Trimed && r.OutFileSet)
            return r.OutFileSet->FileName;
        return r.Caption;
    case colOutput:
        if (r.Checked())
            return r.OutputFileName + u'\n' + QStringLiteral("( %1 )").arg(Tr(LK::Hint_List1));
        return {};
    case colSubtitle:
        return r.OutFileSet ? r.OutFileSet->SubtitleFile : QString();
    default:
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
        return col == colOutput ? OutputBaseName(r) : CellText(node, col);
    case Qt::ToolTipRole: {
        const QString h = CellHint(node, col);
        return h.isEmpty() ? QVariant() : QVariant(h);
    }
    case Qt::DecorationRole:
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
        if (res == TRenameResult::InvalidChar || res == TRenameResult::NameTaken)
            emit RenameRejected(text, res);
        return res == TRenameResult::Renamed;
    }
    return false;
}

Qt::ItemFlags TTaskTreeModel::flags(const QModelIndex& index) const {
    const TTaskNode* node = NodeFromIndex(index);
    if (!node)
        return state_.Converting ? Qt::NoItemFlags : Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == colInput && node->Rec.HasCheckBox())
        f |= Qt::ItemIsUserCheckable;
    if (index.column() == colOutput && CanEditOutputName(node, 1))
        f |= Qt::ItemIsEditable;
    if (CanDragNode(node, index.column(), state_.Converting))
        f |= Qt::ItemIsDragEnabled;
    if (!node->Parent && !state_.Converting)
        f |= Qt::ItemIsDropEnabled;
    return f;
}

QStringList TTaskTreeModel::mimeTypes() const {
    return {QString::fromLatin1(kTaskIdsMime), QStringLiteral("text/uri-list")};
}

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
    data->setData(QString::fromLatin1(kTaskIdsMime), ids.trimmed());
    return data;
}

std::vector<TTaskNode*> TTaskTreeModel::NodesFromMimeData(const QMimeData* data) const {
    std::vector<TTaskNode*> nodes;
    if (!data)
        return nodes;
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
    if (state_.Converting || !data || !data->hasFormat(QString::fromLatin1(kTaskIdsMime)))
        return false;
    const TTaskNode* target = NodeFromIndex(parent);
    return !target || !target->Parent;
}

QVariant TTaskTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case colInput:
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
