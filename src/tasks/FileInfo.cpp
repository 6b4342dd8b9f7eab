/*
 * Builds the file information dialog in code: a header-less tree that cannot be selected or
 * edited, and an OK button at the right that closes it. SetReport replaces the whole tree on each
 * call, and UpdateLanguage sets the title and the button text again.
 */
#include "tasks/FileInfo.h"

#include "i18n/Language.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace clivora {

TfrmFileInfo::TfrmFileInfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TfrmFileInfo"));
    // The dialog is deleted when it closes, so a caller must not keep its pointer after the window
    // shuts.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setSelectionMode(QAbstractItemView::NoSelection);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(TreeView1, 1);
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnOK);
    v->addLayout(row);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::close);
    resize(520, 460);
    UpdateLanguage();
}

void TfrmFileInfo::UpdateLanguage() {
    setWindowTitle(Tr(LK::FileInfo_Caption));
    btnOK->setText(Tr(LK::Settings_OK));
}

void TfrmFileInfo::SetReport(const TReport& report) {
    TreeView1->clear();
    for (const TReportSection& s : report) {
        auto* heading = new QTreeWidgetItem(TreeView1, {s.Heading});
        QFont bold = heading->font(0);
        bold.setBold(true);
        heading->setFont(0, bold);
        for (const QString& line : s.Lines)
            new QTreeWidgetItem(heading, {line});
    }
    // Every section is expanded and the view is scrolled to its top, so a reused dialog shows the
    // new report from its first heading.
    TreeView1->expandAll();
    TreeView1->verticalScrollBar()->setValue(0);
}

} // namespace clivora
