// Task-list handlers of the main window: selection, checking, removal, merging and command
// availability.
#include "app/EmptyListPanel.h"
#include "app/MainFrm.h"
#include "i18n/Language.h"
#include "preview/MainPreviewController.h"
#include "engine/Player.h"
#include "tasks/MergeTask.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"
#include "ui/PictureComboBox.h"
#include "tasks/FileInfo.h"
#include "tasks/MediaProbe.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace clivora {

// RefreshListState is tied to check changes, inserts, removals and resets, so command availability
// follows every change to the model. Both selectionChanged and currentChanged reach
// OnTreeFocusChanged, so a click that moves both runs it twice.
void TfrmMain::ConnectTaskList() {
    connect(vsttree, &TTaskTreeView::CheckAllClicked, this, &TfrmMain::CheckAllFromUser);
    connect(model_, &TTaskTreeModel::CheckStateChanged, this, &TfrmMain::RefreshListState);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TfrmMain::RefreshListState);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &TfrmMain::RefreshListState);
    connect(model_, &QAbstractItemModel::modelReset, this, &TfrmMain::RefreshListState);
    connect(vsttree->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmMain::OnTreeFocusChanged);
    connect(vsttree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmMain::OnTreeFocusChanged);
    connect(vsttree, &QAbstractItemView::clicked, this, &TfrmMain::OnTreeClicked);
    connect(vsttree, &QWidget::customContextMenuRequested, this, &TfrmMain::OnTreeContextMenu);
    // An invalid character gets the general input error. Any other reason shows the rejected text
    // joined directly to the focused node's FileExt, followed by the list message.
    connect(model_, &TTaskTreeModel::RenameRejected, this, [this](const QString& text, TRenameResult why) {
        const QString caption = Tr(LK::Dialog_CaptionError);
        if (why == TRenameResult::InvalidChar) {
            MsgBox(this, QMessageBox::Critical, caption, Tr(LK::Dialog_ErrorInput));
            return;
        }
        const TTaskNode* n = model_->NodeFromIndex(vsttree->currentIndex());
        const QString ext = n ? n->Rec.FileExt : QString();
        MsgBox(this, QMessageBox::Critical, caption, text + ext + QStringLiteral(" : ") + Tr(LK::Dialog_FilInList));
    });

    // Each command is reached from the main menu, the popup menu and the toolbar through one slot,
    // so all three behave the same.
    for (QAction* a : {menuMainRemove, pupmenuRemove})
        connect(a, &QAction::triggered, this, &TfrmMain::RemoveSelected);
    connect(btnRemove, &QToolButton::clicked, this, &TfrmMain::RemoveSelected);
    for (QAction* a : {menuMainClear, pupmenuClear})
        connect(a, &QAction::triggered, this, &TfrmMain::ClearAll);
    connect(btnClear, &QToolButton::clicked, this, &TfrmMain::ClearAll);
    connect(popupMenuMergeAllFiles, &QAction::triggered, this, &TfrmMain::popupMenuMergeAllFilesClick);
    connect(popupMenuMergeTheSeletedFiles, &QAction::triggered, this,
            &TfrmMain::popupMenuMergeTheSeletedFilesClick);
    connect(btnMerge, &QToolButton::clicked, this, &TfrmMain::btnMergeClick);
    for (QAction* a : {popmenuFileinformation, menuMainFileinformation})
        connect(a, &QAction::triggered, this, &TfrmMain::popmenuFileinformationClick);
    for (QAction* a : {menuEdit, pupmenuEdit})
        connect(a, &QAction::triggered, this, &TfrmMain::btnEditClick);
    connect(btnEdit, &QToolButton::clicked, this, &TfrmMain::btnEditClick);
    // Adding: files, a folder's top level, a folder with all its subfolders, drops.
    for (QAction* a : {menuAddFiles, pupmenuAddfiles, pupmenuAddfiles1})
        connect(a, &QAction::triggered, this, &TfrmMain::AddFilesClick);
    connect(btnAdd, &QToolButton::clicked, this, &TfrmMain::AddFilesClick);
    for (QAction* a : {menuAddfolder2, pupmenuAddfolder2, pupmenuAddfolder4})
        connect(a, &QAction::triggered, this, [this] { AddFolderClick(false); });
    for (QAction* a : {menuAddfolder1, pupmenuAddfolder1, pupmenuAddfolder3})
        connect(a, &QAction::triggered, this, [this] { AddFolderClick(true); });
    // A drop on the empty-list panel passes true, while a drop on the list passes false.
    connect(PanelFGimage, &TEmptyListPanel::FilesDropped, this, [this](const QList<QUrl>& u) { DropFiles(u, true); });
    connect(PanelFGimage, &TEmptyListPanel::Clicked, this, &TfrmMain::AddFilesClick);
    // A drop on the list itself skips the output-folder check.
    connect(vsttree, &TTaskTreeView::FilesDropped, this, [this](const QList<QUrl>& u) { DropFiles(u, false); });
    connect(cboAudio, &QComboBox::activated, this, &TfrmMain::cboAudioChange); // the user's choices only
}

