/*
 * Implements a push button that paints its 0x00BBGGRR colour as a small rounded swatch icon and
 * opens the colour dialog when clicked. SetColorValue only stores the value and repaints, so a
 * caller can set a colour without any signal. Choose, the click path, emits ColorChanged only when
 * the user picks a valid colour that differs from the current one.
 */
#include "editing/ColorButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace clivora {

TColorButton::TColorButton(QWidget* parent) : QPushButton(parent) {
    setIconSize(QSize(34, 14));
    connect(this, &QPushButton::clicked, this, &TColorButton::Choose);
    // Painted once at construction so a button that is never given a value still shows colour 0.
    UpdateSwatch();
}

QColor TColorButton::ToQColor(uint32_t v) {
    // Red is the low byte, green the next and blue the third; for example 0x00FF0000 gives pure
    // blue and 16777215 gives white.
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

uint32_t TColorButton::FromQColor(const QColor& c) {
    // The inverse of ToQColor; the top byte is always 0, so a round trip through QColor keeps any
    // 0x00BBGGRR value.
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue()) << 16;
}

void TColorButton::SetColorValue(uint32_t value) {
    value_ = value;
    UpdateSwatch();
}

void TColorButton::Choose() {
    const QColor c = QColorDialog::getColor(ToQColor(value_), this);
    // A cancelled dialog gives an invalid colour; both that and the same colour return without a
    // signal, so listeners only hear of real changes.
    if (!c.isValid() || FromQColor(c) == value_) return;
    SetColorValue(FromQColor(c));
    emit ColorChanged(value_);
}

void TColorButton::UpdateSwatch() {
    // The pixmap is made in device pixels and tagged with the ratio, so the swatch stays sharp on
    // high-density screens.
    QPixmap pm(iconSize() * devicePixelRatioF());
    pm.setDevicePixelRatio(devicePixelRatioF());
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x9a, 0xa3, 0xae));
    p.setBrush(ToQColor(value_));
    // The rectangle is inset by half a pixel and shrunk by one, so the one-pixel grey border falls
    // on whole pixels inside the icon.
    p.drawRoundedRect(QRectF(0.5, 0.5, iconSize().width() - 1, iconSize().height() - 1), 3, 3);
    p.end();
    setIcon(QIcon(pm));
    // The tooltip shows the colour as upper-case #RRGGBB, in the usual order and not in the stored
    // byte order.
    setToolTip(ToQColor(value_).name(QColor::HexRgb).toUpper());
}

} // namespace clivora
