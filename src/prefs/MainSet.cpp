/*
 * Builds and runs the options dialog that edits the shared TMainState and writes each changed
 * setting through TPreferencesFile. The constructor runs BuildUi, UpdateLanguage and LoadValues in
 * that order: the widgets must exist before texts are set, and the after-conversion list must be
 * filled before LoadValues picks its entry. OK copies the controls into the state and saves them
 * key by key, then checks and saves both folders. Cancel only runs the folder check. Every way of
 * closing, including Escape, passes through the overridden done, so the folder check is never
 * skipped.
 */
#include "prefs/MainSet.h"

#include "i18n/Language.h"
#include "ui/Dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace clivora {

TfrmMainSet::TfrmMainSet(TMainState& state, TPreferencesFile& prefs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), state_(state), prefs_(prefs) {
    setObjectName(QStringLiteral("TfrmMainSet"));
    BuildUi();
    UpdateLanguage();
    LoadValues();
}

void TfrmMainSet::BuildUi() {
    auto* v = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    v->addWidget(PageControl);

    // CPU page
    TabCPU = new QWidget(PageControl);
    TabCPU->setObjectName(QStringLiteral("TabCPU"));
    auto* cpu = new QVBoxLayout(TabCPU);
    rgThreadPriority = new QGroupBox(TabCPU);
    rgThreadPriority->setObjectName(QStringLiteral("rgThreadPriority"));
    // The button group is parented to the dialog because a QButtonGroup is no widget. Button ids 0
    // to 2 stand for the stored priorities 2 to 4 (id = priority - 2).
    rgThreadPriorityGroup = new QButtonGroup(this);
    auto* pr = new QVBoxLayout(rgThreadPriority);
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(rgThreadPriority);
        rgThreadPriorityGroup->addButton(r, i);
        pr->addWidget(r);
    }
    cpu->addWidget(rgThreadPriority);
    auto* procRow = new QHBoxLayout;
    procRow->setSpacing(5); // the list sits 5 pixels after its label
    lblProcesses = new QLabel(TabCPU);
    lblProcesses->setObjectName(QStringLiteral("lblProcesses"));
    ThreadMode = new QComboBox(TabCPU);
    ThreadMode->setObjectName(QStringLiteral("ThreadMode"));
    // Item index i-1 holds the count i, so indices 0..19 map to counts 1..20. LoadValues and
    // ApplyValues both rely on this offset of one.
    for (int i = 1; i <= 20; ++i)
        ThreadMode->addItem(QString::number(i));
    procRow->addWidget(lblProcesses);
    procRow->addWidget(ThreadMode);
    procRow->addStretch(1);
    cpu->addLayout(procRow);
    chbMultiThreadingEncoding = new QCheckBox(TabCPU);
    chbMultiThreadingEncoding->setObjectName(QStringLiteral("chbMultiThreadingEncoding"));
    // Hidden, but still loaded and saved under the key MTE, so its stored value survives a pass
    // through the dialog.
    chbMultiThreadingEncoding->setVisible(false);
    cpu->addWidget(chbMultiThreadingEncoding);
    cpu->addStretch(1);
    PageControl->addTab(TabCPU, QStringLiteral("CPU"));

    // General page
    TabGeneral = new QWidget(PageControl);
    TabGeneral->setObjectName(QStringLiteral("TabGeneral"));
    auto* gen = new QVBoxLayout(TabGeneral);
    auto* doneRow = new QHBoxLayout;
    doneRow->setSpacing(5);
    lblAfterDone = new QLabel(TabGeneral);
    lblAfterDone->setObjectName(QStringLiteral("lblAfterDone"));
    cmbAfterConversionDone = new QComboBox(TabGeneral);
    cmbAfterConversionDone->setObjectName(QStringLiteral("cmbAfterConversionDone"));
    doneRow->addWidget(lblAfterDone);
    doneRow->addWidget(cmbAfterConversionDone);
    doneRow->addStretch(1);
    gen->addLayout(doneRow);

    gbOutput = new QGroupBox(TabGeneral);
    gbOutput->setObjectName(QStringLiteral("gbOutput"));
    auto* g = new QGridLayout(gbOutput);
    lblOutputAVFolder = new QLabel(gbOutput);
    lblOutputAVFolder->setObjectName(QStringLiteral("lblOutputAVFolder"));
    edOutPath = new QLineEdit(gbOutput);
    edOutPath->setObjectName(QStringLiteral("edOutPath"));
    // Read-only, so the folder changes only through the "..." button, which refuses optical
    // drives. The text is still validated when the dialog closes.
    edOutPath->setReadOnly(true);
    btnOutPath = new QPushButton(QStringLiteral("..."), gbOutput);
    btnOutPath->setObjectName(QStringLiteral("btnOutPath"));
    lblSnapshotFolder = new QLabel(gbOutput);
    lblSnapshotFolder->setObjectName(QStringLiteral("lblSnapshotFolder"));
    edSnapshot = new QLineEdit(gbOutput);
    edSnapshot->setObjectName(QStringLiteral("edSnapshot"));
    edSnapshot->setReadOnly(true);
    btnSnapshot = new QPushButton(QStringLiteral("..."), gbOutput);
    btnSnapshot->setObjectName(QStringLiteral("btnSnapshot"));
    for (QPushButton* b : {btnOutPath, btnSnapshot})
        b->setFixedWidth(36);
    g->addWidget(lblOutputAVFolder, 0, 0, 1, 2);
    g->addWidget(edOutPath, 1, 0);
    g->addWidget(btnOutPath, 1, 1);
    g->addWidget(lblSnapshotFolder, 2, 0, 1, 2);
    g->addWidget(edSnapshot, 3, 0);
    g->addWidget(btnSnapshot, 3, 1);
    gen->addWidget(gbOutput);

    rgImageFormats = new QGroupBox(TabGeneral);
    rgImageFormats->setObjectName(QStringLiteral("rgImageFormats"));
    rgImageFormatsGroup = new QButtonGroup(this);
    auto* fr = new QHBoxLayout(rgImageFormats);
    // Button ids 0 to 5 follow this list and are the value stored as ImageFormats, so reordering
    // the list changes the meaning of saved settings.
    const char* formats[] = {"BMP", "JPEG", "GIF", "PNG", "TIFF", "HDP"};
    for (int i = 0; i < 6; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(formats[i]), rgImageFormats);
        rgImageFormatsGroup->addButton(r, i);
        fr->addWidget(r);
    }
    gen->addWidget(rgImageFormats);

    chkAutoOpt = new QCheckBox(TabGeneral);
    chkAutoOpt->setObjectName(QStringLiteral("chkAutoOpt"));
    chbAutoLoadSubtitle = new QCheckBox(TabGeneral);
    chbAutoLoadSubtitle->setObjectName(QStringLiteral("chbAutoLoadSubtitle"));
    chbRealTimePreview = new QCheckBox(TabGeneral);
    chbRealTimePreview->setObjectName(QStringLiteral("chbRealTimePreview"));
    chbCheckNewVer = new QCheckBox(TabGeneral);
    chbCheckNewVer->setObjectName(QStringLiteral("chbCheckNewVer"));
    // Hidden. LoadPreferences always sets this value to true, and ApplyValues saves whatever the
    // box holds.
    chbCheckNewVer->setVisible(false);
    for (QCheckBox* c : {chkAutoOpt, chbAutoLoadSubtitle, chbRealTimePreview, chbCheckNewVer})
        gen->addWidget(c);
    gen->addStretch(1);
    // The title is set later in UpdateLanguage through tab index 1, which holds only while this
    // page is added second.
    PageControl->addTab(TabGeneral, QString());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);

    // Tab goes through each page top to bottom, then to the buttons.
    QList<QWidget*> order{PageControl->tabBar()};
    for (QAbstractButton* b : rgThreadPriorityGroup->buttons())
        order << b;
    order << ThreadMode << cmbAfterConversionDone << edOutPath << btnOutPath << edSnapshot << btnSnapshot;
    for (QAbstractButton* b : rgImageFormatsGroup->buttons())
        order << b;
    order << chkAutoOpt << chbAutoLoadSubtitle << chbRealTimePreview << btnOK << btnCancel;
    // Each setTabOrder call links one neighbouring pair, so n widgets take n-1 calls to build the
    // whole chain.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(btnOK, &QPushButton::clicked, this, &TfrmMainSet::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMainSet::btnCancelClick);
    connect(btnOutPath, &QPushButton::clicked, this, &TfrmMainSet::OnOutputFolderButton);
    connect(btnSnapshot, &QPushButton::clicked, this, &TfrmMainSet::OnSnapshotFolderButton);
    setMinimumWidth(520);
}

