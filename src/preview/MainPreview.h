#pragma once
// The main window's preview box: the output area with its cover, the seek slider, the time text,
// play, stop, snapshot and snapshot-folder buttons with their menu, and the realtime-preview
// check box. Controls only; TMainPreviewController applies the rules. Owned by the main window.
#include <QFrame>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace clivora {

enum class LK : int;
class TPlayerView;

class TMainPreview : public QFrame {
    Q_OBJECT
public:
    explicit TMainPreview(QWidget* parent = nullptr);

    // Caption and hints from the UI string table (or the built-in texts).
    void ApplyTexts(const std::function<QString(LK)>& text);
    // The cover lies over the output area while nothing plays.
    void ShowCover(bool on);
    bool CoverShown() const;
    // The cover while a file opens, with a text saying why nothing plays, and in its idle look.
    void ShowWaiting();
    void ShowCoverMessage(const QString& text);
    void ShowCoverPicture();
    // The play button shows "pause" (a file plays).
    bool PauseLook = false;

    QLabel* lblPreview = nullptr;
    TPlayerView* PanelDisplay = nullptr; // the player's output area
    QLabel* PanelFGPreview = nullptr;  // the cover
    QSlider* spSkinSlider1 = nullptr;
    QLabel* Label1 = nullptr;          // position and duration
    QToolButton *btnPlay = nullptr, *btnStopPlay = nullptr, *btnSnapShot = nullptr,
                *btnSnapshotFolder = nullptr;
    QMenu* pupmenuSnapshop = nullptr;
    QAction *pupmenuOpenfolder = nullptr, *pupmenuSeletimgfolder = nullptr;
    QCheckBox* chkEnableRealtimePreview = nullptr;

private:
    QStackedWidget* screen_ = nullptr;
};

} // namespace clivora