// Rebuilt on every call, so each rule sees the selection as it is at that moment. Selected rows
// come in view order, and indexes without a node are skipped. Focused is the current row's node
// and may be null even while rows are selected.
TSelectionFacts TfrmMain::SelectionFacts() const {
    TSelectionFacts f;
    for (const QModelIndex& i : vsttree->SelectedRowsInOrder())
        if (const TTaskNode* n = model_->NodeFromIndex(i))
            f.Selected.push_back(n);
    f.Focused = model_->NodeFromIndex(vsttree->currentIndex());
    return f;
}

// --- Availability -----------------------------------------------------------------------------

void TfrmMain::SetAddEnabled(bool request) {
    const bool on = TCommandRules::Add(request);
    btnAdd->setEnabled(on);
    btnAddDown->setEnabled(on);
    for (QAction* a : {menuAddFiles, menuAddfolder1, menuAddfolder2, pupmenuAddfiles, pupmenuAddfolder1,
                       pupmenuAddfolder2, pupmenuAddfiles1, pupmenuAddfolder3, pupmenuAddfolder4})
        a->setEnabled(on);
}

void TfrmMain::SetEditEnabled(bool request) {
    const bool on = TCommandRules::Edit(request, SelectionFacts(), state_);
    btnEdit->setEnabled(on);
    for (QAction* a : {menuEdit, pupmenuEdit})
        a->setEnabled(on);
    for (QAction* a : {popmenuFileinformation, menuMainFileinformation})
        a->setEnabled(on);
}

void TfrmMain::SetStartEnabled(bool request) {
    const bool on = TCommandRules::Start(request, state_);
    btnStart->setEnabled(on);
    menuStart->setEnabled(on);
    popupStart->setEnabled(on);
}

void TfrmMain::SetStopEnabled(bool request) {
    const bool on = TCommandRules::Stop(request);
    btnStop->setEnabled(on);
    menuMailnStopAll->setEnabled(on);
    popupStopAll->setEnabled(on);
    // Stop-selected has its own rule. UpdateStopSelected, called later in RefreshListState, sets
    // this same action again.
    menuMainStopSelected->setEnabled(TCommandRules::StopSelected(request, SelectionFacts(), false, state_));
}

void TfrmMain::SetPauseEnabled(bool request) {
    const bool on = TCommandRules::Pause(request, state_);
    btnPauseResume->setEnabled(on);
    menuPause->setEnabled(on);
    popupPauseResume->setEnabled(on);
}

void TfrmMain::SetClearEnabled(bool request) {
    const bool on = TCommandRules::Clear(request, *model_, state_);
    menuMainClear->setEnabled(on);
    pupmenuClear->setEnabled(on);
    btnClear->setEnabled(on);
}

void TfrmMain::SetRemoveEnabled(bool request) {
    const bool on = TCommandRules::Remove(request, SelectionFacts(), state_);
    btnRemove->setEnabled(on);
    menuMainRemove->setEnabled(on);
    pupmenuRemove->setEnabled(on);
}

// CanMerge is kept in state_ so popupMenuMergeTheSeletedFilesClick and the rules can read it. The
// merge buttons themselves follow the model-wide rule.
void TfrmMain::UpdateMergeState() {
    state_.CanMerge = TCommandRules::CanMerge(SelectionFacts(), state_);
    const bool on = TCommandRules::MergeButtons(*model_, state_);
    btnMerge->setEnabled(on);
    btnMergeDown->setEnabled(on);
    pupmenuMerge->setEnabled(on);
}

void TfrmMain::UpdateStopSelected() {
    const bool on = TCommandRules::StopSelectedOnFocus(SelectionFacts(), state_);
    menuMainStopSelected->setEnabled(on);
    popupStopSelected->setEnabled(on);
}