// Rewrites every caption, so it can run again after a language change.
void TfrmMainSet::UpdateLanguage() {
    setWindowTitle(Tr(LK::Options_Title));
    rgThreadPriority->setTitle(Tr(LK::Options_Priority));
    const LK prio[] = {LK::Options_Lower, LK::Options_Normal, LK::Options_Highter};
    for (int i = 0; i < 3; ++i)
        rgThreadPriorityGroup->button(i)->setText(Tr(prio[i]));
    lblProcesses->setText(Tr(LK::Options_Processes));
    chbMultiThreadingEncoding->setText(Tr(LK::Options_MTE));
    PageControl->setTabText(1, Tr(LK::Options_General));
    lblAfterDone->setText(Tr(LK::Options_AfterConDone) + QStringLiteral(" : "));
    // Clearing the list resets its current index, which is why the constructor calls LoadValues
    // after this to select the stored entry.
    cmbAfterConversionDone->clear();
    // Entry positions 0 to 5 are the stored AfterConversionDoneMode values and match the clamp in
    // LoadValues.
    for (LK k : {LK::Options_NoAction, LK::Options_OpenFolder, LK::Options_Exit, LK::Options_Shutdown,
                 LK::Options_Hibernate, LK::Options_Standby})
        cmbAfterConversionDone->addItem(Tr(k));
    OfferPowerChoices(*cmbAfterConversionDone);
    gbOutput->setTitle(Tr(LK::Options_Output));
    lblOutputAVFolder->setText(Tr(LK::Options_OutputAVFolder));
    lblSnapshotFolder->setText(Tr(LK::Options_SnapshotFolder));
    rgImageFormats->setTitle(Tr(LK::Options_SnapshotFormats));
    chkAutoOpt->setText(Tr(LK::Options_AutoOpt));
    chbAutoLoadSubtitle->setText(Tr(LK::Options_AutoLoadSubtitle));
    chbRealTimePreview->setText(Tr(LK::Options_ShowRealtimePreview));
    chbCheckNewVer->setText(Tr(LK::Options_CheckNewVer));
    btnOK->setText(Tr(LK::Options_OK));
    btnCancel->setText(Tr(LK::Options_Cancel));
    // Marks the entry equal to the CPU thread count. For example, 4 threads turns item 3 into "4 (
    // Recommended )" in the current language. A count of 0, or one above the 20 items, marks
    // nothing.
    const int cpus = state_.CPUThreadsCount;
    if (cpus >= 1 && cpus <= ThreadMode->count())
        ThreadMode->setItemText(cpus - 1, QString::number(cpus) + QStringLiteral(" ( ") + Tr(LK::Options_Recommended) +
                                              QStringLiteral(" )"));
}

