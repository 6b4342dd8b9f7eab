#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QStorageInfo>

namespace clivora {
namespace {
TMessageBoxHook& MsgHook() {
    static TMessageBoxHook h;
    return h;
}
TDialogHook& DialogHook() {
    static TDialogHook h;
    return h;
}
TFolderDialogHook& FolderHook() {
    static TFolderDialogHook h;
    return h;
}
} // namespace

void SetMessageBoxHook(TMessageBoxHook hook) { MsgHook() = std::move(hook); }
void SetDialogHook(TDialogHook hook) { DialogHook() = std::move(hook); }

int ExecDialog(QDialog& dialog) { return DialogHook() ? DialogHook()(dialog) : dialog.exec(); }
void SetFolderDialogHook(TFolderDialogHook hook) { FolderHook() = std::move(hook); }

QMessageBox::StandardButton MsgBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                   const QString& text, QMessageBox::StandardButtons buttons) {
    if (MsgHook())
        return MsgHook()(parent, icon, caption, text, buttons);
    QMessageBox box(icon, caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowUnhandledError(QWidget* parent, QString message) {
    if (!message.isEmpty() && message.back() > u'.')
        message += u'.';
    message += QStringLiteral("(001)");
    const QString caption = QString::fromLatin1(kAppTitle) + QStringLiteral(" - Error");
    if (MsgHook()) {
        MsgHook()(parent, QMessageBox::Critical, caption, message, QMessageBox::Ok);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, message, QMessageBox::Ok, parent);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& initial) {
    if (FolderHook())
        return FolderHook()(parent, title, initial);
    return QFileDialog::getExistingDirectory(parent, title, initial);
}

bool IsOnOpticalDrive(const QString& folder) {
    const QStorageInfo st(folder);
    const QByteArray fs = st.fileSystemType().toLower();
    return fs == "iso9660" || fs == "udf";
}

bool RefuseOpticalDrive(QWidget* parent, const QString& folder) {
    if (!IsOnOpticalDrive(folder))
        return false;
    MsgBox(parent, QMessageBox::Information, QString::fromLatin1(kAppTitle),
           QStringLiteral("Output folder cannot be located in CD-ROM."));
    return true;
}

} // namespace clivora
