// The main preview's ties to the main window: its player, the list's selection, merge scripts
// written for playing, the audio list's choice and the snapshot folder's settings.
#include "app/MainFrm.h"
#include "conversion/LauncherProgress.h"
#include "engine/Player.h"
#include "i18n/Language.h"
#include "preview/MainPreview.h"
#include "preview/MainPreviewController.h"
#include "preview/PlayerView.h"
#include "prefs/MainSet.h"
#include "scripts/AvsScript.h"
#include "tasks/MediaProbe.h"
#include "tasks/TaskTree.h"
#include "ui/Dialogs.h"

#include <QComboBox>
#include <QTabWidget>

#include <stdexcept>

namespace clivora {

void TfrmMain::ConnectPreview() {
    FFPlayer = std::make_unique<engine::TFFPlayer>(MakeQtDispatcher(this));
    TMainPreviewController& c = *previewController_;
    c.Selection = [this] { return SelectionFacts(); };
    c.WriteMergeScript = [this](TTaskNode& merge) { return WriteMergeScriptForPreview(merge); };
    c.ApplyAudioChoice = [this] { ApplyAudioChoiceToPreview(); };
    c.ShowSnapshotSettings = [this] {
        TfrmMainSet dlg(state_, prefs_, this);
        dlg.PageControl->setCurrentWidget(dlg.TabGeneral);
        ExecDialog(dlg);
    };
    c.Launcher = launcher_.get();
    c.SetPlayer(FFPlayer.get());
}

bool TfrmMain::WriteMergeScriptForPreview(TTaskNode& merge) {
    TScriptEnv env;
    env.ProgramFolder = paths_.ProgramFolder;
    env.TempFolder = paths_.TempFolder;
    env.State = &state_;
    QStringList memo;
    try {
        GetMergeAVSFile(merge, memo, env);
        return true;
    } catch (const std::exception& e) {
        MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), QString::fromUtf8(e.what()));
        return false;
    }
}

void TfrmMain::ApplyAudioChoiceToPreview() {
    const TTaskNode* f = SelectionFacts().Focused;
    if (!f || !f->Rec.OutFileSet || cboAudio->count() == 0)
        return;
    QStringList items;
    for (int i = 0; i < cboAudio->count(); ++i)
        items << cboAudio->itemText(i);
    const TOutFileSet& S = *f->Rec.OutFileSet;
    const TAudioChoice choice = AudioTrackOption(items, cboAudio->currentIndex(), S.ProfileStr, S.SubtitleEnabled);
    if (!choice.Message.isEmpty())
        return; // a choice the task refuses leaves the player on its first track
    previewController_->SetMute(choice.PlayerMute);
    previewController_->SetAudioStream(choice.PlayerStream);
}

} // namespace clivora
