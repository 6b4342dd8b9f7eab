#pragma once
// The main window: task list, profile boxes, output folder, preview area and the commands that
// act on them. Handlers are short: they read controls, call the logic, write controls.
#include "app/AppPaths.h"
#include "engine/Decoder.h"
#include "engine/Encoder.h"
#include "common/MainState.h"
#include "conversion/PowerActions.h"
#include "options/AutoOptimize.h"
#include "prefs/Preferences.h"
#include "profiles/ProfileCatalogue.h"
#include "tasks/CommandRules.h"

#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <functional>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace clivora {
namespace engine {
class TFFPlayer;
}

class TTaskTreeModel;
class TTaskTreeView;
class TEmptyListPanel;
class TPictureComboBox;
class TScheduler;
class TfrmAddFile;
class TfrmProgress;
class TLauncherProgress;
class TMainPreview;
class TMainPreviewController;
class TfrmOption;
class TTaskListStore;
class TRecovery;
class TUpdateService;

// Where the program looks for its folders; main() fills it from the system, tests from a sandbox.
struct TStartupEnv {
    QString ProgramFolder;
    QString UserDataFolder;
    QString DocumentsFolder;
    QString SystemTemp;
    QString HomeFolder;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(const TStartupEnv& env, QWidget* parent = nullptr);
    ~TfrmMain() override;

    TMainState& State() { return state_; }
    const TAppPaths& Paths() const { return paths_; }
    TTaskTreeModel* Model() const { return model_; }
    TTaskTreeView* Tree() const { return vsttree; }
    // The preview box (play, stop, snapshot controls) and the rules that drive it.
    TMainPreview* Preview() const { return preview_; }
    TMainPreviewController* PreviewController() const { return previewController_; }
    TPreferencesFile& Prefs() { return prefs_; }

    // Copies the UI texts into the controls (skipped entirely when Main.Menu_File is empty).
    void UpdateLanguage();
    // Brings the window to the front, restoring it when minimised (a second start asks this).
    void ActivateFromSecondInstance();
    // Availability rules; each combines the request with the current state.
    void SetAddEnabled(bool request);
    void SetEditEnabled(bool request);
    void SetStartEnabled(bool request);
    void SetStopEnabled(bool request);
    void SetPauseEnabled(bool request);
    void SetClearEnabled(bool request);
    void SetRemoveEnabled(bool request);
    void UpdateMergeState();
    void UpdateStopSelected();
    // After a change of the list: tree or empty panel, check-all box, Start.
    void RefreshListState();
    // Remove, Clear and Check all as the commands do them.
    void RemoveSelected();
    void ClearAll();
    void CheckAllFromUser(bool checked);
    TSelectionFacts SelectionFacts() const;
    // --- Merging ---
    // "Merge all files" and "Merge the seleted files"; the merge button runs the second, the
    // arrow beside it pops up popupMenuMerge by itself.
    void popupMenuMergeAllFilesClick();
    void popupMenuMergeTheSeletedFilesClick();
    void btnMergeClick() { popupMenuMergeTheSeletedFilesClick(); }
    // --- Adding sources ---
    // False (after showing why and opening the preferences) when the output folder is missing.
    bool CheckOutputFolder();
    void AddFilesClick();
    void AddFolderClick(bool recursive);
    // A drop of files and folders; checkFolder: the output-folder check of window drops.
    void DropFiles(const QList<QUrl>& urls, bool checkFolder);
    // Files given to the program to open (its command line, or a second start's): added as a
    // drop on the window is.
    void OpenFiles(const QStringList& paths);
    // The adding loop; folders are entered (top level) when foldersToo. Returns the paths
    // that could not be read.
    QStringList AddPaths(const QStringList& paths, bool foldersToo);
    TTaskNode* LastAddNode = nullptr;
    engine::TFFEncoder XNVCL; // the probe engine: accepts the options of every added source

