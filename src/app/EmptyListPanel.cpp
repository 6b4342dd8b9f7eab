/*
 * Paints a centred drop picture with a bold title and a grey hint under it, and turns drops and
 * clicks into signals. A drop is taken only while SetAcceptFiles has left accepting on and the
 * drag carries URLs.
 */
#include "app/EmptyListPanel.h"

#include "ui/Icons.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace clivora {

TEmptyListPanel::TEmptyListPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PanelFGimage"));
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground, true);
}

void TEmptyListPanel::SetTexts(const QString& title, const QString& hint) {
    title_ = title;
    hint_ = hint;
    update();
}

void TEmptyListPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The picture's side is at most 160 pixels, a third of the width and half the height: a 300 by
    // 200 panel gives min(160, 100, 100) = 100.
    const int side = std::min({160, width() / 3, height() / 2});
    // Centred, then raised 30 pixels so the title and hint below it sit near the middle as well.
    const QRect pic((width() - side) / 2, (height() - side) / 2 - 30, side, side);
    p.drawPixmap(pic, MakeIcon(TIcon::DropHere, side).pixmap(side, side));
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x3b, 0x46, 0x55));
    const QRect titleRect(0, pic.bottom() + 14, width(), 30);
    p.drawText(titleRect, Qt::AlignCenter, title_);
    p.setFont(font());
    p.setPen(QColor(0x6b, 0x77, 0x88));
    p.drawText(QRect(0, titleRect.bottom() + 4, width(), 24), Qt::AlignCenter, hint_);
}

void TEmptyListPanel::dragEnterEvent(QDragEnterEvent* e) {
    if (acceptFiles_ && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TEmptyListPanel::dropEvent(QDropEvent* e) {
    if (!acceptFiles_ || !e->mimeData()->hasUrls())
        return;
    e->acceptProposedAction();
    emit FilesDropped(e->mimeData()->urls());
}

// Any button's release counts as a click.
void TEmptyListPanel::mouseReleaseEvent(QMouseEvent*) { emit Clicked(); }

} // namespace clivora
