#pragma once
// A time box of the edit window: "hh:mm:ss.zzz" with a mask, Enter moving the focus on like Tab
// (so the leave rules run), and a signal when the focus leaves it. UI thread.
#include <QLineEdit>

namespace clivora {

class TTimeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TTimeEdit(QWidget* parent = nullptr);

    // The text as shown, unfilled mask places as blanks ("00:00:30.5  " while being typed).
    QString TimeText() const;
    // Rewrites the text the user typed as a full time text; false when it was not changed by the
    // user since it was last set (then nothing happens).
    bool NormalizeTyped();

signals:
    void Left(); // the focus moved away

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

} // namespace clivora
