#pragma once
// What the edit preview does to the player's pictures and sound on their way to the screen and
// the speakers: the mirror, negation, the image and text overlays, the brightening that draws
// the crop frame, and the channel choice. Each works in place on the block it is given and
// allocates nothing; plain functions, called on the player's threads (any thread).
#include "editing/CropGeometry.h"
#include "engine/EngineTypes.h"
#include "profiles/TOutFileSet.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

namespace clivora {

// Reverses the order of the pixels of every row.
void MirrorRows(engine::TBitmap& b);
// Inverts every byte of every pixel (all four).
void NegatePixels(engine::TBitmap& b);

// An overlay is drawn strictly between its start and end (µs).
bool OverlayShownAt(int64_t start, int64_t end, int64_t position);

// Blends overlay (32-bit RGB) into b with its top-left pixel at (x, y): every overlay pixel that
// falls inside b and differs in blue, green or red from transparent (0x00BBGGRR) mixes its three
// channels in as (alpha × overlay + (255 − alpha) × b) div 255; parts outside b are left out.
void BlendOverlay(engine::TBitmap& b, const QImage& overlay, int x, int y, uint32_t transparent, int alpha);

// The text overlay's font: the name, size (points) and style of the font dialog's choice.
QFont OverlayFont(const TFontSpec& spec);
// The size text takes in font on a picture (pixels).
QSize OverlayTextSize(const QString& text, const QFont& font);
// Draws text on b with its top-left corner at (x, y), no background; gives the size it took.
QSize DrawOverlayText(engine::TBitmap& b, const QString& text, const QFont& font, QColor color, int x, int y);

// The side of the crop frame's handles on a picture of this width.
int CropHandleSize(int pictureWidth);
// Where a frame over the preview (panel pixels) lies in a picture of w × h shown at videoR.
TEdgeRect FrameToPicture(const TFrameRect& frame, const TEdgeRect& videoR, int w, int h);
// Draws the crop frame r into the luma plane of a w × h picture by brightening it: outside r by
// 76, a 3-pixel border inside r by 152, eight handles by 178, each byte limited to 255. Nothing
// is drawn for an empty r, and nothing outside the picture.
void BrightenCropFrame(uint8_t* plane, int linesize, int w, int h, const TEdgeRect& r);

// The channel choice on a block of interleaved signed 16-bit samples: item 1 ("Left Channel")
// silences the right samples, item 2 the left ones. Blocks of other than two channels stay.
void KeepOneChannel(uint8_t* samples, int bytes, int channels, int item);

} // namespace clivora
