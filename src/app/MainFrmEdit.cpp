// The Edit command of the main window: the edit window opened on one task, and its clip list
// turned into a trim group (or a trim group back into a plain task) when it is confirmed.
#include "app/MainFrm.h"
#include "editing/OptionFrm.h"
#include "i18n/Language.h"
#include "preview/MainPreviewController.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

namespace clivora {

// The edit window is built once, on first use, and kept afterwards; every later Edit reuses it
// with its clip list cleared and refilled.
TfrmOption& TfrmMain::EditWindow() {
    if (!frmOption_) {
        frmOption_ = std::make_unique<TfrmOption>(model_->Tree(), paths_.PreferencesFile, this);
        // Its preview reads scripts written where the batch writes its own.
        frmOption_->SetScriptFolders(paths_.ProgramFolder, paths_.TempFolder);
    }
    return *frmOption_;
}

void TfrmMain::btnEditClick() {
    if (state_.Converting) return;
    // Edit stays off while the dialog is open. The main preview stops before the edit window opens
    // its own player.
    SetEditEnabled(false);
    previewController_->StopPreview();
    const QModelIndexList rows = vsttree->SelectedRowsInOrder();
    // Only the first selected row is edited. An empty selection edits nothing, but the button's
    // state is still worked out again below.
    TTaskNode* node = rows.isEmpty() ? nullptr : model_->NodeFromIndex(rows.first());
    if (node) {
        switch (node->Rec.ImageIndex) {
        case nkDVDChecked:
        case nkDVDUnchecked:
        case nkFile:
        case nkTrim:
            EditVideoFileInList(node);
            break;
        case nkMerge:
            if (node->Rec.MergeHasDVDs)
                MsgBox(this, QMessageBox::Information, QString::fromLatin1(kAppTitle),
                       Tr(LK::Dialog_MergeHasDVDEditInfo));
            else
                EditVideoFileInList(node);
            break;
        default:
            break;
        }
    }
    // The button's state comes from the command rules and the selection as they are now, not from
    // the state it had before the click.
    SetEditEnabled(TCommandRules::EditRequested(SelectionFacts()));
}

void TfrmMain::EditVideoFileInList(TTaskNode* node) {
    // A task without an output set has no options to edit, so nothing opens.
    if (!node || !node->Rec.OutFileSet) return;
    TfrmOption& w = EditWindow();
    w.SetMainAudioStream(AudioStreamForEditPreview(node));
    TMyRec& r = node->Rec;
    TOutFileSet& S = *r.OutFileSet;
    w.chbMergeOneFile->setVisible(true);
    w.lbClipList->clear();
    w.btnAddClip->setEnabled(false);
    w.btnModifyClip->setEnabled(false);
    w.btnDeleteClip->setEnabled(false);

    switch (r.ImageIndex) {
    case nkDVDChecked:
    case nkDVDUnchecked:
    case nkMerge:
        w.OpFileName = r.Caption;
        w.chbMergeOneFile->setVisible(false);
        break;
    case nkFile:
    case nkTrim:
        if (S.IFP_FileIndex > 2) {
            w.OpFileName = r.InputFileName;
        } else {
            w.OpFileName = r.Caption;
            w.chbMergeOneFile->setVisible(false);
        }
        if (r.ImageIndex == nkTrim) {
            S.FileName = r.InputFileName;
            for (const QString& line : r.InputFileNameList)
                w.AddClipItem(line);
            w.chbMergeOneFile->setChecked(r.CheckType == TCheckType::ctCheckBox); // the merged form
        } else {
            w.chbMergeOneFile->setChecked(false);
        }
        break;
    default:
        break;
    }
    w.EditFileIndex = static_cast<uint8_t>(r.ImageIndex);
    w.InitOptions(S);

    // The clip buttons start off and the clip list is refilled only for a trim group, so a plain
    // task opens with an empty list.
    const int result = ExecDialog(w);
    if (result == QDialog::Accepted) {
        const QStringList clips = w.ClipTexts();
        // A non-empty clip list makes the task a trim group, merged or not as the box says, and
        // expands it. An empty list turns a trim group back into a plain task, and leaves a plain
        // task as it is.
        if (!clips.isEmpty()) {
            r.InputFileNameList = clips;
            model_->Tree().SetTrimItemInList(node, w.chbMergeOneFile->isChecked());
            w.lbClipList->clear();
            vsttree->expand(model_->IndexFromNode(node));
            vsttree->setFocus();
        } else if (r.ImageIndex == nkTrim) {
            model_->ResetTrimNode(node);
        }
        // The model hears of every accepted edit, whether the clips changed or not.
        model_->NodeChanged(node);
        RefreshListState();
    }
    // This runs on cancel as well as on accept.
    w.CloseSource();
}

} // namespace clivora
