#pragma once
// The small window that asks for a user profile's title: save as (Tag 0) or rename (Tag 1).
// OK does the catalogue work; the caller reads SaveMode, Modified, Mindex2 and ResultStr.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace clivora {

class TProfileCatalogue;

class TfrmUserDefined : public QDialog {
    Q_OBJECT
public:
    TfrmUserDefined(TProfileCatalogue& catalogue, QWidget* parent = nullptr);

    void UpdateLanguage();
    // Remembers the title shown now (the old key in rename mode) and sets the caption.
    void Prepare();
    void btnOkClick();
    void btnCancelClick();

    QString Str;            // profile string the window works on
    uint8_t SaveMode = 99;  // 99 nothing saved, 0 added, 1 overwritten
    bool Modified = false;  // rename done
    int Mindex2 = 0;        // profile index of an overwritten profile
    QString ResultStr;      // the new profile string (also the window's hint)

    QLabel* lblTitle = nullptr;
    QLineEdit* edTitle = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void SaveAs(const QString& title);
    void Rename(const QString& title);
    bool Write(const QString& title, const QString& value, const QString& oldTitle = {});

    TProfileCatalogue& catalogue_;
    bool prepared_ = false;
};

} // namespace clivora
