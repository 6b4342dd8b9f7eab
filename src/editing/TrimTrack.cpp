/*
 * Builds the trim track: a slider whose own handle is made invisible, with four labels laid over
 * it that carry painted pictures for the thumb, the start and end flags and the bar between them.
 * Each picture is painted once, in the constructor, at the widget's device pixel ratio. The Set
 * methods only move labels: the caller gives the left edge, and the vertical place is fixed from
 * kGrooveY.
 */
#include "editing/TrimTrack.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

namespace clivora {
namespace {

// The slider is 2 * kGrooveY = 20 pixels high, so its groove is centred on y = 10 and the flags
// sit below it at y = 22.
constexpr int kGrooveY = 10; // centre line of the groove
const QColor kAccent(0x2b, 0x6c, 0xd4);
const QColor kStart(0x1f, 0x9d, 0x55);
const QColor kEnd(0xd9, 0x48, 0x3b);

// Sized in device pixels but painted in logical ones, so the pictures stay sharp on dense screens:
// an 8 by 16 canvas at ratio 2 holds 16 by 32 pixels.
QPixmap Canvas(int w, int h, qreal dpr) {
    QPixmap pm(QSize(w, h) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

// A flag below the track whose straight side points at the time: the start's on its right,
// the end's on its left.
QPixmap Marker(bool start, qreal dpr) {
    QPixmap pm = Canvas(8, 16, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Start flag: straight side x = 8 from top to bottom, slanted edge from (0, 8) back up to (8,
    // 0).
    if (start) {
        path.moveTo(8, 0);
        path.lineTo(8, 16);
        path.lineTo(0, 16);
        path.lineTo(0, 8);
    } else {
        // End flag: the mirror image, straight side at x = 0, slanted edge from (0, 0) down to (8,
        // 8).
        path.moveTo(0, 0);
        path.lineTo(8, 8);
        path.lineTo(8, 16);
        path.lineTo(0, 16);
    }
    path.closeSubpath();
    p.fillPath(path, start ? kStart : kEnd);
    return pm;
}

QPixmap Thumb(qreal dpr) {
    QPixmap pm = Canvas(9, 18, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(kAccent);
    // Inset by half a pixel so the one-pixel white outline falls on pixel centres and stays inside
    // the 9 by 18 canvas.
    p.drawRoundedRect(QRectF(0.5, 0.5, 8, 17), 3, 3);
    return pm;
}

} // namespace

TTrimTrack::TTrimTrack(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TrimTrack"));
    setFixedSize(kWidth, 38);
    const qreal dpr = devicePixelRatioF();

    trcPreview = new QSlider(Qt::Horizontal, this);
    trcPreview->setObjectName(QStringLiteral("trcPreview"));
    trcPreview->setGeometry(0, 0, kWidth, 2 * kGrooveY);
    // An empty range until the edit window sets one.
    trcPreview->setRange(0, 0);
    trcPreview->setSingleStep(1);
    trcPreview->setPageStep(1);
    trcPreview->setFocusPolicy(Qt::NoFocus); // the pictures over it would hide a focus frame
    // The thumb picture stands for the slider's own handle.
    trcPreview->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: #d5dbe3; border-radius: 2px; margin: 0 3px; }"
        "QSlider::handle:horizontal { background: transparent; width: 0px; margin: 0; }"));

    Image4 = new QLabel(this);
    Image4->setObjectName(QStringLiteral("Image4"));
    Image4->setStyleSheet(QStringLiteral("background: #6f9fe6; border-radius: 1px;"));
    Image4->setFixedHeight(3);

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(Marker(true, dpr));
    Image2->setFixedSize(8, 16);
    Image2->setCursor(Qt::SizeHorCursor);

    Image3 = new QLabel(this);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setPixmap(Marker(false, dpr));
    Image3->setFixedSize(8, 16);
    Image3->setCursor(Qt::SizeHorCursor);

    Image5 = new QLabel(this);
    Image5->setObjectName(QStringLiteral("Image5"));
    Image5->setPixmap(Thumb(dpr));
    Image5->setFixedSize(9, 18);
    Image5->setCursor(Qt::PointingHandCursor);

    // Starting places; the bar runs from the start flag's right edge to the end flag's left edge:
    // left = -1 + 8 = 7, width = 467 - (-1) - 8 = 460.
    SetStartLeft(-1);
    SetEndLeft(467);
    SetThumbLeft(3);
    SetBar(Image2->x() + Image2->width(), Image3->x() - Image2->x() - Image2->width());
}

void TTrimTrack::SetThumbLeft(int x) {
    // Centred on the groove: y = 10 - 18 / 2 = 1.
    Image5->move(x, kGrooveY - Image5->height() / 2);
}
void TTrimTrack::SetStartLeft(int x) {
    // Two pixels under the 20-pixel slider.
    Image2->move(x, 2 * kGrooveY + 2);
}
void TTrimTrack::SetEndLeft(int x) {
    Image3->move(x, 2 * kGrooveY + 2);
}

void TTrimTrack::SetBar(int left, int width) {
    // Rows 9 to 11, centred on the groove; a negative width, as when the end flag is left of the
    // start flag, gives an empty bar.
    Image4->setGeometry(left, kGrooveY - 1, std::max(0, width), 3);
}

} // namespace clivora
