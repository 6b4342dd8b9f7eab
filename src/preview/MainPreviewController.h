#pragma once
// The rules of the main window's preview box: when Play is offered, and stopping the preview
// when the list's focus moves, rows go away or a batch starts. Owned by the main window; works
// on its TMainPreview and reads its TMainState, on the user-interface thread.
#include "common/MainState.h"
#include "tasks/CommandRules.h"

#include <QObject>

namespace clivora {

class TMainPreview;
class TPreviewPlayer;

class TMainPreviewController : public QObject {
    Q_OBJECT
public:
    TMainPreviewController(TMainPreview& view, const TMainState& state, QObject* parent = nullptr);

    // The player the preview drives (not owned); without one, Play is never offered.
    void SetPlayer(TPreviewPlayer* player) { player_ = player; }
    TPreviewPlayer* Player() const { return player_; }

    // Play is offered for exactly one selected task that can be shown, while no file is being
    // opened and no batch runs, and only when there is a player.
    bool PlayEnabled(const TSelectionFacts& sel) const;
    // The list's focus or selection changed: stop what plays (unless converting), re-apply Play.
    void SelectionChanged(const TSelectionFacts& sel);
    // Nothing to play (rows removed, the list cleared, no focus).
    void DisablePlay();
    // Back to the idle look: the cover over the output area, the player stopped, times reset.
    void StopPreview();

private:
    TMainPreview& view_;
    const TMainState& state_;
    TPreviewPlayer* player_ = nullptr;
};

} // namespace clivora
