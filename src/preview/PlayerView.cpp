/*
 * Shows a player's pictures in a widget and carries engine callbacks to the UI thread.
 * MakeQtDispatcher turns a call from any thread into a queued call on a guarded context object.
 * Attach hooks the player's OnPicture to SetPicture and feeds the widget size to the player, now
 * and on every resize; Detach unhooks it. SetPicture copies the frame into image_ and schedules a
 * repaint, and paintEvent draws image_ into the player's display rectangle or, with no player, a
 * centred fit that keeps its shape, filling only the rest with black.
 */
#include "preview/PlayerView.h"

#include "engine/Player.h"

#include <QMetaObject>
#include <QPainter>
#include <QPointer>

#include <cstring>

namespace clivora {

engine::TDispatcher MakeQtDispatcher(QObject* context) {
    // The QPointer turns null when the context is destroyed, so later dispatches are silently
    // dropped.
    QPointer<QObject> guard(context);
    return [guard](std::function<void()> fn) {
        if (QObject* c = guard.data())
            QMetaObject::invokeMethod(c, std::move(fn), Qt::QueuedConnection);
    };
}

TPlayerView::TPlayerView(QWidget* parent) : QWidget(parent) {
    // The widget paints every pixel itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAutoFillBackground(false);
}

void TPlayerView::Attach(engine::TFFPlayer* player) {
    // Detaching first stops a previous player from delivering pictures here.
    Detach();
    player_ = player;
    if (!player_)
        return;
    // The current size is sent now because resizeEvent reports only later changes.
    player_->SetScreenSize(width(), height());
    player_->OnPicture = [this](engine::TFFPlayer&, const engine::TBitmap& b, int64_t) { SetPicture(b); };
}

void TPlayerView::Detach() {
    if (player_)
        player_->OnPicture = nullptr;
    player_ = nullptr;
}

void TPlayerView::SetPicture(const engine::TBitmap& b) {
    if (!b.Bits || b.Width <= 0 || b.Height <= 0)
        return;
    if (image_.width() != b.Width || image_.height() != b.Height)
        image_ = QImage(b.Width, b.Height, QImage::Format_RGB32);
    // Only the visible bytes of each row are copied; the source stride may be wider, e.g. width
    // 1918 gives 7672 bytes per row from rows 7680 bytes apart.
    const int rowBytes = b.Width * 4;
    for (int y = 0; y < b.Height; ++y)
        std::memcpy(image_.scanLine(y), b.Bits + static_cast<ptrdiff_t>(y) * b.Stride, rowBytes);
    ++shown_;
    update();
    emit PictureShown();
}

void TPlayerView::Clear() {
    image_ = QImage();
    update();
}

QRect TPlayerView::Target() const {
    // The player's own placement wins when it is non-empty.
    if (player_) {
        const engine::TPlayRect r = player_->DisplayRect();
        if (r.Width() > 0 && r.Height() > 0)
            return QRect(r.Left, r.Top, r.Width(), r.Height());
    }
    // Without a player the picture keeps its shape, centred.
    if (image_.isNull())
        return {};
    // Example: a 1920x1080 picture in an 800x600 widget becomes 800x450 at (0, 75).
    QSize s = image_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void TPlayerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect target = image_.isNull() ? QRect() : Target();
    if (target.isEmpty()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Black around the picture only, so a full-screen picture is drawn once.
    const QRegion around = QRegion(rect()).subtracted(QRegion(target));
    for (const QRect& r : around)
        p.fillRect(r, Qt::black);
    // Drawn unscaled when the sizes match; otherwise scaled with smoothing.
    if (target.size() == image_.size())
        p.drawImage(target.topLeft(), image_);
    else {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(target, image_);
    }
}

void TPlayerView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (player_)
        player_->SetScreenSize(width(), height());
}

} // namespace clivora
