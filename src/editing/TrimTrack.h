#pragma once
// The position track of the edit window's preview with the pictures laid over it: the thumb
// (Image5), the start and end markers (Image2, Image3) and the selection bar between them
// (Image4). Only holds and draws them; the edit window places them and handles their drags, all
// in track coordinates (the slider's). UI thread.
#include <QWidget>

class QLabel;
class QSlider;

namespace clivora {

class TTrimTrack : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 474; // the slider's width; its usable part is 459 pixels from x = 3
    explicit TTrimTrack(QWidget* parent = nullptr);

    QSlider* trcPreview = nullptr;
    QLabel* Image2 = nullptr; // start marker
    QLabel* Image3 = nullptr; // end marker
    QLabel* Image4 = nullptr; // selection bar, 3 pixels high
    QLabel* Image5 = nullptr; // thumb

    // Left edges; the vertical places are the track's own.
    void SetThumbLeft(int x);
    void SetStartLeft(int x);
    void SetEndLeft(int x);
    void SetBar(int left, int width);
};

} // namespace clivora
