#pragma once
// The list of tasks that were stopped before they ended, shown when a batch ends.
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace clivora {

class TfrmFinished : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFinished(QWidget* parent = nullptr);
    void UpdateLanguage();
    QLabel* llbFile = nullptr;
    QListWidget* lbxErrFile = nullptr;
    QPushButton* btnOk = nullptr;
};

} // namespace clivora
