#pragma once
// Message boxes, folder choosers and opening folders go through here so that window tests can
// answer them; also the after-conversion choices that depend on the system.
#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QUrl;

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

// A message box as MsgBox shows it: the program's flat icons, no pictures on the buttons.
std::unique_ptr<QMessageBox> NewMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons buttons);

// Opens a folder in the desktop's file manager; when nothing can show it, says so with the
// folder's path. Tests replace the desktop through the hook.
bool OpenFolder(QWidget* parent, const QString& folder);
void SetOpenUrlHook(std::function<bool(const QUrl&)> hook);
// Opens a web page in the desktop's browser; the hook above stands in for the desktop in tests.
bool OpenWebPage(const QUrl& url);

// The after-conversion choices shut down, hibernate and stand by (items 3 to 5) are offered
// only where the system allows them; otherwise they are greyed and their hint says why.
void OfferPowerChoices(QComboBox& afterDoneBox);
void OfferPowerChoices(const QList<QAction*>& afterDoneItems);

// True for folders on optical media, where output cannot be written.
bool IsOnOpticalDrive(const QString& folder);
// Shows the refusal and returns true when folder lies on optical media.
bool RefuseOpticalDrive(QWidget* parent, const QString& folder);

} // namespace clivora