// Recomputes every command state from the model and state_. With no nodes, the empty-list panel
// replaces the tree and the track boxes are emptied. Because UpdateStopSelected runs after
// SetStopEnabled, it has the last word on menuMainStopSelected.
void TfrmMain::RefreshListState() {
    const bool hasNodes = model_->HasNodes();
    listStack_->setCurrentWidget(hasNodes ? static_cast<QWidget*>(vsttree) : PanelFGimage);
    if (!hasNodes)
        EmptyTrackBoxes();
    vsttree->SetCheckAllState(model_->CheckAllState());
    // Start is requested only when at least one node is checked.
    SetStartEnabled(model_->HasCheckedNode());
    SetClearEnabled(true);
    SetRemoveEnabled(true);
    UpdateMergeState();
    SetAddEnabled(!state_.Converting);
    SetEditEnabled(TCommandRules::EditRequested(SelectionFacts()));
    SetPauseEnabled(state_.Converting);
    SetStopEnabled(state_.Converting);
    UpdateSettingsEnabled();
    UpdateStopSelected();
    vsttree->CheckAllBox()->setEnabled(!state_.Converting);
}

// --- Commands ---------------------------------------------------------------------------------

void TfrmMain::RemoveSelected() {
    if (state_.Converting)
        return;
    // The preview stops before nodes go away.
    previewController_->StopPreview();
    previewController_->DisablePlay();
    // Node pointers are collected before removal because the model indexes no longer hold once
    // rows are removed.
    std::vector<TTaskNode*> order;
    for (const QModelIndex& i : vsttree->SelectedRowsInOrder())
        order.push_back(model_->NodeFromIndex(i));
    model_->RemoveNodes(order);
    RefreshListState();
}

void TfrmMain::ClearAll() {
    if (state_.Converting)
        return;
    previewController_->StopPreview();
    previewController_->DisablePlay();
    // After RefreshListState, the four commands below are forced off and the check-all box shows
    // Checked. This overrides the true requests that RefreshListState made for Clear and Remove.
    model_->ClearNodes();
    // The probe engine's tasks are dropped here once sources are probed through it.
    EmptyTrackBoxes();
    RefreshListState();
    SetEditEnabled(false);
    SetRemoveEnabled(false);
    SetClearEnabled(false);
    SetStartEnabled(false);
    vsttree->SetCheckAllState(Qt::Checked);
}

void TfrmMain::CheckAllFromUser(bool checked) {
    model_->CheckAll(checked);
    RefreshListState();
}

// --- Merging ----------------------------------------------------------------------------------

namespace {
// A merge task takes the profile selected in the window.
TMergeContext MergeContextOf(const TfrmMain& w) {
    TMergeContext c;
    c.Title = Tr(LK::Main_MergeTitle);
    c.ProfileStr = w.SelectedProfileStr();
    c.Profile1 = w.cbxProfile1->currentIndex();
    c.Profile2 = w.cbxProfile2->currentIndex();
    return c;
}
} // namespace

// At least two candidates are needed, otherwise an error is shown. A null result from AddMergeTask
// is handled in ShowMergeTask.
void TfrmMain::popupMenuMergeAllFilesClick() {
    if (state_.Converting)
        return;
    const std::vector<TTaskNode*> candidates = MergeAllCandidates(model_->Tree());
    if (candidates.size() < 2) {
        MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), Tr(LK::Dialog_MergeLess2));
        return;
    }
    ShowMergeTask(AddMergeTask(model_->Tree(), candidates, MergeContextOf(*this)));
}

// Two selected rows are the minimum, and focus returns to the list after the message. No separate
// conversion check is made here: CanMerge, computed from the selection and state_, decides.
void TfrmMain::popupMenuMergeTheSeletedFilesClick() {
    const QModelIndexList rows = vsttree->SelectedRowsInOrder();
    if (rows.size() < 2) {
        MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), Tr(LK::Dialog_MergeMore1));
        vsttree->setFocus();
        return;
    }
    UpdateMergeState(); // the selection as it is now, not as it was at the last repaint
    if (!state_.CanMerge)
        return;
    std::vector<TTaskNode*> nodes;
    for (const QModelIndex& i : rows)
        nodes.push_back(model_->NodeFromIndex(i));
    ShowMergeTask(AddMergeTask(model_->Tree(), nodes, MergeContextOf(*this)));
}

