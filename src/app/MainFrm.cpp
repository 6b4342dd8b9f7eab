/*
 * Builds and drives the main window. The constructor loads the language texts, resolves the
 * folders, reads the preferences and the profile catalogue, sweeps leftovers of earlier runs and
 * then wires each group of commands. BuildUi makes the menus before the toolbar and bottom panel,
 * whose drop-down buttons take those menus, and sets the tab order only once every widget it lists
 * exists. Captions all go through ApplyTexts, which takes a function from a text key to its text:
 * the built-in table first, then the loaded translation. The task model and the preview controller
 * hold state_ by reference, so they see every change the window makes to it.
 */
#include "app/MainFrm.h"
#include "editing/EditDefaultsFile.h"
#include "editing/OptionFrm.h"

#include "app/EmptyListPanel.h"
#include "common/SystemInfo.h"
#include "conversion/LauncherProgress.h"
#include "conversion/LogExport.h"
#include "conversion/ProgressWindow.h"
#include "engine/Logger.h"
#include "conversion/TempFiles.h"
#include "i18n/Language.h"
#include "preview/MainPreview.h"
#include "preview/MainPreviewController.h"
#include "scripts/RendererSettings.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"
#include "ui/PictureComboBox.h"
#include "conversion/Scheduler.h"
#include "tasks/ShowAddFile.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTimer>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace clivora {
namespace {

// The built-in English text of a key, found by the key's index in the language table; the key must
// be an index within that table.
QString DefaultText(int key) { return QString::fromUtf8(LanguageTable()[static_cast<size_t>(key)].Default); }

// A toolbar button whose 32-pixel icon is drawn at 28 pixels, with its caption under it; the
// caption stays empty until ApplyTexts sets it.
QToolButton* ToolButton(QWidget* parent, const char* name, TIcon icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(MakeIcon(icon, 32));
    b->setIconSize(QSize(28, 28));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    return b;
}

// The narrow arrow beside a toolbar button: 18 pixels wide, stretched to the bar's height, it
// opens its menu as soon as it is pressed. The menu must already exist, which is why BuildMenus
// runs before BuildToolbar.
QToolButton* DropDownButton(QWidget* parent, const char* name, QMenu* menu) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("\u25BE"));
    b->setAutoRaise(true);
    b->setMenu(menu);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setFixedWidth(18);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    return b;
}

// A named action with no caption; ApplyTexts gives it one, and the caller adds it to menus and
// connects it.
QAction* Action(QObject* parent, const char* name) {
    auto* a = new QAction(parent);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Drops every ampersand, so a menu caption's mnemonic marker does not show as a character on a
// button.
QString NoAmp(QString s) { return s.remove(u'&'); }

} // namespace

TfrmMain::TfrmMain(const TStartupEnv& env, QWidget* parent) : QMainWindow(parent), env_(env) {
    setObjectName(QString::fromLatin1("TfrmMain"));
    setWindowIcon(MakeIcon(TIcon::App, 64));
    // Program folder first, then the language texts (every window reads them).
    LoadLanguage(QDir(env.ProgramFolder).filePath(QStringLiteral("Languages/En.lang")));
    // Writable folders, preferences path.
    paths_ = ResolveAppPaths(env.ProgramFolder, env.UserDataFolder, env.SystemTemp);
    prefs_.SetPath(paths_.PreferencesFile);
    // Counters and batch state start cleared.
    state_ = TMainState{};
    // The model is made on the freshly cleared state_ and before BuildUi, which gives it the kind
    // icons and hands it to the tree view.
    model_ = new TTaskTreeModel(state_, this);
    BuildUi();
    ApplyTexts(DefaultText); // built-in captions, kept when the language file blanks Main.Menu_File
    // Overwrites the built-in captions with the loaded language's, unless the File menu's text is
    // blank there.
    UpdateLanguage();
    // Preferences, folders, the after-conversion mode.
    Initialize();
    // The profile catalogue; without it the program cannot run (main() reports and ends).
    GetProfileItems(clivora::CataloguePath(paths_));
    // Posted through a zero-delay timer so the message box appears once the event loop runs, over
    // a window that is on screen, rather than inside the constructor.
    if (!paths_.Unwritable.isEmpty())
        QTimer::singleShot(0, this, [this] {
            MsgBox(this, QMessageBox::Warning, QString::fromLatin1(kAppTitle),
                   QStringLiteral("Cannot write to the folder %1: preferences and your own profiles are not saved.")
                       .arg(paths_.Unwritable));
        });
    // Scripts and subtitle copies left by an earlier run, the part files of outputs a crash
    // left unfinished, and the folders of clivora-cli runs that were killed.
    DeleteTempFiles(paths_.TempFolder);
    // The three sweeps run after Initialize has created the temporary folder and before any batch
    // can put new files in it.
    DeleteLeftoverParts(paths_.TempFolder);
    DeleteLeftoverRunFolders(paths_.TempFolder);
    QApplication::setApplicationDisplayName(QString::fromLatin1(kAppTitle));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    // The update check, armed when an update address is set (AutoCheckNewVer is always on).
    ConnectUpdates();
    ConnectTaskList();
    ConnectShellCommands();
    ConnectConversion();
    ConnectSubtitleCommands();
    ConnectPreview();
    RefreshListState();
    // The whole window accepts drops, not only the empty panel.
    setAcceptDrops(true);
    // Starting size; BuildUi sets the minimum at 935 by 543.
    resize(1240, 760);
    // Last, after the folders, list and every connection are in place; the destructor ends it.
    StartRecovery();
}