    // --- Converting ---
    void StartClick();
    void PauseResumeClick();
    // Stop All (asked first when ask); false when the user said No.
    bool StopAllClick(bool ask);
    void StopSelectedClick();
    TScheduler* Scheduler() const { return scheduler_; }
    TfrmProgress* ProgressWindow() const { return frmProgress_.get(); } // open during a previewed batch
    // Tests shorten the wait before the after-conversion action.
    void SetAfterDoneDelay(int ms) { afterDoneDelay_ = ms; }
    // Tests see the after-conversion action instead of having it done.
    void SetAfterDoneRunner(std::function<void(TAfterDoneAction)> run) { afterDoneRunner_ = std::move(run); }

    // --- Editing ---
    // The Edit command: opens the edit window on the first selected task.
    void btnEditClick();
    // Opens the edit window on one task and applies its clip list when it is confirmed.
    void EditVideoFileInList(TTaskNode* node);
    // The edit window, made on first use and kept for the rest of the run.
    TfrmOption& EditWindow();
    // The audio stream the edit window's player plays for node: the one its audio choice names.
    int AudioStreamForEditPreview(const TTaskNode* node) const;

    // The audio box's choice for the selected tasks (n: the chosen item).
    void cboAudioChange(int n);
    // --- Subtitles (the Add Subtitle button's menu) ---
    // Burns a chosen subtitle file into the focused task and opens the edit window on it.
    void PopUpMenuAddSubtitleFileClick();
    // Takes the focused task's subtitle away and gives it back its audio choice.
    void PopUpMenuDeleteSubtitleClick();
    // Toggles hiding the subtitles inside a Matroska source (the renderer's switch).
    void popupMenuDisableIntSubClick();
    // Before the menu opens: the hide item is offered for a Matroska source with subtitles only.
    void btnAddSubtitieFileShowTrackMenu();
    // The file information report of the first selected row.
    void popmenuFileinformationClick();
    // Output folder chosen through the main window's button (path as the dialog returned it).
    bool ApplyOutputFolder(const QString& folder);

    // --- Profiles ---
    // Empty unless start-up failed (the catalogue could not be read); then it names the file.
    const QString& StartupError() const { return startupError_; }
    TProfileCatalogue& Catalogue() { return catalogue_; }
    TProfileTable& sgProfile() { return catalogue_.sgProfile; }
    bool GetProfileItems(const QString& AfileName);
    void cbxProfile1Change();
    void GetProfileItems2();
    // fromUser: the user picked it (programmatic selections leave the tasks alone).
    void cbxProfile2Change(bool fromUser);
    void SelectCategory(int index);
    void SelectProfile(int index, bool fromUser = false);
    QString SelectedProfileStr() const;
    // The settings editor applies its result through the profile list while this is set.
    void SetSettingsApplying(bool on) { settingsApplying_ = on; }
    void UpdateSaveAsProfile(bool Ainedx, int AimageIndex, const QString& Astr, const QString& Acaption,
                             const QString& Atitle);
    void UpdateModifyProfile(int index, const QString& Title, const QString& Caption);
    void UpdateDeleteProfile(int index);
    // The optimisation question for one source (Yes, No, Yes to All).
    TOptimizeAnswer AskOptimize(const QString& caption);
    // Deletes user profile index from the catalogue and the table, then updates the lists.
    bool DeleteUserProfile(int index);
    // The Settings button: the profile settings editor for the focused task, then its result.
    void btnSettingsClick();
    // Gives profile string S and the list indexes i, j to every task of the list.
    void SettingsApplyToAll(const QString& S, int i, int j);
    void UpdateSettingsEnabled();

    // --- Updates (MainFrmUpdate.cpp) ---
    // Help > Check for Updates: starts the check (automatic while Updates()->Tag is 1).
    void menuCheckforupdatesClick();
    // Handles the check's answer a second after its thread has ended.
    void TimerCheckUpdat1Timer();
    TUpdateService* Updates() const { return updates_; }
    QTimer *TimerUpdate = nullptr, *TimerCheckUpdat1 = nullptr;

