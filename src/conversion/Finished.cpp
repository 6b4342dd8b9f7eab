/*
 * Builds the dialog that lists stopped tasks: a caption label, a list that takes the spare height,
 * and an OK button at the right that accepts the dialog. Every visible text comes from
 * UpdateLanguage, which the constructor calls once.
 */
#include "conversion/Finished.h"

#include "i18n/Language.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace clivora {

TfrmFinished::TfrmFinished(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmFinished"));
    auto* v = new QVBoxLayout(this);
    llbFile = new QLabel(this);
    llbFile->setObjectName(QStringLiteral("llbFile"));
    lbxErrFile = new QListWidget(this);
    lbxErrFile->setObjectName(QStringLiteral("lbxErrFile"));
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    v->addWidget(llbFile);
    // Stretch 1 lets the list, not the label or the button row, grow with the window.
    v->addWidget(lbxErrFile, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnOk);
    v->addLayout(row);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    resize(480, 280);
    UpdateLanguage();
}

void TfrmFinished::UpdateLanguage() {
    setWindowTitle(Tr(LK::Finished_Caption));
    llbFile->setText(Tr(LK::Finished_Title));
    btnOk->setText(Tr(LK::Finished_OK));
}

} // namespace clivora
