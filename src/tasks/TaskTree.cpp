/*
 * Keeps the task list as a forest of owned TTaskNode objects (roots_ plus each node's Children)
 * and wraps every structural change in paired observer calls, an about-to call and a done call, so
 * a view can follow it. New nodes draw their ids from the counters in the shared TMainState.
 * Output names are made unique against the disk (FileExists) and against every node's
 * OutputFileName under state_.OutPath. SetTrimItemInList builds a trim group with one child per
 * InputFileNameList line, ResetTrimNode undoes it, and RemoveNodes keeps parent totals and that
 * line list in step when clips or merge members go. Moving and output-name editing are refused
 * while state_.Converting is set, and checking then leaves converted tasks alone.
 */
#include "tasks/TaskTree.h"

#include "common/TimeText.h"
#include "i18n/Language.h"
#include "options/AutoOptimize.h"
#include "profiles/ProfileStr.h"
#include "tasks/TaskTreeObserver.h"

#include <QFileInfo>

namespace clivora {
namespace {

// Only the last path component, so a folder part never enters list comparisons.
QString FileNameOnly(const QString& path) { return QFileInfo(path).fileName(); }

// File name without folder and without the given extension (or the last suffix).
QString BaseWithoutExt(const QString& path, const QString& ext) {
    const QString name = FileNameOnly(path);
    // The match ignores case: with ext ".mp4", "Movie.part.MP4" gives "Movie.part". When ext is
    // empty or does not match, completeBaseName drops only the last suffix, which gives the same
    // "Movie.part".
    if (!ext.isEmpty() && name.endsWith(ext, Qt::CaseInsensitive))
        return name.left(name.size() - ext.size());
    return QFileInfo(name).completeBaseName();
}

} // namespace

// The tree keeps a reference, so the state must outlive it; node ids, the output folder and the
// converting flag are all read from it.
TTaskTree::TTaskTree(TMainState& state) : state_(state) {}

TTaskTree::~TTaskTree() = default;

bool TTaskTree::FileExists(const QString& path) const {
    // When the fileExists_ hook is set it replaces the disk check in every uniqueness test below.
    return fileExists_ ? fileExists_(path) : QFileInfo::exists(path);
}

// ---------------------------------------------------------------------------------------------
// Structure

std::vector<std::unique_ptr<TTaskNode>>& TTaskTree::Siblings(const TTaskNode* node) {
    // Root nodes have no Parent, so their siblings are roots_ itself.
    return node->Parent ? node->Parent->Children : roots_;
}

const std::vector<std::unique_ptr<TTaskNode>>& TTaskTree::Siblings(const TTaskNode* node) const {
    return node->Parent ? node->Parent->Children : roots_;
}

int TTaskTree::Position(const TTaskNode* node) const {
    const auto& sib = Siblings(node);
    // A linear scan by identity; -1 means the node is no longer in its sibling list.
    for (size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == node)
            return static_cast<int>(i);
    return -1;
}

void TTaskTree::ForEachNode(const std::function<void(TTaskNode*)>& fn) const {
    // A named std::function lets the lambda call itself. The walk is pre-order (a parent before
    // its children), and fn must not add or remove nodes, because the range-for is iterating the
    // same vectors.
    std::function<void(const std::vector<std::unique_ptr<TTaskNode>>&)> walk =
        [&](const std::vector<std::unique_ptr<TTaskNode>>& list) {
            for (const auto& n : list) {
                fn(n.get());
                walk(n->Children);
            }
        };
    walk(roots_);
}

void TTaskTree::NodeChanged(const TTaskNode* node) {
    if (node && observer_)
        observer_->RecordChanged(node);
}

void TTaskTree::AllNodesChanged() {
    // An empty tree sends no notification.
    if (observer_ && !roots_.empty())
        observer_->AllRecordsChanged();
}

void TTaskTree::ReportCheckStates() {
    if (observer_)
        observer_->CheckStatesChanged();
}

TTaskNode* TTaskTree::AddNode(const TMyRec& t, TTaskNode* parent) {
    auto node = std::make_unique<TTaskNode>();
    TMyRec& r = node->Rec;
    // Only the template fields are copied; progress, times, audio and task indexes are then reset,
    // so a node always starts ready whatever its source record held.
    r = CopyTemplate(t);
    r.Progress = kProgressReady;
    r.CurSecond = 0;
    r.elespTime = QStringLiteral("00:00 / 00:00");
    r.MergedUseInCore = true;
    r.AudioIndex = -1;
    r.TaskIndex = r.BakupTaskInex = -1;
    // Pre-increment: with state_.NodeID at 7 the new node gets "NodeID8" and the counter is left
    // at 8.
    r.Id = QStringLiteral("NodeID") + QString::number(++state_.NodeID);
    r.TaskID = ++state_.ListID;
    if (r.ImageIndex != nkDVDChecked && r.ImageIndex != nkDVDUnchecked)
        r.LItem.reset(); // only disc titles carry their title record
    // Groups get no check box; unchecked disc titles start unchecked; merge and trim tasks start
    // checked; a Merged member gets no box and stays unchecked, because only its merge task is
    // converted.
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
    // The row is the current child count, so the observer is told of an append at [row, row]
    // before the vector changes.
    if (observer_)
        observer_->NodesAboutToBeInserted(parent, row, row);
    list.push_back(std::move(node));
    if (observer_)
        observer_->NodesInserted();
    // The pointer stays valid only while the node remains in the tree; ownership stays with the
    // list.
    return list.back().get();
}

void TTaskTree::DeleteNode(TTaskNode* node) {
    if (!node)
        return;
    auto& sib = Siblings(node);
    const int row = Position(node);
    // A node that is not found in its sibling list is left alone.
    if (row < 0)
        return;
    if (observer_)
        observer_->NodesAboutToBeRemoved(node->Parent, row, row);
    sib.erase(sib.begin() + row); // frees the record and everything it owns
    if (observer_)
        observer_->NodesRemoved();
}

void TTaskTree::ClearNodes() {
    if (observer_)
        observer_->TreeAboutToBeReset();
    roots_.clear();
    if (observer_)
        observer_->TreeReset();
}

void TTaskTree::RemoveNodes(const std::vector<TTaskNode*>& selectionOrder) {
    // Removing one node may free others of the selection (a merge task with its members), so
    // work from identities and look each node up again before touching it.
    std::vector<int> ids;
    ids.reserve(selectionOrder.size());
    for (const TTaskNode* n : selectionOrder)
        if (n)
            ids.push_back(n->Rec.TaskID);

    for (int id : ids) {
        // Looked up again by TaskID; null when an earlier removal in this loop already freed it.
        TTaskNode* node = GetTaskNode(id, false);
        if (!node)
            continue;
        TMyRec& r = node->Rec;
        TTaskNode* parent = node->Parent;
        // Clips (Trimed) and merge members need their parent kept consistent.
        if ((r.Merged || r.Trimed) && parent) {
            TMyRec& p = parent->Rec;
            const bool twoChildren = parent->Children.size() == 2;
            const bool mergeTask = p.ImageIndex == nkMerge;
            const bool checkedTrim = p.ImageIndex == nkTrim && p.Checked();
            // With two children, removing one would leave one. A trim group then goes back to a
            // plain file task, while a merge task is deleted together with both of its members.
            if (twoChildren && (mergeTask || checkedTrim)) {
                if (r.Trimed)
                    ResetTrimNode(parent);
                else
                    DeleteNode(parent);
                continue;
            }
            // The parent's totals shrink first: a group with InputLength 300 that loses a 120 clip
            // keeps 180. Length is reduced only for merge members.
            p.InputLength -= r.InputLength;
            if (r.Merged)
                p.Length -= r.Length;
            int line = -1;
            for (int i = 0; i < p.InputFileNameList.size(); ++i) {
                const QString& l = p.InputFileNameList[i];
                // A clip's caption embeds its line in parentheses, so the line is also found by
                // containment in the caption.
                if (l == r.InputFileName || (!l.isEmpty() && r.Caption.contains(l))) {
                    line = i;
                    break;
                }
            }
            if (line < 0) {
                // Without a matching line the node stays and only the parent's row is refreshed.
                NodeChanged(parent);
                continue;
            }
            p.InputFileNameList.removeAt(line);
            // When this is the parent's only child, ResetTrimNode drops it along with the group
            // and makes the parent a single file task again.
            if (parent->Children.size() == 1)
                ResetTrimNode(parent);
            else {
                DeleteNode(node);
                NodeChanged(parent);
            }
        } else if (r.ImageIndex == nkDVDChecked && parent && parent->Children.size() == 1) {
            // The last title under a disc parent goes by removing the parent, which frees both.
            DeleteNode(parent);
        } else {
            DeleteNode(node);
        }
    }
}

void TTaskTree::DeleteChildren(TTaskNode* node) {
    if (node->Children.empty())
        return;
    if (observer_)
        observer_->NodesAboutToBeRemoved(node, 0, static_cast<int>(node->Children.size()) - 1);
    node->Children.clear();
    if (observer_)
        observer_->NodesRemoved();
}

TMyRec TTaskTree::CopyTemplate(const TMyRec& src) {
    // Every field not listed keeps its TMyRec default, including check state, OutFileSet,
    // AudioList, Trimed and ids.
    TMyRec t;
    t.Caption = src.Caption;
    t.FileExt = src.FileExt;
    t.OutputSize = src.OutputSize;
    t.InputLength = src.InputLength;
    t.Length = src.Length;
    t.Merged = src.Merged;
    t.ImageIndex = src.ImageIndex;
    t.TitleIndex = src.TitleIndex;
    t.FileType = src.FileType;
    t.InputFileName = src.InputFileName;
    t.OutputFileName = src.OutputFileName;
    if (src.LItem)
        t.LItem = std::make_unique<TDVDItem>(*src.LItem);
    return t;
}

void TTaskTree::ResetTrimNode(TTaskNode* node) {
    if (!node)
        return;
    TMyRec& r = node->Rec;
    r.CheckType = TCheckType::ctCheckBox;
    r.CheckState = TCheckState::csCheckedNormal;
    // The group returns to covering its whole source.
    r.InputLength = r.Length;
    DeleteChildren(node);
    const int kind = r.OutFileSet ? r.OutFileSet->IFP_FileIndex : 0;
    // The kind comes from the settings' IFP_FileIndex, or nkFile when that is 0 or there are no
    // settings.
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
    ReportCheckStates();
}

void TTaskTree::SetTrimItemInList(TTaskNode* node, bool merged) {
    // Without settings there is nothing to copy into the clips, so nothing changes.
    if (!node || !node->Rec.OutFileSet)
        return;
    TMyRec& r = node->Rec;
    const TOutFileSet& S = *r.OutFileSet;
    // Blank lines are no clips; the list keeps exactly one line per child, which removal relies on.
    QStringList lines;
    for (const QString& l : r.InputFileNameList)
        if (!l.trimmed().isEmpty())
            lines << l;
    r.InputFileNameList = lines;
    if (lines.isEmpty()) {
        // No clip lines left: a trim group goes back to a single task, while other kinds are left
        // as they are.
        if (r.ImageIndex == nkTrim)
            ResetTrimNode(node);
        return;
    }

    const int k = S.IFP_FileIndex != 0 ? int(S.IFP_FileIndex) : int(nkFile);
    const QString out = state_.OutPath;
    const QString inputName = FileNameOnly(r.InputFileName);
    const QString sourceBase = QFileInfo(r.InputFileName).completeBaseName();
    const QString& clipText = Tr(LK::OutputSettings_Clip);
    // One bit-rate estimate serves all clips; each clip's size is scaled from its own length.
    const double bitRate = OutputBitRateEstimate(S.ProfileStr, r.InputFileName, r.Length);

    DeleteChildren(node);
    if (merged)
        r.InputLength = 0;

    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QString n = QString::number(i + 1);
        TMyRec t = CopyTemplate(r);
        t.ImageIndex = k;
        TTaskNode* child = AddNode(t, node);
        TMyRec& c = child->Rec;
        c.OutFileSet = std::make_unique<TOutFileSet>();
        TOutFileSet& C = *c.OutFileSet;
        C.SetOutFileSet(S);
        // The group's settings may name a script an earlier batch wrote in place of the source.
        C.FileName = r.InputFileName;
        C.chkCutClipChecked = true;
        // Each line holds a 12-character start time at offset 0 and a 12-character end time at
        // offset 13, with one separating character between them.
        C.trcPreviewSelStart = ParseTimeText(line.mid(0, 12));
        C.trcPreviewSelEnd = ParseTimeText(line.mid(13, 12));
        c.AudioList = r.AudioList;
        c.AudioIndex = r.AudioIndex;
        c.Trimed = true;
        c.Caption = clipText + n + u'(' + line + QStringLiteral(") - ") + inputName;

        const QString stem = out + Tr(LK::OutputSettings_Trim) + QStringLiteral(" - ") + sourceBase +
                             QStringLiteral(" - ") + clipText + n + u'(' + QString(line).replace(u':', u'_');
        QString name = stem + u')' + r.FileExt;
        for (int m = 1; FileExists(name) || isFileInList(FileNameOnly(name), child); ++m)
            name = stem + QStringLiteral(")_") + QString::number(m) + r.FileExt;
        c.OutputFileName = name;
        C.OutputFileName = name;

        // The clip's length is its end minus its start in the preview selection.
        c.InputLength = static_cast<double>(C.trcPreviewSelEnd - C.trcPreviewSelStart);
        c.OutputSize = SizeEstimateText(bitRate, c.InputLength);
        c.ImageIndex = k;
        // A clip of a merged group is converted only as part of the group.
        c.CheckType = merged ? TCheckType::ctNone : TCheckType::ctCheckBox;
        c.CheckState = merged ? TCheckState::csUncheckedNormal : TCheckState::csCheckedNormal;
        if (merged)
            r.InputLength += c.InputLength;
        NodeChanged(child);
    }

