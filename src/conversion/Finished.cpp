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
    lblTitle = new QLabel(this);
    lbxFiles = new QListWidget(this);
    lbxFiles->setObjectName(QStringLiteral("lbxFiles"));
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    v->addWidget(lblTitle);
    v->addWidget(lbxFiles, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnOK);
    v->addLayout(row);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    resize(480, 280);
    UpdateLanguage();
}

void TfrmFinished::UpdateLanguage() {
    setWindowTitle(Tr(LK::Finished_Caption));
    lblTitle->setText(Tr(LK::Finished_Title));
    btnOK->setText(Tr(LK::Finished_OK));
}

} // namespace clivora