TfrmMain::~TfrmMain() {
    // The player's threads end before the preview that receives its events goes.
    if (previewController_)
        previewController_->SetPlayer(nullptr);
    // The player goes only after the controller no longer points at it.
    FFPlayer.reset();
    // Runs after the player is gone.
    EndRecovery(); // a window that goes without a close still ends its session in order
}

void TfrmMain::Initialize() {
    state_.CPUThreadsCount = GetCPUCount();
    // Failing to create the file is only logged; start-up goes on and still tries to load it.
    if (!EnsurePreferencesFile(paths_.PreferencesFile))
        qWarning("Cannot create %s", qPrintable(paths_.PreferencesFile));
    // Starting values set before loading: threads on, after-conversion mode 1, image formats 0,
    // which LoadPreferences may replace.
    state_.EnableThreadMode = true;
    state_.AfterConversionDoneMode = 1;
    state_.ImageFormats = 0;
    const TDefaultFolders defaults = GetDefaultFolders(env_.DocumentsFolder);
    // A non-empty note is logged at once and, like the unwritable-folder warning, shown only once
    // the event loop runs.
    const QString prefsNote = LoadPreferences(paths_.PreferencesFile, state_, defaults, env_.HomeFolder);
    if (!prefsNote.isEmpty()) {
        qWarning("%s", qPrintable(prefsNote));
        // The note is captured by value: the local is gone by the time the timer fires.
        QTimer::singleShot(0, this, [this, prefsNote] {
            MsgBox(this, QMessageBox::Warning, QString::fromLatin1(kAppTitle), prefsNote);
        });
    }
    // Reads the same preferences file a second time, for the values each new task begins with.
    GetDefualtValue(paths_.PreferencesFile); // the edit values every new task starts with
    // The subtitle renderer's settings sit beside the preferences; its hide switch is read once.
    SetRendererSettingsFile(paths_.DataFolder + QStringLiteral("SubtitleRenderer.ini"));
    state_.DisableMKVInterSub = isDisableMKVInterSub();
    // The default output and snapshot folders are created even when the loaded preferences name
    // other folders.
    QDir().mkpath(defaults.Output);
    QDir().mkpath(defaults.Snapshot);
    // Checks the menu item of the loaded mode; this needs menuACD and edOutPath, so Initialize
    // must run after BuildUi.
    ChooseAfterDoneMode(state_.AfterConversionDoneMode);
    edOutPath->setText(state_.OutPath);
    // The engine's running log: a fresh file each run, quiet until the first batch.
    QDir().mkpath(paths_.TempFolder);
    const QString runningLog = paths_.TempFolder + QStringLiteral("~xn.tmp");
    engine::TFFLogger& logger = engine::TFFLogger::Instance();
    // The logger is made quiet and loses its file first, so a log that cannot be started leaves it
    // with no file at all rather than an earlier one.
    logger.SetActive(false);
    logger.SetFileName({});
    // The logger gets the path in the file system's 8-bit encoding, and only when StartRunningLog
    // succeeds.
    if (StartRunningLog(runningLog, OSVersionText(), WinBit()))
        logger.SetFileName(QFile::encodeName(runningLog).toStdString());
    else
        qWarning("Cannot write the log %s", qPrintable(runningLog));
}

// ---------------------------------------------------------------------------------------------
// Layout