// A null node means no task was added. Making the merge task the only current row fires
// OnTreeFocusChanged. SetEditEnabled(false) comes after that, so it overrides the edit state the
// handler set.
void TfrmMain::ShowMergeTask(TTaskNode* merge) {
    if (!merge)
        return;
    const QModelIndex index = model_->IndexFromNode(merge);
    vsttree->expand(index); // its members in view
    vsttree->scrollToBottom();
    vsttree->selectionModel()->setCurrentIndex(index,
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    vsttree->SetCheckAllState(model_->CheckAllState());
    // A merge task is not edited through the edit window.
    SetEditEnabled(false);
    vsttree->viewport()->update();
    vsttree->setFocus();
}

// --- Focus and selection ------------------------------------------------------------------------

void TfrmMain::EmptyTrackBoxes() {
    cboAudio->clear();
    cboAudio->setEnabled(false);
    cboSubtitle->clear();
    cboSubtitle->setEnabled(false);
    chkDeinterlace->setEnabled(false);
}

// Signals are blocked while the box is cleared and refilled, so no listener sees the empty box in
// between. The helper chooses the selected item from the node's stored AudioIndex.
void TfrmMain::FillAudioBox(const TTaskNode* node) {
    const TAudioBox box = clivora::FillAudioBox(node->Rec.AudioList, node->Rec.AudioIndex);
    const QSignalBlocker block(cboAudio);
    cboAudio->clear();
    cboAudio->addItems(box.Items);
    cboAudio->setCurrentIndex(box.Selected);
    cboAudio->setEnabled(true);
}

// Applies choice n to every selected file task that is not merged and has output settings; other
// rows are skipped. The second-to-last item is the one refused with a burnt-in subtitle. With five
// items, choosing index 3 on such a task shows the message, resets AudioIndex to 0, clears the
// options and puts the box back on the first item.
void TfrmMain::cboAudioChange(int n) {
    for (const QModelIndex& index : vsttree->SelectedRowsInOrder()) {
        TTaskNode* node = model_->NodeFromIndex(index);
        if (!node || node->Rec.ImageIndex != nkFile || node->Rec.Merged || !node->Rec.OutFileSet)
            continue;
        TOutFileSet& S = *node->Rec.OutFileSet;
        if (S.SubtitleEnabled && cboAudio->count() > 2 && n == cboAudio->count() - 2) {
            // A burnt-in subtitle needs one audio track.
            MsgBox(this, QMessageBox::Critical, QString::fromLatin1(kAppTitle), Tr(LK::Dialog_KeepMulAudio1));
            node->Rec.AudioIndex = 0;
            S.MyExtOptions.clear();
            const QSignalBlocker block(cboAudio);
            cboAudio->setCurrentIndex(0);
            continue;
        }
        // The item texts are rebuilt for each node, although the box does not change inside the
        // loop.
        QStringList items;
        for (int i = 0; i < cboAudio->count(); ++i)
            items << cboAudio->itemText(i);
        const TAudioChoice c = AudioTrackOption(items, n, S.ProfileStr, S.SubtitleEnabled);
        // A message means the choice is not applied to this node. SelectFirst also moves the box
        // back to its first item without firing signals.
        if (!c.Message.isEmpty()) {
            MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), c.Message);
            if (c.SelectFirst) {
                const QSignalBlocker block(cboAudio);
                cboAudio->setCurrentIndex(0);
            }
            continue;
        }
        // The file playing in the preview follows the choice at once.
        if (node->Rec.Id == previewController_->PlayID && previewController_->Player() &&
            previewController_->Player()->Opened()) {
            previewController_->SetMute(c.PlayerMute);
            previewController_->SetAudioStream(c.PlayerStream);
        }
        S.MyExtOptions = c.Option;
        S.IFP_AudioTrackIndex = c.IFP_AudioTrackIndex;
        // Channels are stored only when positive and are narrowed to uint8_t.
        if (c.InputChannels > 0)
            S.IFP_InputChannels = static_cast<uint8_t>(c.InputChannels);
        node->Rec.AudioIndex = n;
    }
    // Saved once after the loop, even when every node was skipped.
    ScheduleTaskListSave();
}