void TfrmMainSet::LoadValues() {
    PageControl->setCurrentIndex(0);
    // Out-of-range stored counts are pulled into 1..20 before the offset is applied: 0 selects
    // item 0 and 25 selects item 19.
    ThreadMode->setCurrentIndex(std::clamp<int>(state_.ThreadCount, 1, 20) - 1);
    // Priorities 2..4 map to buttons 0..2. A stored 7 clamps to 4 and checks button 2, so one
    // button is always checked.
    rgThreadPriorityGroup->button(std::clamp<int>(state_.ThreadPriority, 2, 4) - 2)->setChecked(true);
    cmbAfterConversionDone->setCurrentIndex(std::clamp<int>(state_.AfterConversionDoneMode, 0, 5));
    // Clamping keeps the id inside the six buttons, so button() never returns null here.
    rgImageFormatsGroup->button(std::clamp<int>(state_.ImageFormats, 0, 5))->setChecked(true);
    chbRealTimePreview->setChecked(state_.ShowRTPreview);
    chbRealTimePreview->setVisible(true);
    edOutPath->setText(state_.OutPath);
    edSnapshot->setText(state_.SnapshotFolder);
    chbCheckNewVer->setChecked(state_.AutoCheckNewVer);
    chkAutoOpt->setChecked(state_.AutoOpt);
    chbAutoLoadSubtitle->setChecked(state_.AutoLoadSubtitle);
    chbMultiThreadingEncoding->setChecked(state_.MultiThreadingEncoding);
}