void TfrmMain::BuildUi() {
    // Menus first: BuildToolbar and BuildBottomPanel attach popupMenuAdd, popupMenuMerge and
    // popupMenuAddSubtitle to their buttons.
    BuildMenus();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(10, 6, 10, 10);
    v->setSpacing(8);
    v->addWidget(BuildToolbar());

    auto* split = new QSplitter(Qt::Horizontal, central);
    split->setObjectName(QStringLiteral("splitMain"));
    // The stack shows one page at a time: the empty panel at index 0 and the tree at index 1, by
    // the order they are added below.
    listStack_ = new QStackedWidget(split);
    listStack_->setObjectName(QStringLiteral("listStack"));
    PanelFGimage = new TEmptyListPanel(listStack_);
    vsttree = new TTaskTreeView(listStack_);
    std::vector<QIcon> icons;
    // One icon per node kind, from 0 to nkTrim inclusive, so a node's kind is its index in the
    // model's icon list.
    for (int k = 0; k <= nkTrim; ++k)
        icons.push_back(NodeKindIcon(k));
    model_->SetKindIcons(std::move(icons));
    vsttree->SetTaskModel(model_);
    vsttree->setContextMenuPolicy(Qt::CustomContextMenu);
    listStack_->addWidget(PanelFGimage);
    listStack_->addWidget(vsttree);
    split->addWidget(listStack_);
    preview_ = new TMainPreview(split);
    // The checkbox belongs to the preview; the window keeps its own pointer to it under the same
    // name.
    chkEnableRealtimePreview = preview_->chkEnableRealtimePreview;
    // The controller holds the preview and state_ by reference and is parented to the window; the
    // destructor detaches its player first.
    previewController_ = new TMainPreviewController(*preview_, state_, this);
    split->addWidget(preview_);
    // Stretch 5 to 2 shares any later resize; the starting sizes give the list 930 pixels and the
    // preview 300.
    split->setStretchFactor(0, 5);
    split->setStretchFactor(1, 2);
    split->setSizes({930, 300});
    // Stretch 1 gives the splitter all the height that the toolbar and the bottom panel leave.
    v->addWidget(split, 1);
    v->addWidget(BuildBottomPanel());
    setCentralWidget(central);
    setMinimumSize(935, 543);
    // Last, because its tab order names widgets from the toolbar, the list, the preview and the
    // bottom panel.
    BuildKeyboard();

    // Only widgets that exist at this point get the longer hint time.
    for (QWidget* w : findChildren<QWidget*>())
        w->setToolTipDuration(10000); // hints stay 10 seconds
}

