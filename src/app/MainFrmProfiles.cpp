// Profile handlers of the main window: loading the catalogue into the two lists, choosing a
// profile for the selected tasks, and keeping the lists in line with the user's own profiles.
#include "app/MainFrm.h"
#include "i18n/Language.h"
#include "options/AutoOptimize.h"
#include "profiles/ProfileStr.h"
#include "profiles/SettingsFrm.h"
#include "tasks/TaskTreeModel.h"
#include "tasks/TaskTreeView.h"
#include "ui/Dialogs.h"
#include "ui/PictureComboBox.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace clivora {

namespace {

// A task's extension, size estimate and output name follow its profile string; the output
// name keeps its folder-less base and is made unique among the list and the disk.
void FollowProfile(TTaskNode* node, TTaskTreeModel& model, const QString& outPath) {
    TMyRec& r = node->Rec;
    TOutFileSet& S = *r.OutFileSet;
    r.FileExt = GetProfileFileExt(S.ProfileStr);
    r.OutputSize = SizeEstimateText(OutputBitRateEstimate(S.ProfileStr, r.InputFileName, r.Length), r.InputLength);
    const QString base = QFileInfo(r.OutputFileName).completeBaseName();
    r.OutputFileName = model.MakeUniqueOutputName(outPath + base + r.FileExt, node);
    S.OutputFileName = r.OutputFileName;
}

} // namespace

bool TfrmMain::GetProfileItems(const QString& AfileName) {
    cbxProfile1->clear();
    cbxProfile2->clear();
    if (!catalogue_.Load(AfileName)) {
        startupError_ = catalogue_.LastError();
        return false;
    }
    for (const QString& problem : catalogue_.Problems())
        qWarning("%s", qPrintable(problem)); // a profile that did not decode costs only itself
    // What was skipped is said once the window is up, so a damaged file is never taken in silence.
    if (const QString skipped = catalogue_.SkippedText(); !skipped.isEmpty())
        QTimer::singleShot(0, this, [this, skipped] {
            MsgBox(this, QMessageBox::Warning, QString::fromLatin1(kAppTitle), skipped);
        });
    for (const TProfileListItem& c : catalogue_.Categories)
        cbxProfile1->AddItem(c.Caption, c.Title, c.ImageIndex);
    UpdateSettingsEnabled();
    // The category's own profiles fill the second box when it is selected.
    if (cbxProfile1->count() > 0 && !catalogue_.LoadedProfiles.empty() && state_.profile1 >= 0 && state_.profile2 >= 0) {
        // By caption where the choice is known by it: a newer catalogue may have moved it.
        const int byName = state_.profile1Name.isEmpty() ? -1 : cbxProfile1->findText(state_.profile1Name);
        SelectCategory(byName >= 0 ? byName : state_.profile1 < cbxProfile1->count() ? state_.profile1 : 0);
        const int profileByName =
            byName >= 0 && !state_.profile2Name.isEmpty() ? cbxProfile2->findText(state_.profile2Name) : -1;
        SelectProfile(profileByName >= 0                          ? profileByName
                      : state_.profile2 < cbxProfile2->count() ? state_.profile2
                                                                : 0);
    }
    return true;
}

void TfrmMain::SelectCategory(int index) {
    {
        const QSignalBlocker block(cbxProfile1);
        cbxProfile1->setCurrentIndex(index);
    }
    cbxProfile1Change(); // every selection runs the handler, also an unchanged one
}

void TfrmMain::SelectProfile(int index, bool fromUser) {
    {
        const QSignalBlocker block(cbxProfile2);
        cbxProfile2->setCurrentIndex(index);
    }
    cbxProfile2Change(fromUser);
}

void TfrmMain::cbxProfile1Change() { GetProfileItems2(); }

void TfrmMain::GetProfileItems2() {
    const QSignalBlocker block(cbxProfile2);
    cbxProfile2->clear();
    const int c = cbxProfile1->currentIndex();
    if (c < 0)
        return;
    const int n = cbxProfile1->Title(c).toInt() - 1;
    for (int a = 0; a < n; ++a) {
        const QString str = catalogue_.sgProfile.At(c, a);
        const QString name = ProfileName(str);
        cbxProfile2->AddItem(name, name, ProfileValueImageIndex(str.section(QStringLiteral("||"), 2)).value_or(0));
    }
    if (cbxProfile2->count() > 0)
        cbxProfile2->setCurrentIndex(0);
}