// Each call writes exactly one key. On refusal, the preferences file's own message is shown here,
// so callers only need the returned result.
bool TfrmMainSet::Save(const QString& key, const QString& value) {
    if (prefs_.SaveOptionStr(key, value))
        return true;
    ShowUnhandledError(this, prefs_.LastError());
    return false;
}

bool TfrmMainSet::SaveInt(const QString& key, long long value) { return Save(key, QString::number(value)); }

// Copies the controls into the state first and saves afterwards. Indices are turned back into
// stored values with the offsets LoadValues used: +1 for the count and +2 for the priority.
bool TfrmMainSet::ApplyValues() {
    state_.ThreadCount = static_cast<uint8_t>(ThreadMode->currentIndex() + 1);
    // checkedId is 0..2 here because LoadValues always checks one button, and a QButtonGroup is
    // exclusive by default.
    state_.ThreadPriority = static_cast<uint8_t>(rgThreadPriorityGroup->checkedId() + 2);
    // The engine takes the new priority here once conversion exists.
    state_.AfterConversionDoneMode = static_cast<uint8_t>(cmbAfterConversionDone->currentIndex());
    state_.ImageFormats = static_cast<uint8_t>(rgImageFormatsGroup->checkedId());
    state_.ShowRTPreview = chbRealTimePreview->isChecked();
    state_.AutoCheckNewVer = chbCheckNewVer->isChecked();
    state_.MultiThreadingEncoding = chbMultiThreadingEncoding->isChecked();
    // A refused write stops here; the values set so far stay applied.
    if (!SaveInt(QStringLiteral("ThreadCount"), state_.ThreadCount) ||
        !SaveInt(QStringLiteral("ThreadPriority"), state_.ThreadPriority) ||
        !SaveInt(QStringLiteral("AfterDone"), state_.AfterConversionDoneMode) ||
        !SaveInt(QStringLiteral("ImageFormats"), state_.ImageFormats) ||
        !SaveInt(QStringLiteral("ShowRTPreview"), state_.ShowRTPreview ? 1 : 0) ||
        !SaveInt(QStringLiteral("AutoCheckNewVer"), state_.AutoCheckNewVer ? 1 : 0))
        return false;
    // AutoOpt and AutoLoadSubtitle reach the state only after every earlier key was written. If
    // one of those writes is refused, their previous values stay in effect.
    state_.AutoOpt = chkAutoOpt->isChecked();
    if (!SaveInt(QStringLiteral("AutoOpt"), state_.AutoOpt ? 1 : 0))
        return false;
    state_.AutoLoadSubtitle = chbAutoLoadSubtitle->isChecked();
    if (!SaveInt(QStringLiteral("AutoLoadSubtitle"), state_.AutoLoadSubtitle ? 1 : 0))
        return false;
    // The result of this last write becomes the method's result.
    return SaveInt(QStringLiteral("MTE"), state_.MultiThreadingEncoding ? 1 : 0);
}