    // --- Crash recovery (MainFrmRecovery.cpp) ---
    // Asks whether to bring back the list of an earlier run that did not end normally.
    void OfferRecovery();
    // Saves the task list off this thread once the current handler is done (its changes make
    // one save).
    void ScheduleTaskListSave();
    TTaskListStore* TaskListStore() const;

    // Controls named as the rest of the program knows them.
    TTaskTreeView* vsttree = nullptr;
    TPictureComboBox* cbxProfile1 = nullptr;
    TPictureComboBox* cbxProfile2 = nullptr;
    QComboBox* cboAudio = nullptr;
    QComboBox* cboSubtitle = nullptr;
    QCheckBox* chkDeinterlace = nullptr;
    QCheckBox* chkEnableRealtimePreview = nullptr; // in the preview box
    QLineEdit* edOutPath = nullptr;
    QToolButton *btnAdd = nullptr, *btnAddDown = nullptr, *btnEdit = nullptr, *btnRemove = nullptr,
                *btnClear = nullptr, *btnMerge = nullptr, *btnMergeDown = nullptr, *btnOptions = nullptr;
    QPushButton *btnStart = nullptr, *btnStop = nullptr, *btnPauseResume = nullptr;
    QPushButton *btnSettings = nullptr, *btnOutPath = nullptr, *btnOpenFolder = nullptr;
    QToolButton* btnAddSubtitieFile = nullptr;
    TEmptyListPanel* PanelFGimage = nullptr;
    QLabel *lblProfile = nullptr, *lblOutput = nullptr, *lblAudio = nullptr, *lblSubtitle = nullptr;

