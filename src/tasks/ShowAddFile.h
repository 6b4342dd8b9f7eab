#pragma once
// The adding window: a gauge and the file being added while the loop runs; afterwards, when
// some files could not be read, the list of them and an OK button. Cannot be closed while adding.
#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace clivora {

class TfrmAddFile : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddFile(QWidget* parent = nullptr);
    void UpdateLanguage();
    void SetTotal(int n);
    void Step(const QString& path); // shows the path being added
    void Advance();                 // one more path done
    // Turns the window into the report of the paths that failed.
    void ShowFailures(const QStringList& paths);

    QProgressBar* spSkinGauge1 = nullptr;
    QLabel* llbFile = nullptr;
    QPushButton* btnOk = nullptr;
    QListWidget* lbxErrFile = nullptr;
    bool FCanClose = false;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
};

} // namespace clivora