    r.ImageIndex = nkTrim;
    if (merged) {
        r.CheckType = TCheckType::ctCheckBox;
        r.CheckState = TCheckState::csCheckedNormal;
        r.Caption = Tr(LK::OutputSettings_MergeClips) + QStringLiteral(" - ") + inputName;
        // The group node is excluded so its own previous name does not count as taken.
        r.OutputFileName = MakeUniqueOutputName(
            out + Tr(LK::OutputSettings_MergeClips) + QStringLiteral(" - ") + sourceBase + r.FileExt, node);
        r.OutFileSet->OutputFileName = r.OutputFileName;
    } else {
        // The group only holds its clips; it is never converted itself.
        r.CheckType = TCheckType::ctNone;
        r.CheckState = TCheckState::csUncheckedNormal;
        r.Caption = Tr(LK::OutputSettings_Trim) + QStringLiteral(" - ") + inputName;
    }
    NodeChanged(node);
    ReportCheckStates();
}

QString TTaskTree::MakeUniqueOutputName(const QString& path, const TTaskNode* except) const {
    const QFileInfo info(path);
    // The folder is the path minus its file name, so it keeps its trailing separator.
    const QString folder = path.left(path.size() - info.fileName().size());
    const QString base = info.completeBaseName();
    // Only the last suffix is treated as the extension: "a.b.mp4" taken gives "a.b_1.mp4", then
    // "a.b_2.mp4", up to the first free one.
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

TTaskNode* TTaskTree::GetTaskNode(int number, bool byBakupTaskIndex) const {
    // The first match in pre-order wins, though the walk still visits every node. byBakupTaskIndex
    // chooses BakupTaskInex over TaskID as the key.
    TTaskNode* found = nullptr;
    ForEachNode([&](TTaskNode* n) {
        if (!found && (byBakupTaskIndex ? n->Rec.BakupTaskInex : n->Rec.TaskID) == number)
            found = n;
    });
    return found;
}

TTaskNode* TTaskTree::CheckedNodeWritingTo(const QString& outputPath) const {
    TTaskNode* found = nullptr;
    ForEachNode([&](TTaskNode* n) {
        // Only checked nodes are considered, and paths are compared ignoring case.
        if (!found && n->Rec.Checked() && n->Rec.OutputFileName.compare(outputPath, Qt::CaseInsensitive) == 0)
            found = n;
    });
    return found;
}

int TTaskTree::GetTaskId(const QString& outputPath) const {
    const TTaskNode* n = CheckedNodeWritingTo(outputPath);
    // -1 when no checked task writes to that path.
    return n ? n->Rec.TaskID : -1;
}

bool TTaskTree::isFileInList(const QString& fileName, const TTaskNode* except) const {
    // The name is always joined to state_.OutPath, so only entries in the current output folder
    // can match.
    const QString full = state_.OutPath + fileName;
    bool found = false;
    ForEachNode([&](TTaskNode* n) {
        if (n != except && n->Rec.OutputFileName.compare(full, Qt::CaseInsensitive) == 0)
            found = true;
    });
    return found;
}

bool TTaskTree::NoErrorChar(const QString& text) {
    // Any one of these nine characters makes the text invalid; empty text passes.
    static const QString bad = QStringLiteral("/\\|<>?:*\"");
    for (QChar c : text)
        if (bad.contains(c))
            return false;
    return true;
}

int TTaskTree::GetLineCount() const {
    int count = 0;
    ForEachNode([&](TTaskNode* n) {
        const int k = n->Rec.ImageIndex;
        // Disc titles and plain file tasks count; groups, merge and trim tasks, their clips and
        // merge members do not.
        if ((k == nkDVDChecked || k == nkDVDUnchecked || k == nkFile) && !n->Rec.Merged)
            ++count;
    });
    return count;
}

bool TTaskTree::CheckAllApplies(const TTaskNode* n) {
    // Only nodes that show a check box: a clip of a merged trim group has none and must never be
    // checked, or it would be converted on its own.
    const int k = n->Rec.ImageIndex;
    return !n->Rec.Merged && k != nkGroup && k != nkDVDUnchecked && n->Rec.HasCheckBox();
}

bool TTaskTree::isCheckedAllRootNode() const {
    // True for a tree with no applicable node, including an empty one.
    bool all = true;
    ForEachNode([&](TTaskNode* n) {
        if (CheckAllApplies(n) && !n->Rec.Checked())
            all = false;
    });
    return all;
}

bool TTaskTree::HasCheckedNode() const {
    bool any = false;
    // Counts every node, including those CheckAllApplies skips.
    ForEachNode([&](TTaskNode* n) { any = any || n->Rec.Checked(); });
    return any;
}

// ---------------------------------------------------------------------------------------------
// Checking

void TTaskTree::SetCheckState(TTaskNode* node, bool checked) {
    const auto want = checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
    // Unchanged state sends no notification.
    if (node->Rec.CheckState == want)
        return;
    node->Rec.CheckState = want;
    NodeChanged(node);
}

void TTaskTree::CheckAll(bool checked) {
    ForEachNode([&](TTaskNode* n) {
        if (!CheckAllApplies(n))
            return;
        if (state_.Converting && n->Rec.Converted)
            return;
        SetCheckState(n, checked);
    });
    // One summary report after the whole walk, not one per node.
    ReportCheckStates();
}

bool TTaskTree::SetChecked(TTaskNode* node, bool checked) {
    // False means nothing changed: no node, no check box, or a task the batch has taken.
    if (!node || !node->Rec.HasCheckBox())
        return false;
    // A task the running batch has taken keeps its check box as it is.
    if (state_.Converting && node->Rec.Converted)
        return false;
    SetCheckState(node, checked);
    ReportCheckStates();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reordering

void TTaskTree::MoveRootNodes(const std::vector<TTaskNode*>& nodes, TTaskNode* target, TDropMode mode) {
    // Only root-level targets are accepted.
    if (state_.Converting || !target || target->Parent)
        return;
    // Nodes placed after the target follow one another, so the dragged selection keeps its order.
    TTaskNode* anchor = target;
    for (TTaskNode* node : nodes) {
        if (!node || node->Parent || node == target)
            continue;
        const int from = Position(node);
        const int tgt = Position(target);
        if (from < 0 || tgt < 0)
            continue;
        // An On drop lands after the target when dragging downward and before it when dragging
        // upward.
        bool after = mode == TDropMode::Below || (mode == TDropMode::On && tgt > from);
        // Example: roots A B C D, A dropped Below C: from 0, anchor C at 2, dest 3.
        int dest = after ? Position(anchor) + 1 : tgt; // row in the numbering before the move
        // A dest of from or from+1 leaves the node where it is; when the drop is after the target,
        // the next node still follows it.
        if (dest == from || dest == from + 1) {
            if (after)
                anchor = node;
            continue;
        }
        // The observer may veto a single move, which skips only that node.
        if (observer_ && !observer_->RootAboutToMove(from, dest))
            continue;
        auto owned = std::move(roots_[from]);
        roots_.erase(roots_.begin() + from);
        // Erasing shifted later rows up, so a downward dest drops by one: in the example A is
        // inserted at 2, giving B C A D.
        roots_.insert(roots_.begin() + (dest > from ? dest - 1 : dest), std::move(owned));
        if (observer_)
            observer_->RootMoved();
        if (after)
            anchor = node;
    }
    // Column 0 numbers follow the new positions.
    if (observer_ && !roots_.empty())
        observer_->RootNumbersChanged();
}

// ---------------------------------------------------------------------------------------------
// Renaming

QString TTaskTree::OutputBaseName(const TMyRec& rec) { return BaseWithoutExt(rec.OutputFileName, rec.FileExt); }

bool TTaskTree::CanEditOutputName(const TTaskNode* node, int selectedCount) const {
    // Editing is allowed only for a single checked, non-merged, non-group node while no batch is
    // converting.
    return node && selectedCount == 1 && node->Rec.Checked() && !node->Rec.Merged &&
           node->Rec.ImageIndex != nkGroup && !state_.Converting;
}

TRenameResult TTaskTree::RenameOutput(TTaskNode* node, const QString& text) {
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
    // The record and its settings both take the new path so they stay the same.
    r.OutputFileName = path;
    if (r.OutFileSet)
        r.OutFileSet->OutputFileName = path;
    NodeChanged(node);
    return TRenameResult::Renamed;
}

} // namespace clivora
