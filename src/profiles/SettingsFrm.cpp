/*
 * A dialog that shows one catalogue profile's options in per-stream lists, lets the user change
 * them, and stores the result in the profile table, the attached task and, in some cases, the
 * catalogue file. Two picture lists choose category and profile. Changing the category refills the
 * profile list from catalogue_.sgProfile and selects the remembered row profileTag_; changing the
 * profile parses a profile string into the option lists. While a task is attached through
 * FOutFileSet, a selection not made by the user shows the task's own string instead of the
 * table's. Save As, Modify and Delete run through the user-defined dialog and the host callbacks,
 * which keep the opener's lists in step.
 */
#include "profiles/SettingsFrm.h"

#include "i18n/Language.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileStr.h"
#include "profiles/TOutFileSet.h"
#include "profiles/UserDefined.h"
#include "ui/Dialogs.h"
#include "ui/PictureComboBox.h"

#include <QAction>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace clivora {

namespace {

// The translated word for keeping the source value; lists show it and checks compare against it in
// the current language.
QString Original() {
    return Tr(LK::OutputSettings_Original);
}

// Every option list starts choose-only; UpdateEditShow makes the numeric ones editable for user
// profiles.
QComboBox* ValueList(QWidget* parent, const char* name) {
    auto* cb = new QComboBox(parent);
    cb->setObjectName(QString::fromLatin1(name));
    cb->setInsertPolicy(QComboBox::NoInsert); // a typed value joins the list only when it is saved
    cb->setMinimumWidth(150);
    return cb;
}

QLabel* Label(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Entries and selection of one list. A value that is no entry is shown as typed text in an
// editable list; a choose-only list shows it as its first entry, so the profile's own value is
// what OK keeps unless the user picks another.
void ApplyList(QComboBox* cb, const TValueList& l) {
    // Signals are blocked so that refilling the list does not fire change handlers halfway
    // through.
    const QSignalBlocker block(cb);
    cb->clear();
    cb->addItems(l.Items);
    if (l.Index >= 0) {
        cb->setCurrentIndex(l.Index);
    } else if (cb->isEditable()) {
        cb->setCurrentIndex(-1);
        cb->setEditText(l.Text);
    } else if (!l.Text.isEmpty()) {
        // The inserted entry sits ahead of the listed choices and shifts them down by one.
        cb->insertItem(0, l.Text);
        cb->setCurrentIndex(0);
    }
}

} // namespace

// Builds the widgets, wires the signals and sets the texts; the option lists stay empty until Open
// selects a profile.
TfrmSettings::TfrmSettings(TProfileCatalogue& catalogue, TSettingsHost host, QWidget* parent)
    : QDialog(parent), catalogue_(catalogue), host_(std::move(host)) {
    setObjectName(QStringLiteral("TfrmSettings"));
    auto* v = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    lblProfile = Label(this, "lblProfile");
    cbxProfile1 = new TPictureComboBox(this);
    cbxProfile1->setObjectName(QStringLiteral("cbxProfile1"));
    cbxProfile1->setMinimumWidth(200);
    cbxProfile2 = new TPictureComboBox(this);
    cbxProfile2->setObjectName(QStringLiteral("cbxProfile2"));
    cbxProfile2->setMinimumWidth(280);
    top->addWidget(lblProfile);
    top->addWidget(cbxProfile1);
    top->addWidget(cbxProfile2, 1);
    v->addLayout(top);

    // One group per stream: label, list, unit.
    auto group = [this](QGroupBox*& box, const char* name) {
        box = new QGroupBox(this);
        box->setObjectName(QString::fromLatin1(name));
        auto* g = new QGridLayout(box);
        g->setColumnStretch(1, 1);
        return g;
    };
    auto row = [](QGridLayout* g, QLabel* label, QComboBox* cb, const char* unit) {
        const int r = g->rowCount();
        g->addWidget(label, r, 0);
        g->addWidget(cb, r, 1);
        if (unit) g->addWidget(new QLabel(QString::fromLatin1(unit)), r, 2);
    };
    QGridLayout* gv = group(gbVideo, "gbVideo");
    lblResolution = Label(gbVideo, "lblResolution");
    cmbResolution = ValueList(gbVideo, "cmbResolution");
    lblVEncoder = Label(gbVideo, "lblVEncoder");
    cmbVEncoder = ValueList(gbVideo, "cmbVEncoder");
    lblFramRate = Label(gbVideo, "lblFramRate");
    cmbFrameRate = ValueList(gbVideo, "cmbFrameRate");
    lblVBitRate = Label(gbVideo, "lblVBitRate");
    cmbVBitRate = ValueList(gbVideo, "cmbVBitRate");
    row(gv, lblResolution, cmbResolution, nullptr);
    row(gv, lblVEncoder, cmbVEncoder, nullptr);
    row(gv, lblFramRate, cmbFrameRate, "fps");
    row(gv, lblVBitRate, cmbVBitRate, "kbps");
    QGridLayout* ga = group(gbAudio, "gbAudio");
    lblSampleRate = Label(gbAudio, "lblSampleRate");
    cmbSampleRate = ValueList(gbAudio, "cmbSampleRate");
    lblAEncoder = Label(gbAudio, "lblAEncoder");
    cmbAEncoder = ValueList(gbAudio, "cmbAEncoder");
    lblChannel = Label(gbAudio, "lblChannel");
    cmbChannel = ValueList(gbAudio, "cmbChannel");
    // Three fixed entries whose texts UpdateLanguage sets; a profile's channel setting is chosen
    // by index into them.
    cmbChannel->addItems({QString(), QString(), QString()});
    lblABitRate = Label(gbAudio, "lblABitRate");
    cmbABitRate = ValueList(gbAudio, "cmbABitRate");
    row(ga, lblSampleRate, cmbSampleRate, "Hz");
    row(ga, lblAEncoder, cmbAEncoder, nullptr);
    row(ga, lblChannel, cmbChannel, nullptr);
    row(ga, lblABitRate, cmbABitRate, "kbps");
    auto* groups = new QHBoxLayout;
    groups->addWidget(gbVideo, 1);
    groups->addWidget(gbAudio, 1);
    v->addLayout(groups);

    auto* buttons = new QHBoxLayout;
    btnSaveAs = new QPushButton(this);
    btnSaveAs->setObjectName(QStringLiteral("btnSaveAs"));
    pupSaveAs = new QMenu(btnSaveAs);
    pupmenuSaveas = pupSaveAs->addAction(QString());
    pupmenuSaveas->setObjectName(QStringLiteral("pupmenuSaveas"));
    pupmenuDelete = pupSaveAs->addAction(QString());
    pupmenuDelete->setObjectName(QStringLiteral("pupmenuDelete"));
    pupmenuModify = pupSaveAs->addAction(QString());
    pupmenuModify->setObjectName(QStringLiteral("pupmenuModify"));
    // Delete and Modify stay disabled until cbxProfile2Change finds a user-defined profile.
    pupmenuDelete->setEnabled(false);
    pupmenuModify->setEnabled(false);
    btnSaveAs->setMenu(pupSaveAs);
    btnDefault = new QPushButton(this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    btnApplyToAll = new QPushButton(this);
    btnApplyToAll->setObjectName(QStringLiteral("btnApplyToAll"));
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Auto-default is turned off on every button and OK is made the default again, so only OK
    // answers Enter.
    for (QPushButton* b : {btnSaveAs, btnDefault, btnApplyToAll, btnOK, btnCancel})
        b->setAutoDefault(false);
    btnOK->setDefault(true);
    buttons->addWidget(btnSaveAs);
    buttons->addWidget(btnDefault);
    buttons->addStretch(1);
    buttons->addWidget(btnApplyToAll);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);

    // activated comes from the user's own choice, so these calls pass fromUser true; Open selects
    // with fromUser false.
    connect(cbxProfile1, &QComboBox::activated, this, [this](int i) { SelectCategory(i, true); });
    connect(cbxProfile2, &QComboBox::activated, this, [this](int i) { SelectProfile(i, true); });
    connect(pupmenuSaveas, &QAction::triggered, this, &TfrmSettings::pupmenuSaveasClick);
    connect(pupmenuModify, &QAction::triggered, this, &TfrmSettings::pupmenuModifyClick);
    connect(pupmenuDelete, &QAction::triggered, this, &TfrmSettings::pupmenuDeleteClick);
    connect(btnDefault, &QPushButton::clicked, this, &TfrmSettings::btnDefaultClick);
    connect(btnApplyToAll, &QPushButton::clicked, this, &TfrmSettings::btnApplytoAllClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSettings::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);
    // Leaving the frame size list checks it; typing into it is filtered.
    cmbResolution->installEventFilter(this);

    UpdateLanguage();
    // Tag 0 means the dialog was not confirmed; btnOKClick sets 1 and OkPressed reads it.
    btnOK->setProperty("Tag", 0);
}

void TfrmSettings::UpdateLanguage() {
    setWindowTitle(Tr(LK::Settings_Title));
    lblProfile->setText(Tr(LK::Settings_Profile));
    gbVideo->setTitle(Tr(LK::Settings_Video));
    lblResolution->setText(Tr(LK::Settings_Resolution));
    lblVEncoder->setText(Tr(LK::Settings_Encoder));
    lblFramRate->setText(Tr(LK::Settings_FrameRate));
    lblVBitRate->setText(Tr(LK::Settings_BitRate));
    gbAudio->setTitle(Tr(LK::Settings_Audio));
    lblSampleRate->setText(Tr(LK::Settings_SampleRate));
    lblAEncoder->setText(Tr(LK::Settings_Encoder));
    lblChannel->setText(Tr(LK::Settings_Channel));
    lblABitRate->setText(Tr(LK::Settings_BitRate));
    cmbChannel->setItemText(0, Original());
    cmbChannel->setItemText(1, Tr(LK::Settings_Channel1));
    cmbChannel->setItemText(2, Tr(LK::Settings_Channel2));
    btnSaveAs->setText(Tr(LK::Settings_SaveAs));
    pupmenuSaveas->setText(Tr(LK::Settings_SaveAs));
    pupmenuDelete->setText(Tr(LK::Settings_Menu_Delete));
    pupmenuModify->setText(Tr(LK::Settings_Menu_Modify));
    btnDefault->setText(Tr(LK::Settings_Default));
    btnApplyToAll->setText(Tr(LK::Settings_Applytoall));
    btnOK->setText(Tr(LK::Settings_OK));
    btnCancel->setText(Tr(LK::Settings_Cancel));
}

void TfrmSettings::showEvent(QShowEvent* e) {
    // Editability is set from the selected category each time the dialog is shown.
    UpdateEditShow();
    QDialog::showEvent(e);
}

void TfrmSettings::Open(int category, int profile) {
    // Stored before selecting, since cbxProfile1Change reads it to pick the row. fromUser is
    // false, so with a task attached the task's own string is shown.
    profileTag_ = profile;
    SelectCategory(category);
}

bool TfrmSettings::OkPressed() const {
    return btnOK->property("Tag").toInt() == 1;
}

// Searches the category list as shown rather than the catalogue, so it follows categories added or
// removed in this dialog; -1 when none matches.
int TfrmSettings::UserCategory() const {
    const QString ud = TProfileCatalogue::UserDefinedName();
    for (int i = 0; i < cbxProfile1->count(); ++i)
        if (cbxProfile1->itemText(i).compare(ud, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TfrmSettings::GetStrs() const {
    // The current indices address the table cell; an index of -1 gives an empty string, because At
    // refuses negative indices.
    return catalogue_.sgProfile.At(cbxProfile1->currentIndex(), cbxProfile2->currentIndex());
}

QString TfrmSettings::GetTitle() const {
    return ProfileName(GetStrs());
}

void TfrmSettings::SelectCategory(int index, bool fromUser) {
    {
        // The list's signals are held while the index is set, and the handler is then called once
        // with the given fromUser.
        const QSignalBlocker block(cbxProfile1);
        cbxProfile1->setCurrentIndex(index);
    }
    cbxProfile1Change(fromUser);
}

void TfrmSettings::SelectProfile(int index, bool fromUser) {
    {
        const QSignalBlocker block(cbxProfile2);
        cbxProfile2->setCurrentIndex(index);
    }
    cbxProfile2Change(fromUser);
}

void TfrmSettings::cbxProfile1Change(bool fromUser) {
    {
        const QSignalBlocker block(cbxProfile2);
        cbxProfile2->clear();
        const int c = cbxProfile1->currentIndex();
        // The count is the category title minus one, as in the catalogue: a title of "4" lists
        // three profiles. Each entry's picture comes from the index inside the value, or 0 when it
        // does not parse.
        const int n = c < 0 ? 0 : cbxProfile1->Title(c).toInt() - 1;
        for (int a = 0; a < n; ++a) {
            const QString str = catalogue_.sgProfile.At(c, a);
            const QString name = ProfileName(str);
            cbxProfile2->AddItem(name, name,
                                 ProfileValueImageIndex(str.section(QStringLiteral("||"), 2)).value_or(0));
        }
    }
    // An out-of-range remembered row falls back to the first profile. An empty category selects
    // nothing, and the option lists keep their previous contents.
    if (cbxProfile2->count() > 0)
        SelectProfile(profileTag_ >= 0 && profileTag_ < cbxProfile2->count() ? profileTag_ : 0, fromUser);
    UpdateEditShow();
}

void TfrmSettings::cbxProfile2Change(bool fromUser) {
    // The remembered row is used once and reset, so a later category change opens at the first
    // profile.
    profileTag_ = 0;
    // On opening the task's own parameters are shown; once another profile is picked, the table's.
    const QString str = !FOutFileSet || fromUser ? GetStrs() : FOutFileSet->ProfileStr;
    GetProfileOptions(str);
    CurUserDifinedCaption.clear();
    pupmenuDelete->setEnabled(false);
    pupmenuModify->setEnabled(false);
    // A user profile is recognised by the category prefix of the shown string, so a task string
    // from the user category also enables Modify and Delete; the caption is the key field.
    if (str.startsWith(TProfileCatalogue::UserDefinedName() + QStringLiteral("||"))) {
        pupmenuDelete->setEnabled(true);
        pupmenuModify->setEnabled(true);
        CurUserDifinedCaption = str.section(QStringLiteral("||"), 1, 1);
    }
}

// setEditable creates or drops the line edit, so the shown text and index are carried across, and
// the key filter is installed on the new line edit.
void TfrmSettings::SetEditable(QComboBox* cb, bool on) {
    if (cb->isEditable() == on) return;
    const QString text = cb->currentText();
    const int index = cb->currentIndex();
    cb->setEditable(on);
    if (on) {
        cb->setInsertPolicy(QComboBox::NoInsert);
        cb->lineEdit()->installEventFilter(this);
        cb->setEditText(text);
    } else if (index >= 0) {
        cb->setCurrentIndex(index);
    }
}

void TfrmSettings::UpdateEditShow() {
    // The user's own profiles take typed values; the shipped ones offer their lists only.
    const bool on = cbxProfile1->currentIndex() >= 0 && cbxProfile1->currentIndex() == UserCategory();
    // Only the four numeric lists can take typed values; encoders, sample rate and channel stay
    // choose-only.
    for (QComboBox* cb : {cmbResolution, cmbFrameRate, cmbVBitRate, cmbABitRate})
        SetEditable(cb, on);
}

void TfrmSettings::GetProfileOptions(const QString& str) {
    // Editability is settled before filling, because ApplyList places an unlisted value
    // differently in editable and choose-only lists.
    UpdateEditShow();
    const TProfileChoices c = ParseProfileChoices(str, Original());
    ApplyList(cmbResolution, c.Resolution);
    ApplyList(cmbVEncoder, c.VEncoder);
    ApplyList(cmbFrameRate, c.FrameRate);
    ApplyList(cmbVBitRate, c.VBitRate);
    ApplyList(cmbSampleRate, c.SampleRate);
    ApplyList(cmbAEncoder, c.AEncoder);
    // Channel is chosen by index into the three fixed entries, not by text.
    cmbChannel->setCurrentIndex(c.Channel);
    ApplyList(cmbABitRate, c.ABitRate);
    cmbChannel->setItemText(0, Original());
    cmbChannel->setItemText(1, Tr(LK::Settings_Channel1));
    cmbChannel->setItemText(2, Tr(LK::Settings_Channel2));
    // For profiles without video the group is disabled, and CheckValues and cmbResolutionExit then
    // skip the video checks.
    gbVideo->setEnabled(c.VideoEnabled());
}

TSettingsTexts TfrmSettings::Texts() const {
    TSettingsTexts t;
    t.Resolution = cmbResolution->currentText();
    t.VEncoder = cmbVEncoder->currentText();
    t.FrameRate = cmbFrameRate->currentText();
    t.VBitRate = cmbVBitRate->currentText();
    t.SampleRate = cmbSampleRate->currentText();
    t.AEncoder = cmbAEncoder->currentText();
    t.Channel = cmbChannel->currentIndex();
    t.ABitRate = cmbABitRate->currentText();
    return t;
}

// Builds the value from the table's string and the shown texts, and asks ProfileRefusal about it
// against the task. Only then are the table cell and the task changed. value is handed back to the
// caller even when the value is refused.
bool TfrmSettings::SaveProfileOptions(int c, int p, QString& value, bool save) {
    const QString tableStr = catalogue_.sgProfile.At(c, p);
    const TProfileParts parts = SplitProfileString(tableStr);
    value = BuildProfileValue(tableStr, Texts(), Original());
    const QString str = MakeProfileString(parts.Category, parts.Key, value);
    // The engine would refuse the task's options: say what, and change nothing.
    if (const QString why = ProfileRefusal(str, FOutFileSet); !why.isEmpty()) {
        MsgBox(this, QMessageBox::Warning, Tr(LK::Dialog_CaptionError),
               QStringLiteral("The profile \"%1\" cannot be used with these values: %2").arg(parts.Key, why));
        return false;
    }
    catalogue_.sgProfile.Set(c, p, str);
    if (FOutFileSet) FOutFileSet->ProfileStr = str;
    // The edit holds for this run even when the file cannot take it.
    if (save && !catalogue_.WriteProfileValue(parts.Category, parts.Key, value))
        MsgBox(this, QMessageBox::Warning, Tr(LK::Dialog_CaptionError),
               QStringLiteral("The profile \"%1\" could not be saved in %2 (%3). The change holds until the "
                              "program is closed.")
                   .arg(parts.Key, catalogue_.Path(), catalogue_.LastError()));
    return true;
}

// Only the four typed lists can be reported bad; None gives nullptr, and CheckValues never passes
// it.
QComboBox* TfrmSettings::ListOf(TSettingsField field) const {
    switch (field) {
    case TSettingsField::Resolution:
        return cmbResolution;
    case TSettingsField::FrameRate:
        return cmbFrameRate;
    case TSettingsField::VBitRate:
        return cmbVBitRate;
    case TSettingsField::ABitRate:
        return cmbABitRate;
    case TSettingsField::None:
        break;
    }
    return nullptr;
}

bool TfrmSettings::CheckValues() {
    const TSettingsField bad = CheckSettingsValues(Texts(), gbVideo->isEnabled(), Original());
    if (bad == TSettingsField::None) return true;
    // checking_ stays set while the message box is up, so the focus loss the box causes does not
    // start cmbResolutionExit's own message.
    checking_ = true;
    ListOf(bad)->setFocus();
    MsgBox(this, QMessageBox::Warning, Tr(LK::Dialog_CaptionError), Tr(LK::Dialog_InputWrong));
    ListOf(bad)->setFocus();
    checking_ = false;
    return false;
}

bool TfrmSettings::cmbResolutionExit() {
    const QString text = cmbResolution->currentText();
    // Passes without a check when the video group is off or the text is the translated Original.
    if (!gbVideo->isEnabled() || text == Original() || FrameSizeTextAccepted(text)) return true;
    checking_ = true;
    MsgBox(this, QMessageBox::Warning, Tr(LK::Dialog_CaptionError), Tr(LK::Dialog_InputWrong));
    cmbResolution->setFocus();
    checking_ = false;
    return false;
}

bool TfrmSettings::eventFilter(QObject* watched, QEvent* event) {
    // Keys are filtered on both the list and its line edit, because typed keys go to the line edit
    // once the list is editable.
    const bool resolution = watched == cmbResolution || watched == cmbResolution->lineEdit();
    if (resolution && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        const QString text = k->text();
        // Typed characters other than digits, "*", backspace and tab are dropped; keys that type
        // nothing (arrows, Delete) work as usual.
        if (!text.isEmpty() && text[0].isPrint() && !FrameSizeKeyAccepted(text[0])) return true;
    }
    // checking_ keeps a focus loss caused by an open message box from raising a second one.
    if (watched == cmbResolution && event->type() == QEvent::FocusOut && !checking_) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // The list's own drop-down and a message box take the focus without leaving the list.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
            cmbResolution->isEditable())
            cmbResolutionExit();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSettings::btnOKClick() {
    if (!CheckValues()) return;
    const int c = cbxProfile1->currentIndex();
    QString value;
    // The file is written only for the user category; an edited shipped profile changes only the
    // table and the task.
    if (!SaveProfileOptions(c, cbxProfile2->currentIndex(), value, c == UserCategory())) return;
    btnOK->setProperty("Tag", 1);
    accept();
}

void TfrmSettings::btnDefaultClick() {
    if (!CheckValues()) return;
    QString value;
    // Unlike OK, this writes the file whatever the category and keeps the dialog open.
    if (SaveProfileOptions(cbxProfile1->currentIndex(), cbxProfile2->currentIndex(), value, true))
        btnOK->setFocus();
}

void TfrmSettings::btnApplytoAllClick() {
    const int c = cbxProfile1->currentIndex();
    const int p = cbxProfile2->currentIndex();
    QString value;
    if (!SaveProfileOptions(c, p, value, false)) return;
    // The host gets the task's string when a task is attached, or else the table's; nothing is
    // written to the file here.
    if (host_.SettingsApplyToAll)
        host_.SettingsApplyToAll(FOutFileSet ? FOutFileSet->ProfileStr : catalogue_.sgProfile.At(c, p), c, p);
}

void TfrmSettings::btnCancelClick() {
    reject();
}

void TfrmSettings::UpdateSaveAsProfile(bool Ainedx, int AimageIndex, const QString& Astr,
                                       const QString& Acaption, const QString& Atitle) {
    // Ainedx is true when the user category is already listed, taken to be the last category. The
    // new profile is then appended and the title count raised, so "3" becomes "4". Otherwise the
    // category is added with title "2" (one profile). Either way, selecting the category refills
    // the profile list from the table's column.
    if (Ainedx) {
        const int ud = cbxProfile1->count() - 1;
        cbxProfile2->AddItem(Acaption, Atitle, AimageIndex);
        cbxProfile1->SetTitle(ud, QString::number(cbxProfile1->Title(ud).toInt() + 1));
        SelectCategory(ud, true);
        SelectProfile(cbxProfile2->count() - 1, true);
    } else {
        cbxProfile1->AddItem(TProfileCatalogue::UserDefinedName(), QStringLiteral("2"), 0);
        cbxProfile2->clear();
        SelectCategory(cbxProfile1->count() - 1, true);
    }
    if (host_.UpdateSaveAsProfile) host_.UpdateSaveAsProfile(Ainedx, AimageIndex, Astr, Acaption, Atitle);
}

void TfrmSettings::pupmenuSaveasClick() {
    TfrmUserDefined dlg(catalogue_, this);
    dlg.edTitle->setText(GetTitle());
    dlg.Str = GetStrs();
    dlg.Prepare();
    const int image = cbxProfile2->ImageIndex(cbxProfile2->currentIndex());
    // Read before the dialog runs, so it reflects the category list as it was when Save As was
    // chosen.
    const bool listed = UserCategory() >= 0;
    ExecDialog(dlg);
    const QString T = dlg.edTitle->text();
    // SaveMode 0 adds a profile; SaveMode 1 selects row Mindex2 of the last category and retitles
    // it.
    if (dlg.SaveMode == 0) {
        UpdateSaveAsProfile(listed, image, dlg.ResultStr, T, T);
    } else if (dlg.SaveMode == 1) {
        // An overwritten profile keeps its place and takes the typed title.
        profileTag_ = dlg.Mindex2;
        SelectCategory(cbxProfile1->count() - 1, true);
        SelectProfile(dlg.Mindex2, true);
        cbxProfile2->SetTitle(dlg.Mindex2, T);
        cbxProfile2->SetCaption(dlg.Mindex2, T);
        if (host_.UpdateModifyProfile) host_.UpdateModifyProfile(dlg.Mindex2, T, T);
    }
    UpdateEditShow();
}

void TfrmSettings::pupmenuModifyClick() {
    TfrmUserDefined dlg(catalogue_, this);
    // Tag 1 is set on the user-defined dialog before Prepare, which tells it apart from the Save
    // As dialog that leaves Tag unset.
    dlg.setProperty("Tag", 1);
    dlg.edTitle->setText(GetTitle());
    dlg.Str = GetStrs();
    dlg.Prepare();
    ExecDialog(dlg);
    // Only a reported change touches the table, the lists and the host.
    if (!dlg.Modified) return;
    const QString T = dlg.edTitle->text();
    const int c = cbxProfile1->currentIndex();
    const int p = cbxProfile2->currentIndex();
    catalogue_.sgProfile.Set(c, p, dlg.ResultStr);
    cbxProfile2->SetTitle(p, T);
    cbxProfile2->SetCaption(p, T);
    CurUserDifinedCaption = T;
    if (host_.UpdateModifyProfile) host_.UpdateModifyProfile(p, T, T);
}

void TfrmSettings::pupmenuDeleteClick() {
    if (MsgBox(this, QMessageBox::Warning, Tr(LK::Dialog_DeleteProfileCaption), Tr(LK::Dialog_DeleteProfile),
               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const int c = cbxProfile1->currentIndex();
    const int i = cbxProfile2->currentIndex();
    // Only a profile selected in the user category can be deleted; the check comes after the
    // confirmation box.
    if (c != UserCategory() || i < 0) return;
    // The catalogue, the table and the opener's lists; on a refused write nothing has changed.
    if (!host_.DeleteUserProfile || !host_.DeleteUserProfile(i)) {
        MsgBox(this, QMessageBox::Warning, Tr(LK::Dialog_CaptionError),
               QStringLiteral("The profile \"%1\" could not be deleted from %2 (%3).")
                   .arg(CurUserDifinedCaption, catalogue_.Path(), catalogue_.LastError()));
        return;
    }
    const int remaining = cbxProfile2->count() - 1;
    // The title stays count plus one. With no profile left, the last category row (the user
    // category) is removed and the new last category is selected.
    cbxProfile1->SetTitle(c, QString::number(remaining + 1));
    if (remaining <= 0) {
        cbxProfile1->removeItem(cbxProfile1->count() - 1);
        if (cbxProfile1->count() > 0) SelectCategory(cbxProfile1->count() - 1, true);
        return;
    }
    // The selection keeps its row, or moves to the new last row: in rows 0 to 2, deleting row 1
    // keeps row 1 (the old row 2), and deleting row 2 selects row 1. SelectCategory then refills
    // the profile list from the table.
    profileTag_ = i < remaining ? i : remaining - 1;
    SelectCategory(c, true);
}

} // namespace clivora
