/*
 * Declares the options dialog, which keeps references to the TMainState and TPreferencesFile
 * passed to its constructor, so both must outlive the dialog. The widgets are public members,
 * reachable by callers and tests; each one stays null until the constructor has built it.
 */
#pragma once
// The preferences dialog: parallel conversions, priority, after-conversion action, output and
// snapshot folders, snapshot format and a few switches. Changes the in-memory values directly.
#include "common/MainState.h"
#include "prefs/Preferences.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace clivora {

class TfrmMainSet : public QDialog {
    Q_OBJECT
public:
    TfrmMainSet(TMainState& state, TPreferencesFile& prefs, QWidget* parent = nullptr);

    void UpdateLanguage();
    // The buttons, callable from tests.
    void btnOKClick();
    void btnCancelClick();
    void OnOutputFolderButton();
    void OnSnapshotFolderButton();

    QTabWidget* PageControl = nullptr;
    QWidget* TabCPU = nullptr;
    QWidget* TabGeneral = nullptr;
    QGroupBox* rgThreadPriority = nullptr;
    QButtonGroup* rgThreadPriorityGroup = nullptr;
    QLabel* lblProcesses = nullptr;
    QComboBox* ThreadMode = nullptr;
    QCheckBox* chbMultiThreadingEncoding = nullptr;
    QLabel* lblAfterDone = nullptr;
    QComboBox* cmbAfterConversionDone = nullptr;
    QGroupBox* gbOutput = nullptr;
    QLabel* lblOutputAVFolder = nullptr;
    QLineEdit* edOutPath = nullptr;
    QPushButton* btnOutPath = nullptr;
    QLabel* lblSnapshotFolder = nullptr;
    QLineEdit* edSnapshot = nullptr;
    QPushButton* btnSnapshot = nullptr;
    QGroupBox* rgImageFormats = nullptr;
    QButtonGroup* rgImageFormatsGroup = nullptr;
    QCheckBox* chkAutoOpt = nullptr;
    QCheckBox* chbAutoLoadSubtitle = nullptr;
    QCheckBox* chbRealTimePreview = nullptr;
    QCheckBox* chbCheckNewVer = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    // Overridden so that Escape and closing the window run the same checks as the two buttons.
    void done(int r) override;

private:
    void BuildUi();
    void LoadValues();
    bool ApplyValues();
    // With cancelling true, a refused write still lets the dialog close; an invalid folder never
    // does.
    bool CloseCheck(bool cancelling);
    bool Save(const QString& key, const QString& value);
    bool SaveInt(const QString& key, long long value);

    // References rather than copies, so every change lands directly in the caller's objects.
    TMainState& state_;
    TPreferencesFile& prefs_;
};

} // namespace clivora