void TfrmMain::BuildMenus() {
    // Menu titles start empty; ApplyTexts fills them and pads them with spaces.
    menuFile = menuBar()->addMenu(QString());
    menuFile->setObjectName(QStringLiteral("menuFile"));
    menuAddFiles = Action(this, "menuAddFiles");
    menuAddfolder1 = Action(this, "menuAddfolder1");
    menuAddfolder2 = Action(this, "menuAddfolder2");
    MainMenuExit = Action(this, "MainMenuExit");
    // The platform's standard quit key.
    MainMenuExit->setShortcut(QKeySequence::Quit);
    menuAddFiles->setIcon(MakeIcon(TIcon::Add, 16));
    menuFile->addActions({menuAddFiles, menuAddfolder2, menuAddfolder1});
    menuFile->addSeparator();
    menuFile->addAction(MainMenuExit);

    menuEditTop = menuBar()->addMenu(QString());
    menuEditTop->setObjectName(QStringLiteral("menuEditTop"));
    menuEdit = Action(this, "menuEdit");
    menuMainRemove = Action(this, "menuMainRemove");
    // The Delete key removes the selected tasks.
    menuMainRemove->setShortcut(QKeySequence::Delete);
    menuMainClear = Action(this, "menuMainClear");
    menuMainFileinformation = Action(this, "menuMainFileinformation");
    menuMainOpenOutputFolder = Action(this, "menuMainOpenOutputFolder");
    menuEdit->setIcon(MakeIcon(TIcon::Edit, 16));
    menuMainRemove->setIcon(MakeIcon(TIcon::Remove, 16));
    menuMainClear->setIcon(MakeIcon(TIcon::Clear, 16));
    menuMainFileinformation->setIcon(MakeIcon(TIcon::Info, 16));
    menuMainOpenOutputFolder->setIcon(MakeIcon(TIcon::Folder, 16));
    menuEditTop->addActions({menuEdit, menuMainRemove, menuMainClear});
    menuEditTop->addSeparator();
    menuEditTop->addActions({menuMainFileinformation, menuMainOpenOutputFolder});

    menuActions = menuBar()->addMenu(QString());
    menuActions->setObjectName(QStringLiteral("menuActions"));
    menuStart = Action(this, "menuStart");
    menuMailnStopAll = Action(this, "menuMailnStopAll");
    menuMainStopSelected = Action(this, "menuMainStopSelected");
    menuPause = Action(this, "menuPause");
    menuStart->setIcon(MakeIcon(TIcon::Start, 16));
    menuMailnStopAll->setIcon(MakeIcon(TIcon::Stop, 16));
    menuPause->setIcon(MakeIcon(TIcon::Pause, 16));
    menuActions->addActions({menuStart, menuMailnStopAll, menuMainStopSelected, menuPause});
    menuActions->addSeparator();
    menuAfterDone = menuActions->addMenu(QString());
    menuAfterDone->setObjectName(QStringLiteral("menuAfterDone"));
    // Exclusive: checking one mode unchecks the others.
    acdGroup = new QActionGroup(this);
    const char* acdNames[] = {"menuACDNoAction", "menuACDOpenOutputFolder", "menuACDExit",
                              "menuACDShutDown", "menuACDHibernate", "menuACDStandBy"};
    // Index i is at once the item's place in menuACD and the mode number stored in
    // AfterConversionDoneMode, so these names, the menu and the text keys in ApplyTexts must all
    // keep the same order.
    for (int i = 0; i < 6; ++i) {
        QAction* a = Action(this, acdNames[i]);
        a->setCheckable(true);
        acdGroup->addAction(a);
        menuAfterDone->addAction(a);
        menuACD << a;
        // The menu changes the mode for this run; the preferences dialog stores it.
        connect(a, &QAction::triggered, this, [this, i] {
            ChooseAfterDoneMode(i);
            // Modes 0 to 5 fit the byte the state keeps.
            state_.AfterConversionDoneMode = static_cast<uint8_t>(i);
        });
    }

    menuHelp = menuBar()->addMenu(QString());
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    menuHelpContent = Action(this, "menuHelpContent");
    menuHelpSupport = Action(this, "menuHelpSupport");
    menuCheckforupdates = Action(this, "menuCheckforupdates");
    menuHelpPage = Action(this, "menuHelpPage");
    menuHelpAbout = Action(this, "menuHelpAbout");
    menuHelp->addActions({menuHelpContent, menuHelpSupport, menuCheckforupdates, menuHelpPage});
    menuHelp->addSeparator();
    menuHelp->addAction(menuHelpAbout);
    // Help pages are not part of this build yet.
    for (QAction* a : {menuHelpContent, menuHelpSupport, menuHelpPage})
        a->setEnabled(false);

    // The task list's pop-up menu.
    spSkinPopupMenu1 = new QMenu(this);
    // The list's pop-up menu has actions of its own for each command rather than sharing the main
    // menu's; ApplyTexts gives each the same caption.
    spSkinPopupMenu1->setObjectName(QStringLiteral("spSkinPopupMenu1"));
    pupmenuAddfiles = Action(this, "pupmenuAddfiles");
    pupmenuAddfolder1 = Action(this, "pupmenuAddfolder1");
    pupmenuAddfolder2 = Action(this, "pupmenuAddfolder2");
    pupmenuEdit = Action(this, "pupmenuEdit");
    pupmenuRemove = Action(this, "pupmenuRemove");
    pupmenuClear = Action(this, "pupmenuClear");
    popmenuFileinformation = Action(this, "popmenuFileinformation");
    pupmenuMerge = Action(this, "pupmenuMerge");
    popupStart = Action(this, "popupStart");
    popupStopAll = Action(this, "popupStopAll");
    popupStopSelected = Action(this, "popupStopSelected");
    popupPauseResume = Action(this, "popupPauseResume");
    spSkinPopupMenu1->addActions({pupmenuAddfiles, pupmenuAddfolder2, pupmenuAddfolder1});
    spSkinPopupMenu1->addSeparator();
    spSkinPopupMenu1->addActions({pupmenuEdit, pupmenuRemove, pupmenuClear, popmenuFileinformation, pupmenuMerge});
    popupAutoCropPad = spSkinPopupMenu1->addMenu(QString());
    popupAutoCropPad->setObjectName(QStringLiteral("popupAutoCropPad"));
    // Exclusive group of three; the index stored for a task is the item's position: 0 none, 1 pad,
    // 2 crop.
    auto* cropGroup = new QActionGroup(this);
    popupAutoCropPadNone = Action(this, "popupAutoCropPadNone");
    popupAutoPad = Action(this, "popupAutoPad");
    popupAutoCrop = Action(this, "popupAutoCrop");
    const QList<QAction*> cropItems{popupAutoCropPadNone, popupAutoPad, popupAutoCrop};
    for (int i = 0; i < cropItems.size(); ++i) {
        QAction* a = cropItems[i];
        a->setCheckable(true);
        cropGroup->addAction(a);
        popupAutoCropPad->addAction(a);
        // The focused task only, as the menu showed its choice.
        connect(a, &QAction::triggered, this, [this, i] {
            // Nothing changes when no row is current or the current node has no output settings.
            if (TTaskNode* n = model_->NodeFromIndex(vsttree->currentIndex()); n && n->Rec.OutFileSet)
                n->Rec.OutFileSet->AutoPadBlackBarOrCropLeftRight = static_cast<uint8_t>(i);
        });
    }
    spSkinPopupMenu1->addSeparator();
    spSkinPopupMenu1->addActions({popupStart, popupStopAll, popupStopSelected, popupPauseResume});

    // Same three add commands as the File menu, in the same order, hung on btnAddDown by
    // BuildToolbar.
    popupMenuAdd = new QMenu(this);
    popupMenuAdd->setObjectName(QStringLiteral("popupMenuAdd"));
    pupmenuAddfiles1 = Action(this, "pupmenuAddfiles1");
    pupmenuAddfolder3 = Action(this, "pupmenuAddfolder3");
    pupmenuAddfolder4 = Action(this, "pupmenuAddfolder4");
    popupMenuAdd->addActions({pupmenuAddfiles1, pupmenuAddfolder4, pupmenuAddfolder3});

    // Hung on btnAddSubtitieFile by BuildBottomPanel.
    popupMenuAddSubtitle = new QMenu(this);
    popupMenuAddSubtitle->setObjectName(QStringLiteral("popupMenuAddSubtitle"));
    PopUpMenuAddSubtitleFile = Action(this, "PopUpMenuAddSubtitleFile");
    PopUpMenuDeleteSubtitle = Action(this, "PopUpMenuDeleteSubtitle");
    popupMenuDisableIntSub = Action(this, "popupMenuDisableIntSub");
    // Checkable, so it can show whether the internal subtitles are turned off.
    popupMenuDisableIntSub->setCheckable(true);
    PopUpMenuAddSubtitleFile->setIcon(MakeIcon(TIcon::Subtitle, 16));
    PopUpMenuDeleteSubtitle->setIcon(MakeIcon(TIcon::Remove, 16));
    popupMenuAddSubtitle->addActions({PopUpMenuAddSubtitleFile, PopUpMenuDeleteSubtitle});
    popupMenuAddSubtitle->addSeparator();
    popupMenuAddSubtitle->addAction(popupMenuDisableIntSub);

    // Hung on btnMergeDown and on the list menu's merge item.
    popupMenuMerge = new QMenu(this);
    popupMenuMerge->setObjectName(QStringLiteral("popupMenuMerge"));
    popupMenuMergeTheSeletedFiles = Action(this, "popupMenuMergeTheSeletedFiles");
    popupMenuMergeAllFiles = Action(this, "popupMenuMergeAllFiles");
    popupMenuMerge->addActions({popupMenuMergeTheSeletedFiles, popupMenuMergeAllFiles});
    pupmenuMerge->setMenu(popupMenuMerge); // the task list's menu offers both merge commands too
}

