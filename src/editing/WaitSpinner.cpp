/*
 * Paints twelve dots on a circle, one bright and the rest fading behind it. An 80 ms timer
 * advances step_ and repaints; showing starts the timer and hiding stops it.
 */
#include "editing/WaitSpinner.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace clivora {

namespace {
constexpr int kDots = 12;
}

TWaitSpinner::TWaitSpinner(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kDots;
        update();
    });
}

void TWaitSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 5;
    for (int i = 0; i < kDots; ++i) {
        // The dot of this step is the brightest; those behind it fade.
        const int age = (step_ - i + kDots) % kDots;
        p.setBrush(QColor(255, 255, 255, 255 - age * 200 / kDots));
        const double a = 2 * std::numbers::pi * i / kDots;
        // Angle 0 is straight up, and with y growing downwards the dots run clockwise.
        p.drawEllipse(centre + QPointF(radius * std::sin(a), -radius * std::cos(a)), 3.2, 3.2);
    }
}

void TWaitSpinner::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    timer_.start();
}

void TWaitSpinner::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    timer_.stop();
}

} // namespace clivora