QString TfrmMain::SelectedProfileStr() const {
    return catalogue_.sgProfile.At(cbxProfile1->currentIndex(), cbxProfile2->currentIndex());
}

void TfrmMain::cbxProfile2Change(bool fromUser) {
    if (state_.Converting)
        return;
    // Only a user's choice (or the settings editor applying its result) changes tasks; the
    // selections made while loading leave them alone.
    const bool canStart = TCommandRules::Start(model_->HasCheckedNode(), state_);
    if (!(fromUser || settingsApplying_) || !canStart || !model_->HasNodes())
        return;
    const int c = cbxProfile1->currentIndex();
    const int p = cbxProfile2->currentIndex();
    for (const QModelIndex& index : vsttree->SelectedRowsInOrder()) {
        TTaskNode* node = model_->NodeFromIndex(index);
        if (!node)
            continue;
        TMyRec& r = node->Rec;
        if (r.ImageIndex != nkGroup && !r.Merged && r.OutFileSet) {
            TOutFileSet& S = *r.OutFileSet;
            if (!settingsApplying_)
                S.ProfileStr = catalogue_.sgProfile.At(c, p);
            S.cbxProfile1ItemIndex = c;
            S.cbxProfile2ItemIndex = p;
            FollowProfile(node, *model_, state_.OutPath);
        }
        if (cboAudio->count() > 0)
            cboAudio->setCurrentIndex(r.AudioIndex > 0 && r.AudioIndex < cboAudio->count() ? r.AudioIndex : 0);
        model_->NodeChanged(node);
    }
}

TOptimizeAnswer TfrmMain::AskOptimize(const QString& caption) {
    QString text = Tr(LK::Dialog_AutoOpt);
    text.replace(QStringLiteral("%1:s"), QStringLiteral("\r\n"));
    text.replace(QStringLiteral("%s"), QStringLiteral(" \" ") + caption + QStringLiteral(" \" "));
    switch (MsgBox(this, QMessageBox::Question, QString::fromLatin1(kAppTitle), text,
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll)) {
    case QMessageBox::Yes:
        return TOptimizeAnswer::Yes;
    case QMessageBox::YesToAll:
        return TOptimizeAnswer::YesToAll;
    default:
        return TOptimizeAnswer::No;
    }
}

void TfrmMain::UpdateSaveAsProfile(bool Ainedx, int AimageIndex, const QString& Astr, const QString& Acaption,
                                   const QString& Atitle) {
    Q_UNUSED(Astr); // the profile is already in the table; the lists only need its item
    if (Ainedx) {
        const int ud = cbxProfile1->count() - 1;
        cbxProfile2->AddItem(Acaption, Atitle, AimageIndex);
        cbxProfile1->SetTitle(ud, QString::number(cbxProfile1->Title(ud).toInt() + 1));
        SelectCategory(ud);
        SelectProfile(cbxProfile2->count() - 1);
        catalogue_.Categories[static_cast<size_t>(ud)].Title = cbxProfile1->Title(ud);
    } else {
        cbxProfile1->AddItem(TProfileCatalogue::UserDefinedName(), QStringLiteral("2"), 0);
        catalogue_.Categories.push_back({TProfileCatalogue::UserDefinedName(), QStringLiteral("2"), 0});
        cbxProfile2->clear();
        SelectCategory(cbxProfile1->count() - 1);
    }
}

void TfrmMain::UpdateModifyProfile(int index, const QString& Title, const QString& Caption) {
    SelectCategory(cbxProfile1->count() - 1);
    if (index < 0 || index >= cbxProfile2->count())
        return;
    SelectProfile(index);
    cbxProfile2->SetTitle(index, Title);
    cbxProfile2->SetCaption(index, Caption);
}