void TfrmMain::BuildKeyboard() {
    // The platform's standard open key adds files.
    menuAddFiles->setShortcut(QKeySequence::Open);
    // Ctrl with either the main Return key or the keypad's Enter starts the batch.
    menuStart->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // Text fields keep Ctrl+A for their own text; everywhere else it selects every task.
    actSelectAll = Action(this, "actSelectAll");
    actSelectAll->setShortcut(QKeySequence::SelectAll);
    // Only while the tree is shown, so the shortcut does nothing over the empty panel.
    connect(actSelectAll, &QAction::triggered, this, [this] {
        if (vsttree->isVisible())
            vsttree->selectAll();
    });
    actRenameOutput = Action(this, "actRenameOutput");
    actRenameOutput->setShortcut(Qt::Key_F2);
    connect(actRenameOutput, &QAction::triggered, this, [this] {
        // True when an editor for the current row's output name was opened.
        if (vsttree->EditOutputName())
            return;
        // Not a row whose name can change; the list keeps the focus so the user sees which.
        if (vsttree->isVisible())
            vsttree->setFocus();
    });
    // Added to the window itself so their shortcuts work anywhere in it, though they sit in no
    // menu.
    addActions({actSelectAll, actRenameOutput});

    // Tab follows the window from top to bottom, each row left to right.
    QList<QWidget*> order{btnAdd, btnAddDown, btnEdit, btnRemove, btnClear, btnMerge, btnMergeDown};
    // The tree's check-all box comes just before the tree, and the empty panel just after it; Tab
    // passes over whichever of the two is hidden.
    order << btnOptions << btnPauseResume << btnStop << btnStart << vsttree->CheckAllBox() << vsttree
          << PanelFGimage;
    order << preview_->spSkinSlider1 << preview_->btnPlay << preview_->btnStopPlay << preview_->btnSnapShot
          << preview_->btnSnapshotFolder << preview_->chkEnableRealtimePreview;
    order << cbxProfile1 << cbxProfile2 << btnSettings << cboAudio << edOutPath << btnOutPath << btnOpenFolder
          << cboSubtitle << btnAddSubtitieFile << chkDeinterlace;
    // Chains each widget to the next one, e.g. btnAdd to btnAddDown, then btnAddDown to btnEdit;
    // every widget listed must already exist.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

QWidget* TfrmMain::BuildToolbar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("PanelToolbar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(6, 4, 6, 4);
    h->setSpacing(2);
    btnAdd = ToolButton(bar, "btnAdd", TIcon::Add);
    // popupMenuAdd already exists, as BuildMenus made it.
    btnAddDown = DropDownButton(bar, "btnAddDown", popupMenuAdd);
    btnEdit = ToolButton(bar, "btnEdit", TIcon::Edit);
    btnRemove = ToolButton(bar, "btnRemove", TIcon::Remove);
    btnClear = ToolButton(bar, "btnClear", TIcon::Clear);
    btnMerge = ToolButton(bar, "btnMerge", TIcon::Merge);
    btnMergeDown = DropDownButton(bar, "btnMergeDown", popupMenuMerge);
    btnOptions = ToolButton(bar, "btnOptions", TIcon::Options);
    h->addWidget(btnAdd);
    h->addWidget(btnAddDown);
    h->addSpacing(6);
    h->addWidget(btnEdit);
    h->addWidget(btnRemove);
    h->addWidget(btnClear);
    h->addSpacing(6);
    h->addWidget(btnMerge);
    h->addWidget(btnMergeDown);
    h->addSpacing(6);
    h->addWidget(btnOptions);
    // The stretch pushes the pause, stop and start buttons to the right end of the bar.
    h->addStretch(1);

    btnStart = new QPushButton(bar);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setIcon(MakeIcon(TIcon::Start, 24));
    btnStart->setIconSize(QSize(22, 22));
    btnPauseResume = new QPushButton(bar);
    btnPauseResume->setObjectName(QStringLiteral("btnPauseResume"));
    btnPauseResume->setIcon(MakeIcon(TIcon::Pause, 24));
    btnStop = new QPushButton(bar);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setIcon(MakeIcon(TIcon::Stop, 24));
    // Start is added last, at the far right, with Pause and Stop before it.
    h->addWidget(btnPauseResume);
    h->addWidget(btnStop);
    h->addSpacing(4);
    h->addWidget(btnStart);
    return bar;
}

QWidget* TfrmMain::BuildBottomPanel() {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("PanelBottom"));
    auto* g = new QGridLayout(panel);
    g->setContentsMargins(12, 10, 12, 10);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(8);

    lblProfile = new QLabel(panel);
    lblProfile->setObjectName(QStringLiteral("lblProfile"));
    cbxProfile1 = new TPictureComboBox(panel);
    cbxProfile1->setObjectName(QStringLiteral("cbxProfile1"));
    cbxProfile2 = new TPictureComboBox(panel);
    cbxProfile2->setObjectName(QStringLiteral("cbxProfile2"));
    cbxProfile1->setMinimumWidth(200);
    cbxProfile2->setMinimumWidth(280);
    // activated comes from the user only; the program's own selections call the handlers.
    connect(cbxProfile1, &QComboBox::activated, this, [this](int i) {
        // A new category refills nothing by itself here: SelectCategory runs first, then
        // cbxProfile2Change with the flag the user's own profile choice also passes.
        SelectCategory(i);
        cbxProfile2Change(true);
    });
    connect(cbxProfile2, &QComboBox::activated, this, [this](int i) { SelectProfile(i, true); });
    btnSettings = new QPushButton(panel);
    btnSettings->setObjectName(QStringLiteral("btnSettings"));
    btnSettings->setEnabled(false); // enabled once the catalogue is loaded
    connect(btnSettings, &QPushButton::clicked, this, &TfrmMain::btnSettingsClick);

    lblOutput = new QLabel(panel);
    lblOutput->setObjectName(QStringLiteral("lblOutput"));
    edOutPath = new QLineEdit(panel);
    edOutPath->setObjectName(QStringLiteral("edOutPath"));
    // The user cannot type a path here.
    edOutPath->setReadOnly(true);
    btnOutPath = new QPushButton(QStringLiteral("..."), panel);
    btnOutPath->setObjectName(QStringLiteral("btnOutPath"));
    btnOutPath->setFixedWidth(36);
    btnOpenFolder = new QPushButton(panel);
    btnOpenFolder->setObjectName(QStringLiteral("btnOpenFolder"));
    btnOpenFolder->setIcon(MakeIcon(TIcon::Folder, 16));

    lblAudio = new QLabel(panel);
    lblAudio->setObjectName(QStringLiteral("lblAudio"));
    cboAudio = new QComboBox(panel);
    cboAudio->setObjectName(QStringLiteral("cboAudio"));
    cboAudio->setMinimumWidth(180);
    lblSubtitle = new QLabel(panel);
    lblSubtitle->setObjectName(QStringLiteral("lblSubtitle"));
    cboSubtitle = new QComboBox(panel);
    cboSubtitle->setObjectName(QStringLiteral("cboSubtitle"));
    cboSubtitle->setMinimumWidth(160);
    btnAddSubtitieFile = new QToolButton(panel);
    btnAddSubtitieFile->setObjectName(QStringLiteral("btnAddSubtitieFile"));
    btnAddSubtitieFile->setIcon(MakeIcon(TIcon::Subtitle, 16));
    btnAddSubtitieFile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnAddSubtitieFile->setMenu(popupMenuAddSubtitle);
    btnAddSubtitieFile->setPopupMode(QToolButton::InstantPopup);
    // Hidden at start, as chkDeinterlace is below.
    btnAddSubtitieFile->setVisible(false);
    chkDeinterlace = new QCheckBox(panel);
    chkDeinterlace->setObjectName(QStringLiteral("chkDeinterlace"));
    chkDeinterlace->setVisible(false); // only disc titles offer it

    // Row 0: the profile lists with their settings button, then the audio choice; row 1: the
    // output path with its two buttons, then the subtitle controls.
    g->addWidget(lblProfile, 0, 0);
    auto* profiles = new QHBoxLayout;
    profiles->addWidget(cbxProfile1, 2);
    profiles->addWidget(cbxProfile2, 3);
    profiles->addWidget(btnSettings);
    g->addLayout(profiles, 0, 1);
    g->addWidget(lblAudio, 0, 2);
    g->addWidget(cboAudio, 0, 3);

    g->addWidget(lblOutput, 1, 0);
    auto* out = new QHBoxLayout;
    out->addWidget(edOutPath, 1);
    out->addWidget(btnOutPath);
    out->addWidget(btnOpenFolder);
    g->addLayout(out, 1, 1);
    g->addWidget(lblSubtitle, 1, 2);
    auto* sub = new QHBoxLayout;
    sub->addWidget(cboSubtitle, 1);
    // The subtitle list and its button share the spare width equally; the checkbox keeps its own
    // size.
    sub->addWidget(btnAddSubtitieFile, 1);
    sub->addWidget(chkDeinterlace);
    g->addLayout(sub, 1, 3);
    // Columns 1 and 3 take the spare width, 3 to 1; the label columns keep their natural size.
    g->setColumnStretch(1, 3);
    g->setColumnStretch(3, 1);
    return panel;
}