// Checks and stores the two folders in order, output first. An invalid folder always blocks
// closing, even on Cancel, and moves focus to the offending field.
bool TfrmMainSet::CloseCheck(bool cancelling) {
    // A refused write has shown its message; Cancel still closes (the values stay in effect for
    // this run), so a read-only or full disk never traps the user in the dialog.
    auto stored = [&](const QString& key, const QString& value) { return Save(key, value) || cancelling; };
    const QString out = edOutPath->text();
    // Requires a non-blank absolute path to an existing directory, as IsUsableFolder checks.
    if (!IsUsableFolder(out)) {
        MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), Tr(LK::Dialog_InvalidDir));
        edOutPath->setFocus();
        return false;
    }
    // The state keeps the form with a trailing '/', while the file receives the text exactly as it
    // stands in the field.
    state_.OutPath = WithTrailingSlash(out);
    if (!stored(QStringLiteral("VideoOPP"), out))
        return false;
    // Reached only when the output folder was stored, or when Cancel forgave a refused write.
    const QString snap = edSnapshot->text();
    if (!IsUsableFolder(snap)) {
        MsgBox(this, QMessageBox::Critical, Tr(LK::Dialog_CaptionError), Tr(LK::Dialog_InvalidSnapshotDir));
        edSnapshot->setFocus();
        return false;
    }
    state_.SnapshotFolder = WithTrailingSlash(snap);
    return stored(QStringLiteral("ImgOPP"), snap);
}

// ApplyValues runs before the folder check. If a folder is then rejected, the other settings are
// already in the state and in the file while the dialog stays open.
void TfrmMainSet::btnOKClick() {
    if (!ApplyValues())
        return;
    // QDialog::done is called directly to bypass the override, which would call back into
    // btnOKClick and never return.
    if (CloseCheck(false))
        QDialog::done(QDialog::Accepted);
}

// Cancel undoes nothing that an earlier OK attempt already saved; it only validates and stores the
// two folders.
void TfrmMainSet::btnCancelClick() {
    if (CloseCheck(true))
        QDialog::done(QDialog::Rejected);
}

// Any result other than Rejected is handled like OK.
void TfrmMainSet::done(int r) {
    // Escape and the window manager also close through here: the close check still runs.
    if (r == QDialog::Rejected)
        btnCancelClick();
    else
        btnOKClick();
}

void TfrmMainSet::OnOutputFolderButton() {
    // The chooser starts at the folder currently in the field.
    const QString dir = ChooseFolder(this, Tr(LK::Main_SelectOutputDialogTitle), edOutPath->text());
    if (dir.isEmpty())
        return;
    // A refused drive leaves the field unchanged. The only feedback is the message the helper
    // itself shows.
    if (RefuseOpticalDrive(this, dir))
        return;
    edOutPath->setText(WithTrailingSlash(dir)); // stored when the dialog closes
}

void TfrmMainSet::OnSnapshotFolderButton() {
    // Unlike the output folder, the snapshot folder goes into the state and the file at once, and
    // the chooser starts at the state's folder rather than the field text. A refused write has
    // already shown its message through Save, and CloseCheck writes ImgOPP again later.
    const QString dir = ChooseFolder(this, Tr(LK::Main_SelectSnapShotDialogTitle), state_.SnapshotFolder);
    if (dir.isEmpty())
        return;
    if (RefuseOpticalDrive(this, dir))
        return;
    edSnapshot->setText(dir);
    state_.SnapshotFolder = WithTrailingSlash(dir);
    Save(QStringLiteral("ImgOPP"), dir);
}

} // namespace clivora
