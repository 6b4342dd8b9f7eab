#pragma once
// The main window's preview: plays the focused task's source in the preview box, with play,
// pause, stop, the seek slider and the time text, takes snapshots, and stops the player when the
// focus moves, rows go away or a batch starts. Owned by the main window; drives its TMainPreview
// and its player (neither owned) on the user-interface thread, where the player's events arrive.
#include "common/MainState.h"
#include "engine/Player.h"
#include "tasks/CommandRules.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <memory>

class QSlider;

namespace clivora {

class TLauncherProgress;
class TMainPreview;
struct TTaskNode;

class TMainPreviewController : public QObject {
    Q_OBJECT
public:
    TMainPreviewController(TMainPreview& view, TMainState& state, QObject* parent = nullptr);
    ~TMainPreviewController() override;

    // The player the preview drives (not owned; it must outlive this controller's use of it).
    // Its events and output area are taken over here. Without one, Play is never offered.
    void SetPlayer(engine::TFFPlayer* player);
    engine::TFFPlayer* Player() const { return player_; }

    // What the main window provides.
    std::function<TSelectionFacts()> Selection;
    // Writes a merge task's script (its settings' FileName becomes the script); false when it
    // could not be written (the host has said why).
    std::function<bool(TTaskNode&)> WriteMergeScript;
    // Applies the audio list's choice to the player as if the user had just made it.
    std::function<void()> ApplyAudioChoice;
    // The snapshot folder is missing: the host shows its settings.
    std::function<void()> ShowSnapshotSettings;
    // The desktop's launcher progress shows the position while a file plays (optional).
    TLauncherProgress* Launcher = nullptr;

    // Play is offered for exactly one selected task that can be shown, while no file is being
    // opened and no batch runs, and only when there is a player.
    bool PlayEnabled(const TSelectionFacts& sel) const;
    // The list's focus or selection changed: stop what plays (unless converting), re-apply Play.
    void SelectionChanged(const TSelectionFacts& sel);
    // Nothing to play (rows removed, the list cleared, no focus).
    void DisablePlay();
    // Back to the idle look: the cover over the output area, the player stopped, times reset.
    void StopPreview();

    // Play, pause or resume the focused task's source. The source is opened on a worker, never
    // on the UI thread: the waiting cover shows meanwhile, and a stop or another row drops it.
    void btnPlayClick();
    // A source is being opened for Play.
    bool Opening() const { return opening_; }
    // Saves the picture on screen into the snapshot folder; the file's name, or empty.
    QString btnSnapShotClick();
    // The name for the next snapshot of the focused task.
    QString GetSaveImageFile() const;

    // The audio list chose a stream for the playing file (-1 none) or silence; the stream is
    // also remembered for the edit window's player.
    void SetAudioStream(int stream);
    void SetMute(bool mute);
    int AudioStreamTag() const { return audioTag_; }

    // The player's events.
    void FFPlayerFileOpen(int64_t duration, int& screenWidth, int& screenHeight);
    void FFPlayerPosition(int64_t pts);
    void FFPlayerState(engine::TPlayState state);

    int64_t FDuration = 0;
    bool UserMove = false;
    QString PlayID;

signals:
    // A snapshot was written (tests and the status line).
    void SnapshotSaved(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    const TTaskNode* Focused() const;
    void SeekToSlider(int value);
    void SetPlayLook(bool pauseLook);
    // Play as the list's selection allows it now.
    void ApplyPlayRule();
    // The open asked for by Play has come back from the worker.
    void Opened(const std::shared_ptr<engine::TPreparedSource>& source, uint64_t generation);

    TMainPreview& view_;
    TMainState& state_;
    engine::TFFPlayer* player_ = nullptr;
    int audioTag_ = -1;
    bool settingSlider_ = false; // the slider is moved by a position event, not by the user
    // The slider whose resizes are watched. Kept here: its events still come while the preview
    // that holds it is being destroyed, when the preview's members can no longer be read.
    QSlider* watchedSlider_ = nullptr;
    // Opens for Play, one at a time; a result whose generation is not the newest is dropped.
    QThreadPool opener_;
    uint64_t openGen_ = 0;
    bool opening_ = false;
};

} // namespace clivora
