// The main window's Add Subtitle button and its menu: burning a subtitle file into the focused
// task, taking it away again, and hiding the subtitles a Matroska source carries.
#include "app/MainFrm.h"
#include "editing/OptionFrm.h"
#include "editing/SubtitleFileDialog.h"
#include "i18n/Language.h"
#include "scripts/RendererSettings.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <QToolButton>

namespace clivora {

void TfrmMain::ConnectSubtitleCommands() {
    connect(PopUpMenuAddSubtitleFile, &QAction::triggered, this, &TfrmMain::PopUpMenuAddSubtitleFileClick);
    connect(PopUpMenuDeleteSubtitle, &QAction::triggered, this, &TfrmMain::PopUpMenuDeleteSubtitleClick);
    connect(popupMenuDisableIntSub, &QAction::triggered, this, &TfrmMain::popupMenuDisableIntSubClick);
    connect(popupMenuAddSubtitle, &QMenu::aboutToShow, this, &TfrmMain::btnAddSubtitieFileShowTrackMenu);
}

TTaskNode* TfrmMain::FocusedFileTask() const {
    TTaskNode* n = model_->NodeFromIndex(vsttree->currentIndex());
    return n && n->Rec.ImageIndex == nkFile && n->Rec.OutFileSet ? n : nullptr;
}

bool TfrmMain::FocusedHasOwnSubtitles() const {
    const TTaskNode* n = FocusedFileTask();
    return n && n->Rec.OutFileSet->IFP_IsMKVVideo && n->Rec.OutFileSet->AVSFile.SubTitleCount > 0;
}

void TfrmMain::btnAddSubtitieFileShowTrackMenu() {
    popupMenuDisableIntSub->setVisible(FocusedHasOwnSubtitles());
    popupMenuDisableIntSub->setChecked(state_.DisableMKVInterSub);
}

void TfrmMain::PopUpMenuAddSubtitleFileClick() {
    TTaskNode* node = FocusedFileTask();
    if (!node || state_.Converting) return;
    // All audio tracks kept ("Keep the original", the item before last): a burnt-in subtitle
    // goes through a script, which carries one track only.
    const int count = cboAudio->count();
    if (count > 3 && cboAudio->currentIndex() == count - 2) {
        MsgBox(this, QMessageBox::Critical, QString::fromLatin1(kAppTitle), Tr(LK::Dialog_KeepMulAudio));
        return;
    }
    TOutFileSet& S = *node->Rec.OutFileSet;
    const QString initial =
        QFileInfo(S.SubtitleFile.isEmpty() ? node->Rec.InputFileName : S.SubtitleFile).path();
    const QString path = ChooseSubtitleFile(this, initial);
    if (path.isEmpty()) return;
    // Any name works here, non-ASCII ones included: the script names the file in UTF-8 and
    // text subtitles are read from a copy with a plain number for a name.
    const QString problem = SubtitleFileProblem(path);
    if (!problem.isEmpty()) {
        MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), problem);
        return;
    }
    S.SubtitleEnabled = true;
    S.SubtitleFile = path;
    S.MyExtOptions.clear(); // the script carries the chosen track (IFP_AudioTrackIndex)
    model_->NodeChanged(node);
    // The edit window opens on its subtitle page.
    TfrmOption& w = EditWindow();
    w.SubtitleGroupTag = 1;
    btnEditClick();
    w.SubtitleGroupTag = 0;
}

void TfrmMain::PopUpMenuDeleteSubtitleClick() {
    TTaskNode* node = FocusedFileTask();
    if (!node || state_.Converting) return;
    TOutFileSet& S = *node->Rec.OutFileSet;
    S.SubtitleEnabled = false;
    S.SubtitleFile.clear();
    model_->NodeChanged(node);
    // Without a subtitle the audio choice maps its track in the options again.
    if (cboAudio->count() > 0 && cboAudio->currentIndex() >= 0) cboAudioChange(cboAudio->currentIndex());
}

void TfrmMain::popupMenuDisableIntSubClick() {
    // The mark follows the switch, whether or not choosing the item already flipped it.
    if (FocusedHasOwnSubtitles()) {
        state_.DisableMKVInterSub = !state_.DisableMKVInterSub;
        DisableMKVInterSub(state_.DisableMKVInterSub);
    }
    popupMenuDisableIntSub->setChecked(state_.DisableMKVInterSub);
}

} // namespace clivora
