/*
 * Sends message boxes, modal dialog runs, folder choices and URL opening through replaceable
 * std::function hooks, and falls back to the real Qt call when no hook is set. The Set...
 * functions overwrite a hook. The callers test whether it is empty to choose between the hook and
 * Qt. MsgBox and ShowUnhandledError build their real boxes through NewMessageBox, which swaps the
 * style's icons for the program's flat ones. The file also greys out power choices the system
 * cannot take and refuses output folders on optical media.
 */
#include "ui/Dialogs.h"

#include "conversion/PowerActions.h"
#include "ui/Icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QStandardItemModel>
#include <QStorageInfo>
#include <QUrl>
#include <optional>

namespace clivora {
namespace {
// Each hook is a function-local static, so it exists from its first use in any file and starts
// empty until a Set... function assigns it.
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
std::function<bool(const QUrl&)>& OpenUrlHook() {
    static std::function<bool(const QUrl&)> h;
    return h;
}

// Side in pixels of the flat picture set on a message box in place of the style's icon.
constexpr int kMessageIconSize = 48;
// Entry i maps to item 3 + i of the after-done list in both OfferPowerChoices overloads.
constexpr TPowerAction kPowerChoices[] = {TPowerAction::PowerOff, TPowerAction::Hibernate,
                                          TPowerAction::Suspend};
} // namespace

void SetMessageBoxHook(TMessageBoxHook hook) { MsgHook() = std::move(hook); }
void SetDialogHook(TDialogHook hook) { DialogHook() = std::move(hook); }

// A hook's return value stands in for exec's result, so callers can inspect the dialog without a
// modal loop.
int ExecDialog(QDialog& dialog) { return DialogHook() ? DialogHook()(dialog) : dialog.exec(); }
void SetFolderDialogHook(TFolderDialogHook hook) { FolderHook() = std::move(hook); }

std::unique_ptr<QMessageBox> NewMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                           const QString& text, QMessageBox::StandardButtons buttons) {
    auto box = std::make_unique<QMessageBox>(icon, caption, text, buttons, parent);
    // The style's own pictures are glossy; ours match the toolbar.
    std::optional<TIcon> flat;
    // Each QMessageBox icon maps to its flat counterpart. NoIcon leaves flat empty, so the box
    // shows no picture.
    switch (icon) {
    case QMessageBox::Information: flat = TIcon::Info; break;
    case QMessageBox::Question: flat = TIcon::Question; break;
    case QMessageBox::Warning: flat = TIcon::Warning; break;
    case QMessageBox::Critical: flat = TIcon::Error; break;
    case QMessageBox::NoIcon: break;
    }
    if (flat)
        box->setIconPixmap(MakeIcon(*flat, kMessageIconSize).pixmap(kMessageIconSize, kMessageIconSize));
    // Clears the pictures some styles put on standard buttons.
    for (QAbstractButton* b : box->buttons())
        b->setIcon(QIcon());
    return box;
}

QMessageBox::StandardButton MsgBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                   const QString& text, QMessageBox::StandardButtons buttons) {
    // With a hook set, no box is built and the hook's answer is returned as the pressed button.
    if (MsgHook())
        return MsgHook()(parent, icon, caption, text, buttons);
    const auto box = NewMessageBox(parent, icon, caption, text, buttons);
    // For a box built from standard buttons, exec returns the pressed button's value, so the cast
    // recovers it.
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

void ShowUnhandledError(QWidget* parent, QString message) {
    // A period is added only when the last character's code is above '.'. Text ending in '.', '!',
    // ')' or a space gets none. For example, "Disk full" becomes "Disk full.(001)".
    if (!message.isEmpty() && message.back() > u'.')
        message += u'.';
    message += QStringLiteral("(001)");
    const QString caption = QString::fromLatin1(kAppTitle) + QStringLiteral(" - Error");
    // The hook receives the same caption and text. The stay-on-top flag is applied only to a real
    // box.
    if (MsgHook()) {
        MsgHook()(parent, QMessageBox::Critical, caption, message, QMessageBox::Ok);
        return;
    }
    const auto box = NewMessageBox(parent, QMessageBox::Critical, caption, message, QMessageBox::Ok);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->exec();
}

void SetOpenUrlHook(std::function<bool(const QUrl&)> hook) { OpenUrlHook() = std::move(hook); }

bool OpenWebPage(const QUrl& url) { return OpenUrlHook() ? OpenUrlHook()(url) : QDesktopServices::openUrl(url); }

bool OpenFolder(QWidget* parent, const QString& folder) {
    const QUrl url = QUrl::fromLocalFile(folder);
    // The existence check runs first, so a missing folder never reaches the hook or the desktop
    // and goes straight to the warning.
    const bool opened =
        QDir(folder).exists() && (OpenUrlHook() ? OpenUrlHook()(url) : QDesktopServices::openUrl(url));
    if (!opened)
        MsgBox(parent, QMessageBox::Warning, QString::fromLatin1(kAppTitle),
               QStringLiteral("The folder could not be opened: no file manager on this desktop can show it, "
                              "or the folder is gone.\n\n") +
                   QDir::toNativeSeparators(folder));
    return opened;
}

void OfferPowerChoices(QComboBox& box) {
    auto* model = qobject_cast<QStandardItemModel*>(box.model());
    // Both bounds stop the loop at the three power choices and at the list's end, so a shorter
    // list simply skips the missing items.
    for (int i = 0; i < 3 && 3 + i < box.count(); ++i) {
        const TPowerOffer offer = PowerActionOffer(kPowerChoices[i]);
        // A QComboBox's default model is a QStandardItemModel, whose items can be disabled. With
        // any other model, only the tooltip changes.
        if (model)
            if (QStandardItem* item = model->item(3 + i))
                item->setEnabled(offer.Available);
        // An empty QVariant clears an earlier reason once the choice becomes available again.
        box.setItemData(3 + i, offer.Available ? QVariant() : QVariant(offer.Why), Qt::ToolTipRole);
    }
}

void OfferPowerChoices(const QList<QAction*>& items) {
    for (int i = 0; i < 3 && 3 + i < items.size(); ++i) {
        const TPowerOffer offer = PowerActionOffer(kPowerChoices[i]);
        items[3 + i]->setEnabled(offer.Available);
        items[3 + i]->setToolTip(offer.Available ? QString() : offer.Why); // empty: the action's text
    }
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& initial) {
    if (FolderHook())
        return FolderHook()(parent, title, initial);
    return QFileDialog::getExistingDirectory(parent, title, initial);
}

bool IsOnOpticalDrive(const QString& folder) {
    // QStorageInfo reports the file system of the volume holding the folder. The type is
    // lowercased before comparing, and an empty or unknown type gives false.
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
