#pragma once
// Message boxes without a screen: each one is recorded in `messages` ("caption|text" when the
// caption is wanted, else the text) and answered with `answer`. The dialog hooks go with the object.
#include "ui/Dialogs.h"

#include <QStringList>

struct MessageCapture {
    QStringList messages;
    QMessageBox::StandardButton answer;

    explicit MessageCapture(bool withCaption = false, QMessageBox::StandardButton firstAnswer = QMessageBox::Ok)
        : answer(firstAnswer) {
        clivora::SetMessageBoxHook([this, withCaption](QWidget*, QMessageBox::Icon, const QString& caption,
                                                       const QString& text, QMessageBox::StandardButtons) {
            messages << (withCaption ? caption + "|" + text : text);
            return answer;
        });
    }
    ~MessageCapture() {
        clivora::SetMessageBoxHook({});
        clivora::SetFolderDialogHook({});
        clivora::SetDialogHook({});
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
};
