/*
 * Turns a left press in the groove into a jump. The value under the click is set first, then the
 * press is passed on to QSlider, which now finds the handle under the mouse and starts a drag from
 * there.
 */
#include "ui/SeekSlider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace clivora {

TSeekSlider::TSeekSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

void TSeekSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && maximum() > minimum()) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        const QPoint at = e->position().toPoint();
        if (!handle.contains(at)) {
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
            const bool horizontal = orientation() == Qt::Horizontal;
            const int length = horizontal ? handle.width() : handle.height();
            const int from = horizontal ? groove.x() : groove.y();
            // Example: a groove at x 0 that is 200 wide, with a handle 20 wide, gives a span of
            // 180; a click at x 110 gives pos 100, about 56% of the range. max(span, 1) keeps a
            // groove no wider than the handle from dividing by zero.
            const int span = (horizontal ? groove.width() : groove.height()) - length;
            const int pos = (horizontal ? at.x() : at.y()) - from - length / 2;
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), pos, std::max(span, 1),
                                                     opt.upsideDown));
        }
    }
    // The handle is under the mouse now: the press takes hold of it as of any handle.
    QSlider::mousePressEvent(e);
}

} // namespace clivora