// Both actions are turned off while the report is built and restored by the edit rule at the end.
// Only the first selected row counts; groups and merge tasks show nothing.
void TfrmMain::popmenuFileinformationClick() {
    popmenuFileinformation->setEnabled(false);
    menuMainFileinformation->setEnabled(false);
    const QModelIndexList rows = vsttree->SelectedRowsInOrder();
    const TTaskNode* node = rows.isEmpty() ? nullptr : model_->NodeFromIndex(rows.first());
    if (node && node->Rec.ImageIndex != nkGroup && node->Rec.ImageIndex != nkMerge) {
        if (node->Rec.ImageIndex == nkFile) {
            const TReport report = BuildMediaInfoReport(node->Rec.InputFileName);
            if (!report.isEmpty()) {
                auto* w = new TfrmFileInfo(this); // frees itself when closed
                w->SetReport(report);
                w->show();
            }
        } else {
            const TReport report = BuildDecoderReport(node->Rec, probeDecoder_);
            if (!report.isEmpty()) {
                // This dialog lives on the stack, so delete-on-close is turned off to keep Qt from
                // deleting an object it does not own.
                TfrmFileInfo w(this);
                w.setAttribute(Qt::WA_DeleteOnClose, false);
                w.SetReport(report);
                ExecDialog(w);
            }
        }
    }
    SetEditEnabled(TCommandRules::EditRequested(SelectionFacts()));
}

void TfrmMain::OnTreeFocusChanged() {
    const TSelectionFacts sel = SelectionFacts();
    const TTaskNode* f = sel.Focused;
    if (f) {
        const int k = f->Rec.ImageIndex;
        // A task brings its own profile back into the profile boxes.
        if (k != nkGroup && !f->Rec.Merged && f->Rec.OutFileSet) {
            // The category changes only when it differs, since SelectCategory refills the profile
            // box; the profile is then set inside that new list. Stored indexes out of range, such
            // as -1, are skipped.
            const int i1 = f->Rec.OutFileSet->cbxProfile1ItemIndex;
            const int i2 = f->Rec.OutFileSet->cbxProfile2ItemIndex;
            // The category first: it fills the profile box with its own profiles.
            if (i1 >= 0 && i1 < cbxProfile1->count() && i1 != cbxProfile1->currentIndex())
                SelectCategory(i1);
            if (i2 >= 0 && i2 < cbxProfile2->count())
                SelectProfile(i2);
        }
        // Merge, file and trim tasks show the Add Subtitle button; every other kind shows
        // cboSubtitle instead.
        const bool subtitleButton = k == nkMerge || k == nkFile || k == nkTrim;
        btnAddSubtitieFile->setVisible(subtitleButton);
        cboSubtitle->setVisible(!subtitleButton);
        btnAddSubtitieFile->setEnabled(TCommandRules::AddSubtitle(sel, state_));
        chkDeinterlace->setVisible(k == nkDVDChecked || k == nkDVDUnchecked);
        previewController_->SelectionChanged(sel);
        // The focused file task's tracks stay offered while more rows are selected: a choice
        // applies to every selected file task.
        if (k == nkFile && !f->Rec.Merged)
            FillAudioBox(f);
        else
            EmptyTrackBoxes();
    }
    // This also runs when a focused node exists but no row is selected. It leaves the subtitle
    // button visible but disabled, with the track boxes empty.
    if (sel.Selected.empty()) {
        EmptyTrackBoxes();
        btnAddSubtitieFile->setEnabled(false);
        btnAddSubtitieFile->setVisible(true);
        cboSubtitle->setVisible(false);
    }
    RefreshListState();
}

// A click that leaves no focused node or no selection turns these commands off directly and clears
// CanMerge. Otherwise nothing is done here.
void TfrmMain::OnTreeClicked() {
    const TSelectionFacts sel = SelectionFacts();
    if (!sel.Focused || sel.Selected.empty()) {
        previewController_->DisablePlay();
        SetEditEnabled(false);
        SetRemoveEnabled(false);
        menuMainStopSelected->setEnabled(false);
        state_.CanMerge = false;
    }
}

// The row under the cursor, not the selection, decides the auto crop and pad items. Mode 0 checks
// none, 1 pad and 2 crop; any other value leaves all three unchecked. A row without output
// settings disables the submenu and keeps its old marks.
void TfrmMain::OnTreeContextMenu(const QPoint& pos) {
    const TTaskNode* n = model_->NodeFromIndex(vsttree->indexAt(pos));
    const bool hasSettings = n && n->Rec.OutFileSet;
    popupAutoCropPad->setEnabled(hasSettings);
    if (hasSettings) {
        const int mode = n->Rec.OutFileSet->AutoPadBlackBarOrCropLeftRight;
        popupAutoCropPadNone->setChecked(mode == 0);
        popupAutoPad->setChecked(mode == 1);
        popupAutoCrop->setChecked(mode == 2);
    }
    spSkinPopupMenu1->popup(vsttree->viewport()->mapToGlobal(pos));
}

} // namespace clivora
