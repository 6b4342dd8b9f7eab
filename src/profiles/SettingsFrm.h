#pragma once
// The output settings editor: shows the parameters of a profile in value lists and gives the edited
// profile to the task it was opened for (OK), to the catalogue (Save as default) or to every task
// (Apply to All); its Save as menu adds, renames and deletes the user's own profiles. Modal, made
// and freed by its opener on the user-interface thread. The profile table and the catalogue
// belong to the opener; the task's settings object belongs to its node.
#include "profiles/SettingsValues.h"

#include <QDialog>
#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace clivora {

class TOutFileSet;
class TPictureComboBox;
class TProfileCatalogue;

// What the editor asks of its opener: the opener's lists follow the user profile flows, and
// Apply to All reaches every task of the list.
struct TSettingsHost {
    std::function<void(bool Ainedx, int AimageIndex, const QString& Astr, const QString& Acaption,
                       const QString& Atitle)>
        UpdateSaveAsProfile;
    std::function<void(int index, const QString& Title, const QString& Caption)> UpdateModifyProfile;
    // Deletes user profile index from the catalogue and the table and updates the opener's lists.
    std::function<bool(int index)> DeleteUserProfile;
    std::function<void(const QString& S, int i, int j)> SettingsApplyToAll;
};

class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    TfrmSettings(TProfileCatalogue& catalogue, TSettingsHost host, QWidget* parent = nullptr);

    void UpdateLanguage();
    // Selects category and, through the stored tag, profile as the opener shows them.
    void Open(int category, int profile);

    // Fills the value lists from a profile string.
    void GetProfileOptions(const QString& str);
    // Makes the profile string of (c, p) from the lists and puts it into the table and the task;
    // with save, into the catalogue too. False, with a message naming the value, when the engine
    // would refuse the result; nothing is changed then.
    bool SaveProfileOptions(int c, int p, QString& value, bool save);
    void UpdateEditShow();
    void cbxProfile1Change(bool fromUser);
    // fromUser: picked in the editor (or by its own flows), so the table's string is shown.
    void cbxProfile2Change(bool fromUser);
    void SelectCategory(int index, bool fromUser = false);
    void SelectProfile(int index, bool fromUser = false);
    // Leaving the frame size list; false when its text was refused (and the message shown).
    bool cmbResolutionExit();
    void btnDefaultClick();
    void btnOKClick();
    void btnApplytoAllClick();
    void btnCancelClick();
    void pupmenuSaveasClick();
    void pupmenuModifyClick();
    void pupmenuDeleteClick();
    void UpdateSaveAsProfile(bool Ainedx, int AimageIndex, const QString& Astr, const QString& Acaption,
                             const QString& Atitle);
    // The table string of the selected profile, and its Name field.
    QString GetStrs() const;
    QString GetTitle() const;
    // What the value lists show now.
    TSettingsTexts Texts() const;
    // The index of the user-defined category in the editor's list, -1 when it is not listed.
    int UserCategory() const;
    bool OkPressed() const;

    TOutFileSet* FOutFileSet = nullptr;
    bool EmptyOpenMode = true;
    QString CurUserDifinedCaption;

    QLabel* lblProfile = nullptr;
    TPictureComboBox* cbxProfile1 = nullptr;
    TPictureComboBox* cbxProfile2 = nullptr;
    QGroupBox* gbVideo = nullptr;
    QGroupBox* gbAudio = nullptr;
    QLabel *lblResolution = nullptr, *lblVEncoder = nullptr, *lblFramRate = nullptr, *lblVBitRate = nullptr;
    QLabel *lblSampleRate = nullptr, *lblAEncoder = nullptr, *lblChannel = nullptr, *lblABitRate = nullptr;
    QComboBox *cmbResolution = nullptr, *cmbVEncoder = nullptr, *cmbFrameRate = nullptr,
              *cmbVBitRate = nullptr;
    QComboBox *cmbSampleRate = nullptr, *cmbAEncoder = nullptr, *cmbChannel = nullptr, *cmbABitRate = nullptr;
    QPushButton* btnSaveAs = nullptr;
    QMenu* pupSaveAs = nullptr;
    QAction *pupmenuSaveas = nullptr, *pupmenuDelete = nullptr, *pupmenuModify = nullptr;
    QPushButton *btnDefault = nullptr, *btnApplyToAll = nullptr, *btnOK = nullptr, *btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    // OK and Save as default: false (after the message) when a list's text is refused.
    bool CheckValues();
    QComboBox* ListOf(TSettingsField field) const;
    void SetEditable(QComboBox* cb, bool on);

    TProfileCatalogue& catalogue_;
    TSettingsHost host_;
    int profileTag_ = 0;    // profile to select when a category is shown
    bool checking_ = false; // the value checks move the focus; no exit check meanwhile
};

} // namespace clivora