    // Menus and their items.
    QMenu *menuFile = nullptr, *menuEditTop = nullptr, *menuActions = nullptr, *menuHelp = nullptr;
    QMenu* menuAfterDone = nullptr;
    QAction *menuAddFiles = nullptr, *menuAddfolder1 = nullptr, *menuAddfolder2 = nullptr, *MainMenuExit = nullptr;
    QAction *menuEdit = nullptr, *menuMainRemove = nullptr, *menuMainClear = nullptr,
            *menuMainFileinformation = nullptr, *menuMainOpenOutputFolder = nullptr;
    QAction *menuStart = nullptr, *menuMailnStopAll = nullptr, *menuMainStopSelected = nullptr, *menuPause = nullptr;
    QAction *menuHelpContent = nullptr, *menuHelpSupport = nullptr, *menuCheckforupdates = nullptr,
            *menuHelpPage = nullptr, *menuHelpAbout = nullptr;
    QList<QAction*> menuACD; // No action, open folder, exit, shut down, hibernate, stand by
    QActionGroup* acdGroup = nullptr;
    QMenu* spSkinPopupMenu1 = nullptr;
    QAction *pupmenuAddfiles = nullptr, *pupmenuAddfolder1 = nullptr, *pupmenuAddfolder2 = nullptr,
            *pupmenuEdit = nullptr, *pupmenuRemove = nullptr, *pupmenuClear = nullptr,
            *popmenuFileinformation = nullptr, *pupmenuMerge = nullptr, *popupStart = nullptr,
            *popupStopAll = nullptr, *popupStopSelected = nullptr, *popupPauseResume = nullptr;
    QMenu* popupAutoCropPad = nullptr;
    QAction *popupAutoCropPadNone = nullptr, *popupAutoPad = nullptr, *popupAutoCrop = nullptr;
    QMenu* popupMenuAdd = nullptr;
    QAction *pupmenuAddfiles1 = nullptr, *pupmenuAddfolder3 = nullptr, *pupmenuAddfolder4 = nullptr;
    QMenu* popupMenuAddSubtitle = nullptr; // the Add Subtitle button's menu
    QAction *PopUpMenuAddSubtitleFile = nullptr, *PopUpMenuDeleteSubtitle = nullptr,
            *popupMenuDisableIntSub = nullptr;
    QMenu* popupMenuMerge = nullptr;
    QAction *popupMenuMergeTheSeletedFiles = nullptr, *popupMenuMergeAllFiles = nullptr;
    // Keyboard commands without a menu item: select every task (Ctrl+A), rename the focused
    // task's output name (F2).
    QAction *actSelectAll = nullptr, *actRenameOutput = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void ExportRunningLog(); // the engine log to Converter.Log as the program closes
    void OpenProgressWindow();
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildUi();
    void BuildMenus();
    void BuildKeyboard(); // shortcuts and the Tab order
    QWidget* BuildToolbar();
    QWidget* BuildBottomPanel();
    void ApplyTexts(const std::function<QString(int)>& text);
    void Initialize();
    void ConnectTaskList();
    void ConnectShellCommands();
    void ConnectConversion();
    void OnBatchStarted();
    void OnBatchEnded();
    void BatchFinished();
    void RunAfterDone(TAfterDoneAction action);
    void ShowPaused(bool paused);
    TfrmAddFile& FailureWindow(); // made when first needed, filled with the batch's failures // captions, picture and hint of the Pause/Resume commands
    void ShowBatchFailures();
    void OnTreeFocusChanged();
    void OnTreeClicked();
    void OnTreeContextMenu(const QPoint& pos);
    void FillAudioBox(const struct TTaskNode* node);
    void ConnectSubtitleCommands();
    // The focused task when it is a file task with settings (what the subtitle commands act on).
    struct TTaskNode* FocusedFileTask() const;
    // Whether the focused task's source is Matroska with subtitle streams of its own.
    bool FocusedHasOwnSubtitles() const;
    void ShowMergeTask(struct TTaskNode* merge); // selects and shows a merge task just made
    void EmptyTrackBoxes();
    void ChooseAfterDoneMode(int mode);
    void OnOutPathButton();
    void OnOptions();
    void OnOpenOutputFolder();
    void OnAbout();
    void ShowWriteError();
    void FirstActivation();
    // The main preview's ties to the window: selection, merge scripts, the audio list.
    void ConnectPreview();
    bool WriteMergeScriptForPreview(TTaskNode& merge);
    void ApplyAudioChoiceToPreview();
    void ConnectUpdates();
    void HandOverUpdate(); // starts a downloaded installer as the program closes

    void StartRecovery(); // the earlier run's marker and list, then this run's marker
    void EndRecovery();   // a normal end: nothing is left to restore
    TRecovery* recovery_ = nullptr;

    TStartupEnv env_;
    TAppPaths paths_;
    TMainState state_;
    TPreferencesFile prefs_;
    TTaskTreeModel* model_ = nullptr;
    QStackedWidget* listStack_ = nullptr;
    TMainPreview* preview_ = nullptr;
    TMainPreviewController* previewController_ = nullptr;
    std::unique_ptr<engine::TFFPlayer> FFPlayer; // the main preview's player
    TProfileCatalogue catalogue_;
    engine::TFFDecoder probeDecoder_; // the probe engine's decoder (reports of trim groups)
    QString startupError_;
    bool settingsApplying_ = false;
    TScheduler* scheduler_ = nullptr;
    std::unique_ptr<TfrmAddFile> failureWindow_;
    std::unique_ptr<TLauncherProgress> launcher_;
    std::unique_ptr<TfrmProgress> frmProgress_; // lives for one batch with the realtime preview on
    std::unique_ptr<TfrmOption> frmOption_;     // the edit window, once made
    int afterDoneDelay_ = 1000;
    std::function<void(TAfterDoneAction)> afterDoneRunner_;
    bool firstActivationDone_ = false;
    bool closing_ = false;
    TUpdateService* updates_ = nullptr;
};

} // namespace clivora
