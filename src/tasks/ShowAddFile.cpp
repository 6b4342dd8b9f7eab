/*
 * A small modal window that shows progress while files are added and, afterwards, the paths that
 * failed. The constructor builds a label, a gauge, a hidden failure list and a hidden OK button.
 * Callers call SetTotal once, then Step and Advance for each path, and ShowFailures only when some
 * paths failed. FCanClose starts false, and closeEvent and reject both refuse to close the window
 * until ShowFailures or the OK button sets it.
 */
#include "tasks/ShowAddFile.h"

#include "i18n/Language.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace clivora {

TfrmAddFile::TfrmAddFile(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("TfrmAddFile"));
    auto* v = new QVBoxLayout(this);
    llbFile = new QLabel(this);
    llbFile->setObjectName(QStringLiteral("llbFile"));
    llbFile->setMinimumWidth(460);
    // Plain text, so a path that looks like markup is shown as it is.
    llbFile->setTextFormat(Qt::PlainText);
    spSkinGauge1 = new QProgressBar(this);
    spSkinGauge1->setObjectName(QStringLiteral("spSkinGauge1"));
    lbxErrFile = new QListWidget(this);
    lbxErrFile->setObjectName(QStringLiteral("lbxErrFile"));
    lbxErrFile->setVisible(false);
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setVisible(false);
    v->addWidget(llbFile);
    v->addWidget(spSkinGauge1);
    // Stretch factor 1 lets the failure list take any extra height once the window is resized.
    v->addWidget(lbxErrFile, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnOk);
    v->addLayout(row);
    // OK empties the list and sets FCanClose before accept, so later close or Escape requests are
    // no longer refused.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        lbxErrFile->clear();
        FCanClose = true;
        accept();
    });
    UpdateLanguage();
}

void TfrmAddFile::UpdateLanguage() {
    setWindowTitle(Tr(LK::AddFile_Title));
    btnOk->setText(Tr(LK::AddFile_OK));
}

// A total of 0 would leave minimum and maximum both at 0, which turns the bar into a busy
// indicator; 1 keeps it a plain gauge.
void TfrmAddFile::SetTotal(int n) { spSkinGauge1->setMaximum(std::max(1, n)); }

void TfrmAddFile::Step(const QString& path) {
    // Long paths are cut in the middle so the label keeps its size.
    llbFile->setText(Tr(LK::AddFile_File) +
                     llbFile->fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(200, llbFile->width() - 60)));
}

// Capped at the maximum, so surplus calls leave the gauge full.
void TfrmAddFile::Advance() { spSkinGauge1->setValue(std::min(spSkinGauge1->maximum(), spSkinGauge1->value() + 1)); }

void TfrmAddFile::ShowFailures(const QStringList& paths) {
    spSkinGauge1->setVisible(false);
    lbxErrFile->clear();
    lbxErrFile->addItems(paths);
    lbxErrFile->setVisible(true);
    btnOk->setVisible(true);
    llbFile->setText(Tr(LK::AddFile_ErrFiles));
    FCanClose = true;
    // Grows the window to fit the list.
    resize(520, 320);
}

void TfrmAddFile::closeEvent(QCloseEvent* e) {
    if (FCanClose)
        e->accept();
    else
        e->ignore(); // files are still being added
}

void TfrmAddFile::reject() {
    if (FCanClose)
        QDialog::reject();
}

} // namespace clivora
