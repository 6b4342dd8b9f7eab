/*
 * Shows a title dialog for saving or renaming a user profile, and on OK writes the change to the
 * profile catalogue. The constructor builds a label, an edit box and two buttons, then sets their
 * texts. Prepare runs once, before the first show or at the first OK, and stores the title then in
 * the box as the OK button's tooltip; Rename later reads it as the old key. btnOkClick checks the
 * title, then calls Rename when the "Tag" property is 1 and SaveAs otherwise, and accepts the
 * dialog after either call whatever it did, so the caller reads the outcome from SaveMode,
 * Modified, Mindex2 and ResultStr.
 */
#include "profiles/UserDefined.h"

#include "i18n/Language.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileStr.h"
#include "ui/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace clivora {

TfrmUserDefined::TfrmUserDefined(TProfileCatalogue& catalogue, QWidget* parent)
    : QDialog(parent), catalogue_(catalogue) {
    setObjectName(QStringLiteral("TfrmUserDefined"));
    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    edTitle = new QLineEdit(this);
    edTitle->setObjectName(QStringLiteral("edTitle"));
    edTitle->setMinimumWidth(260);
    row->addWidget(lblTitle);
    row->addWidget(edTitle, 1);
    v->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TfrmUserDefined::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmUserDefined::btnCancelClick);
    // Runs last because it sets texts on the widgets created above.
    UpdateLanguage();
}

void TfrmUserDefined::UpdateLanguage() {
    setWindowTitle(Tr(LK::Saveas_WinTitle));
    lblTitle->setText(Tr(LK::Saveas_Title));
    btnOk->setText(Tr(LK::Saveas_OK));
    btnCancel->setText(Tr(LK::Saveas_Cancel));
}

void TfrmUserDefined::Prepare() {
    prepared_ = true;
    if (property("Tag").toInt() == 1)
        setWindowTitle(QStringLiteral("Modify Profile"));
    // Prepare must run while the box still holds the old title, before the user types, or Rename
    // would use the new title as the key to replace.
    btnOk->setToolTip(edTitle->text()); // the old title; the rename's old key
}

void TfrmUserDefined::showEvent(QShowEvent* e) {
    // prepared_ stays true, so a later showing keeps the first title as the old key.
    if (!prepared_)
        Prepare();
    QDialog::showEvent(e);
}

bool TfrmUserDefined::Write(const QString& title, const QString& value, const QString& oldTitle) {
    // On a refused write the error names the catalogue's path and false is returned; the callers
    // then return without touching their result fields. Save-as passes no old title.
    if (catalogue_.WriteUserProfile(title, value, oldTitle))
        return true;
    ShowUnhandledError(this, QStringLiteral("Unable to write to %1").arg(catalogue_.Path()));
    return false;
}

namespace {

// A title becomes a key of the catalogue file and a part of the profile string.
bool UsableTitle(const QString& t) {
    // Enforces each rule the warning in btnOkClick lists: "My=HD", "[HD]" and " HD" fail, "HD 720"
    // passes.
    return !t.contains(u'=') && !t.contains(QStringLiteral("||")) && !t.contains(u'[') && !t.contains(u']') &&
           !t.startsWith(u';') && !t.startsWith(u'#') && t.trimmed() == t;
}

// Keys of the catalogue file are matched without regard to case.
qsizetype IndexOfTitle(const QStringList& keys, const QString& title) {
    // The first case-insensitive match wins, so "hd" finds "HD"; -1 when there is none.
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (keys[i].compare(title, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

void TfrmUserDefined::btnOkClick() {
    // OK can come before any show, so Prepare runs here too and captures the old title before
    // edTitle is read.
    if (!prepared_)
        Prepare();
    const QString title = edTitle->text();
    // An empty title writes nothing and leaves the dialog open with the focus back in the box.
    if (title.isEmpty()) {
        edTitle->setFocus();
        return;
    }
    if (!UsableTitle(title)) {
        MsgBox(this, QMessageBox::Warning, Tr(LK::Dialog_SaveProfileCaption),
               QStringLiteral("A profile title cannot hold \"=\", \"||\", \"[\" or \"]\", begin with \";\" or \"#\", "
                              "or begin or end with a space."));
        edTitle->setFocus();
        return;
    }
    // Any other Tag, including none set (toInt gives 0), saves as.
    if (property("Tag").toInt() == 1) {
        Rename(title);
        accept();
        return;
    }
    SaveAs(title);
    accept();
}

void TfrmUserDefined::btnCancelClick() { reject(); }

void TfrmUserDefined::SaveAs(const QString& T) {
    const QString UD = TProfileCatalogue::UserDefinedName();
    const QString value = T + ProfileTail(Str);
    const QString newStr = MakeProfileString(UD, T, value);
    const QStringList keys = catalogue_.UserKeys();
    const int udIndex = catalogue_.UserCategoryIndex();
    const qsizetype existing = IndexOfTitle(keys, T);
    // Answering No leaves every result field, SaveMode included, as it was.
    if (existing >= 0 && udIndex >= 0) {
        if (MsgBox(this, QMessageBox::Warning, Tr(LK::Dialog_SaveProfileCaption),
                   QString(Tr(LK::Dialog_SaveProfile)).replace(QStringLiteral("%s"), T),
                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        const int p = static_cast<int>(existing);
        // The catalogue file is written before the grid cell changes, so a refused write leaves
        // the grid as it was.
        if (!Write(T, value))
            return;
        catalogue_.sgProfile.Set(udIndex, p, newStr);
        SaveMode = 1;
        Mindex2 = p;
        ResultStr = newStr;
        setToolTip(newStr);
        return;
    }
    if (!Write(T, value))
        return;
    // A new title becomes the next row of the user category or, when none exists yet, row 0 of a
    // new column just past the last category: with 5 categories it goes to column 5, row 0.
    const int column = udIndex >= 0 ? udIndex : static_cast<int>(catalogue_.Categories.size());
    const int row = udIndex >= 0 ? catalogue_.ProfileCount(udIndex) : 0;
    catalogue_.sgProfile.Set(column, row, newStr);
    SaveMode = 0;
    ResultStr = newStr;
    setToolTip(newStr);
}

void TfrmUserDefined::Rename(const QString& T) {
    const QString UD = TProfileCatalogue::UserDefinedName();
    // Renaming "HD" to "hd" is refused as well, since the old title still matches.
    if (IndexOfTitle(catalogue_.UserKeys(), T) >= 0) { // its own title too, in any case
        MsgBox(this, QMessageBox::Warning, Tr(LK::Dialog_SaveProfileCaption),
               QString(Tr(LK::Dialog_SaveProfile1)).replace(QStringLiteral("%s"), T));
        return;
    }
    const QString oldKey = btnOk->toolTip();
    const QString value = T + ProfileTail(Str);
    // The old key goes in the same write: a refused write loses nothing.
    if (!Write(T, value, oldKey))
        return;
    // Unlike SaveAs, the grid is not changed here; only the result fields are set, and only after
    // a successful write.
    Modified = true;
    ResultStr = MakeProfileString(UD, T, value);
    setToolTip(ResultStr);
}

} // namespace clivora
