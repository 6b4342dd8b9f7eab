#pragma once
// The animated wait picture of the edit preview's buffering cover: twelve dots around a circle,
// the bright one turning, painted (no picture file). It turns only while shown. UI thread.
#include <QTimer>
#include <QWidget>

namespace clivora {

class TWaitSpinner : public QWidget {
    Q_OBJECT
public:
    explicit TWaitSpinner(QWidget* parent = nullptr);
    bool Turning() const { return timer_.isActive(); }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QTimer timer_;
    int step_ = 0;
};

} // namespace clivora