// ---------------------------------------------------------------------------------------------
// Texts

void TfrmMain::UpdateLanguage() {
    if (Tr(LK::Main_Menu_File).isEmpty())
        return; // a translation that blanks the File menu keeps the built-in captions
    // Tr takes a key, while ApplyTexts passes integers so the built-in table, indexed by int, fits
    // the same function.
    ApplyTexts([](int k) { return Tr(static_cast<LK>(k)); });
}

void TfrmMain::ApplyTexts(const std::function<QString(int)>& text) {
    // Turns a key back into the int the text function takes.
    auto T = [&](LK k) { return text(static_cast<int>(k)); };
    // Two spaces on each side of the File title and three on each side of the others.
    menuFile->setTitle(QStringLiteral("  ") + T(LK::Main_Menu_File) + QStringLiteral("  "));
    menuEditTop->setTitle(QStringLiteral("   ") + T(LK::Main_Menu_Edit) + QStringLiteral("   "));
    menuActions->setTitle(QStringLiteral("   ") + T(LK::Main_Menu_Actions) + QStringLiteral("   "));
    menuHelp->setTitle(QStringLiteral("   ") + T(LK::Main_Menu_Help) + QStringLiteral("   "));
    // One caption for the same command in the File menu, the list's menu and the add drop-down.
    for (QAction* a : {menuAddFiles, pupmenuAddfiles, pupmenuAddfiles1})
        a->setText(T(LK::Main_Menu_File_AddFiles));
    for (QAction* a : {menuAddfolder1, pupmenuAddfolder1, pupmenuAddfolder3})
        a->setText(T(LK::Main_Menu_File_AddFolder1));
    for (QAction* a : {menuAddfolder2, pupmenuAddfolder2, pupmenuAddfolder4})
        a->setText(T(LK::Main_Menu_File_AddFolder2));
    MainMenuExit->setText(T(LK::Main_Menu_File_Exit));
    menuEdit->setText(T(LK::Main_Menu_Edit_Edit));
    pupmenuEdit->setText(T(LK::Main_Menu_Edit_Edit));
    menuMainRemove->setText(T(LK::Main_Menu_Edit_Remove));
    pupmenuRemove->setText(T(LK::Main_Menu_Edit_Remove));
    menuMainClear->setText(T(LK::Main_Menu_Edit_Clear));
    pupmenuClear->setText(T(LK::Main_Menu_Edit_Clear));
    menuMainFileinformation->setText(T(LK::FileInfo_Caption));
    popmenuFileinformation->setText(T(LK::FileInfo_Caption));
    menuMainOpenOutputFolder->setText(T(LK::Main_Open_output_folder));
    menuStart->setText(T(LK::Main_Menu_Actions_Start));
    popupStart->setText(T(LK::Main_Menu_Actions_Start));
    menuMailnStopAll->setText(T(LK::Main_Menu_Actions_StopAll));
    popupStopAll->setText(T(LK::Main_Menu_Actions_StopAll));
    menuMainStopSelected->setText(T(LK::Main_Menu_Actions_StopSel));
    popupStopSelected->setText(T(LK::Main_Menu_Actions_StopSel));
    menuPause->setText(T(LK::Main_Menu_Actions_Pause));
    popupPauseResume->setText(T(LK::Main_Menu_Actions_Pause));
    menuAfterDone->setTitle(T(LK::Options_AfterConDone));
    // In the order of menuACD's modes; the loop stops at menuACD's size, six after BuildMenus.
    const LK acd[] = {LK::Options_NoAction, LK::Options_OpenFolder, LK::Options_Exit,
                      LK::Options_Shutdown, LK::Options_Hibernate, LK::Options_Standby};
    for (int i = 0; i < menuACD.size(); ++i)
        menuACD[i]->setText(T(acd[i]));
    menuHelpContent->setText(T(LK::Main_Menu_Help_Content));
    menuHelpSupport->setText(T(LK::Main_Menu_Help_Support));
    menuCheckforupdates->setText(T(LK::Main_Menu_Help_Updates));
    menuHelpPage->setText(T(LK::Main_Menu_Help_Page));
    menuHelpAbout->setText(T(LK::Main_Menu_Help_About));
    pupmenuMerge->setText(T(LK::Main_Merge));
    popupMenuMergeTheSeletedFiles->setText(T(LK::Main_MergeSel));
    popupMenuMergeAllFiles->setText(T(LK::Main_MergeAll));
    popupAutoCropPad->setTitle(T(LK::Main_CropAndPad));
    popupAutoCropPadNone->setText(T(LK::OutputSettings_AspChanged1));
    popupAutoPad->setText(T(LK::OutputSettings_AspChanged2));
    popupAutoCrop->setText(T(LK::OutputSettings_AspChanged3));

    // A button shows its menu caption without ampersand or dots: a caption "&Add Files..." becomes
    // "Add Files".
    btnAdd->setText(NoAmp(T(LK::Main_Menu_File_AddFiles)).remove(QStringLiteral("...")));
    btnAdd->setToolTip(T(LK::Hint_AddFilesHint));
    btnEdit->setText(NoAmp(T(LK::Main_Menu_Edit_Edit)).remove(QStringLiteral("...")));
    btnEdit->setToolTip(T(LK::Hint_EditHint));
    btnRemove->setText(NoAmp(T(LK::Main_Menu_Edit_Remove)));
    btnRemove->setToolTip(T(LK::Hint_RemoveHint));
    btnClear->setText(NoAmp(T(LK::Main_Menu_Edit_Clear)));
    btnMerge->setText(T(LK::Main_Merge));
    btnMerge->setToolTip(T(LK::Hint_MergeHint));
    btnOptions->setText(T(LK::Options_Title));
    btnOptions->setToolTip(T(LK::Hint_OptionsHint));
    btnStart->setText(NoAmp(T(LK::Main_Menu_Actions_Start)));
    btnStart->setToolTip(T(LK::Hint_StartHint));
    btnStop->setText(T(LK::Main_Main_btnStop));
    btnStop->setToolTip(T(LK::Hint_StopHint));
    btnPauseResume->setText(NoAmp(T(LK::Main_Menu_Actions_Pause)));
    btnPauseResume->setToolTip(T(LK::Hint_PauseHint));

    lblProfile->setText(T(LK::Main_Profile));
    // Fixed English hint of the profile lists.
    const QString profileHint = QStringLiteral("Select or change the output video or audio file format.");
    cbxProfile1->setToolTip(profileHint);
    cbxProfile2->setToolTip(profileHint);
    btnSettings->setText(T(LK::Main_Settings));
    lblOutput->setText(T(LK::Main_Output));
    edOutPath->setToolTip(T(LK::Hint_OutputHint));
    btnOutPath->setToolTip(T(LK::Hint_OutputHint));
    btnOpenFolder->setText(T(LK::Main_Open));
    btnOpenFolder->setToolTip(T(LK::Hint_OpenHint));
    lblAudio->setText(T(LK::Main_Audio));
    lblSubtitle->setText(T(LK::Main_Subtitle));
    btnAddSubtitieFile->setText(T(LK::Main_AddSubtitle));
    PopUpMenuAddSubtitleFile->setText(T(LK::Main_SeletePluginSubtitle));
    PopUpMenuDeleteSubtitle->setText(T(LK::Main_DeletePluginSubtitle));
    popupMenuDisableIntSub->setText(T(LK::Main_DisableIntSub));
    chkDeinterlace->setText(T(LK::Main_Deinterlace));
    // The preview gets the same lookup, so it shows whichever table is being applied.
    preview_->ApplyTexts(T);
    // The empty panel's title is the add-files caption, stripped as the button's is.
    PanelFGimage->SetTexts(NoAmp(T(LK::Main_Menu_File_AddFiles)).remove(QStringLiteral("...")),
                           T(LK::Hint_AddFilesHint));
    // Column headers come from the model, which reads the same table.
    model_->headerDataChanged(Qt::Horizontal, 0, TTaskTreeModel::ColumnCount - 1);
}

// Called from Initialize with the loaded mode and from each after-done item with its own index.
void TfrmMain::ChooseAfterDoneMode(int mode) {
    for (int i = 0; i < menuACD.size(); ++i)
        menuACD[i]->setChecked(i == mode);
}

} // namespace clivora