void TfrmMain::UpdateDeleteProfile(int index) {
    // The user's profiles are the last category, whatever this window shows at the moment.
    const int ud = cbxProfile1->count() - 1;
    if (ud < 0)
        return;
    const int remaining = cbxProfile1->Title(ud).toInt() - 2;
    cbxProfile1->SetTitle(ud, QString::number(remaining + 1));
    catalogue_.Categories[static_cast<size_t>(ud)].Title = cbxProfile1->Title(ud);
    if (remaining <= 0) {
        cbxProfile1->removeItem(ud);
        catalogue_.Categories.pop_back();
        if (cbxProfile1->count() > 0)
            SelectCategory(cbxProfile1->count() - 1);
        else
            cbxProfile2->clear();
        return;
    }
    SelectCategory(ud);
    SelectProfile(index < remaining ? index : remaining - 1);
}

bool TfrmMain::DeleteUserProfile(int index) {
    const int ud = catalogue_.UserCategoryIndex();
    if (ud < 0 || index < 0 || index >= catalogue_.ProfileCount(ud))
        return false;
    const QString key = ProfileName(catalogue_.sgProfile.At(ud, index));
    if (!catalogue_.DeleteUserProfile(key))
        return false;
    const int n = catalogue_.ProfileCount(ud);
    for (int r = index; r < n - 1; ++r)
        catalogue_.sgProfile.Set(ud, r, catalogue_.sgProfile.At(ud, r + 1));
    UpdateDeleteProfile(index);
    return true;
}

void TfrmMain::UpdateSettingsEnabled() {
    if (btnSettings)
        btnSettings->setEnabled(TCommandRules::Settings(cbxProfile1->count() > 0, state_));
}

void TfrmMain::btnSettingsClick() {
    if (!TCommandRules::Settings(cbxProfile1->count() > 0, state_))
        return;
    TSettingsHost host;
    host.UpdateSaveAsProfile = [this](bool a, int image, const QString& s, const QString& caption,
                                      const QString& title) { UpdateSaveAsProfile(a, image, s, caption, title); };
    host.UpdateModifyProfile = [this](int index, const QString& title, const QString& caption) {
        UpdateModifyProfile(index, title, caption);
    };
    host.DeleteUserProfile = [this](int index) { return DeleteUserProfile(index); };
    host.SettingsApplyToAll = [this](const QString& s, int i, int j) { SettingsApplyToAll(s, i, j); };
    TfrmSettings f(catalogue_, std::move(host), this);
    // Apply to All (and the task's own values) need one task selected for editing.
    const bool editable = btnEdit->isEnabled();
    f.btnApplyToAll->setEnabled(editable);
    for (int i = 0; i < cbxProfile1->count(); ++i)
        f.cbxProfile1->AddItem(cbxProfile1->itemText(i), cbxProfile1->Title(i), cbxProfile1->ImageIndex(i));
    for (int i = 0; i < cbxProfile2->count(); ++i)
        f.cbxProfile2->AddItem(cbxProfile2->itemText(i), cbxProfile2->Title(i), cbxProfile2->ImageIndex(i));
    f.EmptyOpenMode = !editable;
    if (editable) {
        TTaskNode* n = model_->NodeFromIndex(vsttree->currentIndex());
        f.FOutFileSet = n && n->Rec.OutFileSet ? n->Rec.OutFileSet.get() : nullptr;
    }
    f.Open(cbxProfile1->currentIndex(), cbxProfile2->currentIndex());
    ExecDialog(f);
    if (!f.OkPressed())
        return;
    // The selected tasks keep their own (edited) profile string and take the editor's indexes,
    // extension, size estimate and output name.
    SelectCategory(f.cbxProfile1->currentIndex());
    SelectProfile(f.cbxProfile2->currentIndex());
    btnSettings->setProperty("Tag", 1);
    settingsApplying_ = true;
    cbxProfile2Change(false);
    settingsApplying_ = false;
    btnSettings->setProperty("Tag", 0);
}

void TfrmMain::SettingsApplyToAll(const QString& S, int i, int j) {
    model_->ForEachNode([&](TTaskNode* node) {
        TMyRec& r = node->Rec;
        if (r.ImageIndex == nkGroup || r.Merged || !r.OutFileSet)
            return;
        r.OutFileSet->ProfileStr = S;
        r.OutFileSet->cbxProfile1ItemIndex = i;
        r.OutFileSet->cbxProfile2ItemIndex = j;
        FollowProfile(node, *model_, state_.OutPath);
    });
    model_->AllNodesChanged();
}

} // namespace clivora
