#include "editing/TimeEdit.h"

#include "common/TimeText.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace clivora {

TTimeEdit::TTimeEdit(QWidget* parent) : QLineEdit(parent) {
    // Every place optional, blanks shown as spaces: a partly typed time still leaves the box.
    setInputMask(QStringLiteral("00:00:00.000; "));
    setText(QStringLiteral("00:00:00.000"));
    setAlignment(Qt::AlignCenter);
    const int w = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 30;
    setMinimumWidth(w);
    setMaximumWidth(w + 20);
}

QString TTimeEdit::TimeText() const {
    return displayText();
}

bool TTimeEdit::NormalizeTyped() {
    if (!isModified()) return false;
    setText(NormalizeTimeText(TimeText()));
    return true;
}

void TTimeEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter does not close the window: it moves on, as Tab would.
        focusNextChild();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TTimeEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (e->reason() != Qt::PopupFocusReason) emit Left();
}

} // namespace clivora
