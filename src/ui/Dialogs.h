#pragma once
// Message boxes and folder choosers go through here so that window tests can answer them.
#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <functional>

namespace clivora {

inline constexpr char kAppTitle[] = "Clivora";

using TMessageBoxHook = std::function<QMessageBox::StandardButton(
    QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
    QMessageBox::StandardButtons buttons)>;
using TFolderDialogHook = std::function<QString(QWidget* parent, const QString& title, const QString& initial)>;

QMessageBox::StandardButton MsgBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                   const QString& text,
                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok);
// An error nobody caught: "<message>.(001)" in a topmost box captioned "Clivora - Error".
void ShowUnhandledError(QWidget* parent, QString message);
// Returns the chosen folder, or an empty text when the user cancelled.
QString ChooseFolder(QWidget* parent, const QString& title, const QString& initial);

// Runs a modal dialog; tests replace this to look at the dialog instead of waiting on it.
using TDialogHook = std::function<int(QDialog& dialog)>;
int ExecDialog(QDialog& dialog);
void SetDialogHook(TDialogHook hook);

void SetMessageBoxHook(TMessageBoxHook hook);
void SetFolderDialogHook(TFolderDialogHook hook);

// True for folders on optical media, where output cannot be written.
bool IsOnOpticalDrive(const QString& folder);
// Shows the refusal and returns true when folder lies on optical media.
bool RefuseOpticalDrive(QWidget* parent, const QString& folder);

} // namespace clivora
