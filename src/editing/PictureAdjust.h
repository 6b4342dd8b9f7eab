#pragma once
// The edit preview's picture settings as the player takes them (the "hue" filter's units, the
// display aspect ratio) and their cheap rendition on a still picture. Plain values; any thread.
#include <QImage>
#include <QString>

namespace clivora {

struct TStillLook {
    bool VertFlip = false, HoriFlip = false, Negate = false;
    int Degree = 0;                                // 0 none, 1 90° clockwise, 2 90° counter-clockwise
    float Brightness = 0, Saturation = 1, Hue = 0; // "hue" filter units: b, s, H (radians)
};

// Slider positions (-100..100) in the units of the "hue" filter.
float SliderBrightness(int position); // position / 10
float SliderSaturation(int position); // position / 10
float SliderHue(int position);        // position / 100 × π

// A filter command's argument: the 32-bit value widened, up to 15 significant digits, "." separator.
QString FilterCommandArg(float value);

// The preview player's filter text: the "hue" filter with two decimals and "." whatever the
// locale, then ", transpose=" and the rotation when there is one (degree 1 or 2).
QString PreviewFilterText(float brightness, float saturation, float hue, int degree);

// The preview's display aspect ratio for an item of the aspect list; 0 keeps the source's shape.
float PreviewAspectRatio(int itemIndex);

// The still as the preview would show it with these settings: the hue filter (brightness added
// to luma, chroma turned by H and scaled by s), rotation, then flips and negation.
QImage AdjustStill(const QImage& still, const TStillLook& look);

} // namespace clivora
