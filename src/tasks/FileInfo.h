#pragma once
// The file information window: the report as a fully expanded read-only tree. Modeless for a
// media file (several may be open; each frees itself), modal for a decoder report.
#include "tasks/FileInfoReport.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace clivora {

class TfrmFileInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFileInfo(QWidget* parent = nullptr);
    void UpdateLanguage();
    void SetReport(const TReport& report);

    QTreeWidget* TreeView1 = nullptr;
    QPushButton* btnOK = nullptr;
};

} // namespace clivora
