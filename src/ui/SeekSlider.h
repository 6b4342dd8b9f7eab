#pragma once
// A seek slider: a click in its groove puts the handle where the click is, and a drag goes on
// from there, instead of moving one page towards the click. UI thread.
#include <QSlider>

namespace clivora {

class TSeekSlider : public QSlider {
    Q_OBJECT
public:
    explicit TSeekSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

} // namespace clivora
