/*
 * Decides whether each task-list command is enabled, using only the selection, the focused node
 * and the batch state; none of these functions changes anything. Most of them AND the caller's own
 * request with the rules below, so a false request always disables the command. The kind of a node
 * is read from its record's ImageIndex, and Converting locks out almost every command that edits
 * the list.
 */
#include "tasks/CommandRules.h"

#include "tasks/TaskTreeModel.h"

#include <algorithm>

namespace clivora {

bool TCommandRules::EditRequested(const TSelectionFacts& sel) {
    const TTaskNode* f = sel.Focused;
    if (!f)
        return false;
    const int k = f->Rec.ImageIndex;
    // A focused file or trim node can be edited. Group and merge nodes cannot, and neither can any
    // node whose record is flagged Merged or Trimed.
    return k != nkGroup && k != nkMerge && !f->Rec.Merged && !f->Rec.Trimed;
}

bool TCommandRules::Edit(bool requested, const TSelectionFacts& sel, const TMainState& st) {
    return requested && sel.Selected.size() == 1 && !st.Converting;
}

bool TCommandRules::StopSelected(bool requested, const TSelectionFacts& sel, bool engineWorking,
                                 const TMainState& st) {
    return requested && !sel.Selected.empty() && engineWorking && st.Converting;
}

bool TCommandRules::StopSelectedOnFocus(const TSelectionFacts& sel, const TMainState& st) {
    if (!st.Converting || sel.Selected.empty())
        return false;
    // A TaskIndex below 0 means the node is not running in an engine, so one idle node anywhere in
    // the selection disables stopping.
    return std::all_of(sel.Selected.begin(), sel.Selected.end(),
                       [](const TTaskNode* n) { return n->Rec.TaskIndex >= 0; });
}

bool TCommandRules::Clear(bool requested, const TTaskTreeModel& model, const TMainState& st) {
    return requested && model.HasNodes() && !st.Converting;
}

bool TCommandRules::Remove(bool requested, const TSelectionFacts& sel, const TMainState& st) {
    return requested && !sel.Selected.empty() && !st.Converting;
}

bool TCommandRules::CanMerge(const TSelectionFacts& sel, const TMainState& st) {
    if (sel.Selected.size() < 2 || st.Converting)
        return false;
    // Merging needs two or more selected nodes, and none of them may be a group, merge or trim
    // node.
    return std::none_of(sel.Selected.begin(), sel.Selected.end(), [](const TTaskNode* n) {
        const int k = n->Rec.ImageIndex;
        return k == nkGroup || k == nkMerge || k == nkTrim;
    });
}

bool TCommandRules::MergeButtons(const TTaskTreeModel& model, const TMainState& st) {
    return model.GetLineCount() >= 2 && !st.Converting;
}

bool TCommandRules::Play(const TSelectionFacts& sel, const TMainState& st) {
    if (sel.Selected.size() != 1 || st.PreviewOpenning || st.Converting)
        return false;
    const TTaskNode* n = sel.Selected.front();
    return n->Rec.ImageIndex != nkGroup && n->Rec.FileType != 2;
}

bool TCommandRules::AddSubtitle(const TSelectionFacts& sel, const TMainState& st) {
    return sel.Selected.size() == 1 && sel.Selected.front()->Rec.ImageIndex == nkFile && !st.Converting;
}

} // namespace clivora
