#pragma once
// The output window of a player: paints the newest picture the player hands over, fitted into
// the rectangle the player places it in, on black. The player's output size follows the widget's
// size. Lives on the user-interface thread; the player is not owned and must outlive Attach's use
// (Detach or destroy the view first).
#include "engine/EngineTypes.h"

#include <QImage>
#include <QObject>
#include <QWidget>

namespace clivora {

namespace engine {
class TFFPlayer;
}

// Events of an engine object reach the user-interface thread through context's event queue;
// nothing is delivered once context is gone.
engine::TDispatcher MakeQtDispatcher(QObject* context);

class TPlayerView : public QWidget {
    Q_OBJECT
public:
    explicit TPlayerView(QWidget* parent = nullptr);

    // The player paints here: its pictures arrive through OnPicture and its output size follows
    // this widget. One player at a time.
    void Attach(engine::TFFPlayer* player);
    void Detach();
    // Copies the picture (its buffer is reused while the size stays) and repaints.
    void SetPicture(const engine::TBitmap& picture);
    // Nothing shown: black.
    void Clear();
    const QImage& Picture() const { return image_; }
    int64_t PicturesShown() const { return shown_; }

signals:
    // A picture was painted onto the screen copy (tests wait for it).
    void PictureShown();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QRect Target() const;

    engine::TFFPlayer* player_ = nullptr;
    QImage image_;
    int64_t shown_ = 0;
};

} // namespace clivora
