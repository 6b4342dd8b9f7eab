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

#include <optional>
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

namespace {

// What the audio list shows for a file task, as a choice for a player; none for other tasks.
std::optional<TAudioChoice> PlayerAudioChoice(const TTaskNode* n) {
    if (!n || n->Rec.ImageIndex != nkFile || !n->Rec.OutFileSet || n->Rec.AudioList.isEmpty())
        return std::nullopt;
    const TAudioBox box = FillAudioBox(n->Rec.AudioList, n->Rec.AudioIndex);
    const TOutFileSet& S = *n->Rec.OutFileSet;
    const TAudioChoice choice = AudioTrackOption(box.Items, box.Selected, S.ProfileStr, S.SubtitleEnabled);
    if (!choice.Message.isEmpty())
        return std::nullopt; // a choice the task refuses leaves the player on its first track
    return choice;
}

} // namespace

void TfrmMain::ApplyAudioChoiceToPreview() {
    if (const auto choice = PlayerAudioChoice(SelectionFacts().Focused)) {
        previewController_->SetMute(choice->PlayerMute);
        previewController_->SetAudioStream(choice->PlayerStream);
    }
}

int TfrmMain::AudioStreamForEditPreview(const TTaskNode* node) const {
    // The stream the task's audio choice names; the edit window's player plays it too.
    const auto choice = PlayerAudioChoice(node);
    return choice && choice->PlayerStream >= 0 ? choice->PlayerStream : previewController_->AudioStreamTag();
}

} // namespace clivora
