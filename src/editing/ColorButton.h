#pragma once
// A colour button: shows its colour and lets the user pick another. The value is the program's
// colour convention 0x00BBGGRR (red in the low byte). UI thread.
#include <QPushButton>
#include <cstdint>

namespace clivora {

class TColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit TColorButton(QWidget* parent = nullptr);

    uint32_t ColorValue() const { return value_; }
    void SetColorValue(uint32_t value);
    // 0x00BBGGRR <-> QColor
    static QColor ToQColor(uint32_t value);
    static uint32_t FromQColor(const QColor& c);

signals:
    void ColorChanged(uint32_t value); // the user chose another colour

private:
    void Choose();
    void UpdateSwatch();

    uint32_t value_ = 0;
};

} // namespace clivora
