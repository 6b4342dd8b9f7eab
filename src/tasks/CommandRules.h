#pragma once
// Which commands of the task list are available, from the selection and the batch state.
// Each availability function of the main window combines a caller's request with this state.
#include "common/MainState.h"

#include <vector>

namespace clivora {

struct TTaskNode;
class TTaskTreeModel;

struct TSelectionFacts {
    std::vector<const TTaskNode*> Selected;
    const TTaskNode* Focused = nullptr;
};

struct TCommandRules {
    static bool Add(bool requested) { return requested; }
    // Who asks for Edit: a focused node that is a task of its own (not a group or merge task,
    // not a merge member, not a clip).
    static bool EditRequested(const TSelectionFacts& sel);
    static bool Edit(bool requested, const TSelectionFacts& sel, const TMainState& st);
    static bool Start(bool requested, const TMainState& st) { return requested && !st.Converting; }
    static bool Stop(bool requested) { return requested; }
    static bool StopSelected(bool requested, const TSelectionFacts& sel, bool engineWorking, const TMainState& st);
    // On a focus change: every selected node is running in an engine.
    static bool StopSelectedOnFocus(const TSelectionFacts& sel, const TMainState& st);
    static bool Pause(bool requested, const TMainState& st) { return requested && st.Converting; }
    static bool Clear(bool requested, const TTaskTreeModel& model, const TMainState& st);
    static bool Remove(bool requested, const TSelectionFacts& sel, const TMainState& st);
    static bool CanMerge(const TSelectionFacts& sel, const TMainState& st);
    static bool MergeButtons(const TTaskTreeModel& model, const TMainState& st);
    static bool Play(const TSelectionFacts& sel, const TMainState& st);
    // The add-subtitle button: exactly one selected file task, not converting.
    static bool AddSubtitle(const TSelectionFacts& sel, const TMainState& st);
    // The profile settings editor: a catalogue to show, and no batch running (its results change
    // the tasks' profiles).
    static bool Settings(bool hasProfiles, const TMainState& st) { return hasProfiles && !st.Converting; }
};

} // namespace clivora
