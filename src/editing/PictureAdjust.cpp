/*
 * Turns the edit window's slider positions and choices into the preview player's "hue" filter
 * values and filter text, and gives an approximate version of the same look on a still picture.
 * AdjustStill converts the still to 32-bit RGB and runs the per-pixel hue pass (HueInPlace) only
 * when a setting is not neutral. It then rotates, mirrors and negates, in that order. No function
 * keeps state between calls.
 */
#include "editing/PictureAdjust.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace clivora {

float SliderBrightness(int position) {
    // Example: position 25 gives 2.5 and position -100 gives -10.
    return static_cast<float>(position) / 10.0f;
}

float SliderSaturation(int position) {
    return static_cast<float>(position) / 10.0f;
}

float SliderHue(int position) {
    // The division happens in double before the cast: position 50 gives π/2 ≈ 1.5708 radians, and
    // ±100 gives ±π.
    return static_cast<float>(position / 100.0 * std::numbers::pi);
}

QString FilterCommandArg(float value) {
    // The float is widened to double first, so 2.5f prints as "2.5" but 0.1f prints as
    // "0.100000001490116"; %.15g drops trailing zeros.
    return QString::asprintf("%.15g", static_cast<double>(value));
}

QString PreviewFilterText(float brightness, float saturation, float hue, int degree) {
    // asprintf formats in the C locale.
    QString text = QString::asprintf("hue=b=%.2f:s=%.2f:H=%.2f", static_cast<double>(brightness),
                                     static_cast<double>(saturation), static_cast<double>(hue));
    // Only a positive degree adds the transpose part. For example, (1.5, 1, 0, 1) gives
    // "hue=b=1.50:s=1.00:H=0.00, transpose=1".
    if (degree > 0) text += QString::asprintf(", transpose=%d", degree);
    return text;
}

float PreviewAspectRatio(int itemIndex) {
    switch (itemIndex) {
    case 1:
        return 4.0f / 3.0f;
    case 2:
        return 16.0f / 9.0f;
    case 3:
        return 1.85f;
    case 4:
        return 2.35f;
    default:
        // Item 0 and any index not listed fall here.
        return 0.0f;
    }
}

namespace {

uint8_t Clip8(double v) {
    // lround rounds halves away from zero before clamping, so 254.5 becomes 255 and -3.2 becomes
    // 0.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// BT.601 in full range, as the hue filter sees a decoded picture closely enough for a preview.
void HueInPlace(QImage& img, const TStillLook& look) {
    // b is scaled to 8-bit luma steps, so b = 10 (slider 100) adds 255.
    const double luma = look.Brightness * 25.5;
    // The rotation by H and the scaling by s are folded into one 2×2 matrix, computed once per
    // picture.
    const double c = std::cos(look.Hue) * look.Saturation, s = std::sin(look.Hue) * look.Saturation;
    for (int y = 0; y < img.height(); ++y) {
        // AdjustStill passes a Format_RGB32 image, so each pixel is one QRgb word.
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            const double r = qRed(p), g = qGreen(p), b = qBlue(p);
            const double Y = 0.299 * r + 0.587 * g + 0.114 * b + luma;
            const double u = -0.168736 * r - 0.331264 * g + 0.5 * b;
            const double v = 0.5 * r - 0.418688 * g - 0.081312 * b;
            // With H = π/2, c is 0 and s equals the saturation, which gives u2 = -v·s and v2 =
            // u·s.
            const double u2 = u * c - v * s, v2 = u * s + v * c;
            line[x] =
                qRgb(Clip8(Y + 1.402 * v2), Clip8(Y - 0.344136 * u2 - 0.714136 * v2), Clip8(Y + 1.772 * u2));
        }
    }
}

} // namespace

QImage AdjustStill(const QImage& still, const TStillLook& look) {
    // A null still is returned as it is, without conversion.
    if (still.isNull()) return still;
    QImage img = still.convertToFormat(QImage::Format_RGB32);
    // Neutral settings skip the per-pixel pass.
    if (look.Brightness != 0 || look.Saturation != 1 || look.Hue != 0) HueInPlace(img, look);
    if (look.Degree == 1 || look.Degree == 2)
        img = img.transformed(QTransform().rotate(look.Degree == 1 ? 90 : -90));
    // The rvalue call lets Qt mirror the existing buffer where it can instead of building a new
    // one.
    if (look.VertFlip || look.HoriFlip) img = std::move(img).mirrored(look.HoriFlip, look.VertFlip);
    if (look.Negate) img.invertPixels();
    return img;
}

} // namespace clivora
