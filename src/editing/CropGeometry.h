#pragma once
// The geometry between the edit preview and the source picture: where typed crop values put the
// crop frame, what a frame dragged over the preview crops, where the overlay markers sit, and the
// drag rules of the frame. Plain values, no state; any thread.
#include <cstdint>

namespace clivora {

// A rectangle by its edges, right and bottom exclusive (panel pixels unless said otherwise).
struct TEdgeRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TEdgeRect&) const = default;
};

// A frame by its corner and size, as a control is placed.
struct TFrameRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TFrameRect&) const = default;
};

struct TCropValues {
    int Top = 0, Bottom = 0, Left = 0, Right = 0;
    bool operator==(const TCropValues&) const = default;
};

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

// The frame can never be dragged smaller than this, in panel pixels.
constexpr int kMinCropFrame = 30;
// Width of the grab zones along the frame's border.
constexpr int kCropGrip = 6;

// Crop values kept inside a picture of vw × vh: each side at most the whole picture less one
// pixel, and the opposite side at most what the first leaves less one pixel, so at least one
// column and one row remain. Top and left win over bottom and right.
TCropValues ClampCrop(TCropValues c, int vw, int vh);

// The frame of typed crop values (after ClampCrop) over a picture shown at videoR: products exact,
// divisions dropping the remainder. A picture without size gives the whole of videoR.
TFrameRect CropFrameFromValues(const TEdgeRect& videoR, int vw, int vh, const TCropValues& crop);

// The crop values of a frame over the picture shown at videoR (nearest pixel, halves to even),
// clamped to the picture.
TCropValues CropValuesFromFrame(const TEdgeRect& videoR, int vw, int vh, const TFrameRect& frame);

// Overlay marker position: picture pixels to panel pixels and back (nearest, halves to even).
TPoint MarkerToScreen(const TEdgeRect& videoR, int vw, int vh, TPoint picture);
TPoint MarkerToPicture(const TEdgeRect& videoR, int vw, int vh, TPoint screen);

// What pressing at (x, y) inside a frame of w × h grabs: 1..8 a corner or edge clockwise from the
// top-left corner, 9 the inside (move), 0 a point outside the frame.
uint8_t CropDragCode(int w, int h, int x, int y);

// The frame pulled back inside videoR: a right or bottom edge beyond it shrinks the frame, a left
// or top edge before it moves the frame.
TFrameRect KeepFrameInside(TFrameRect f, const TEdgeRect& videoR);

// One drag move of the frame with code (CropDragCode), the point (x, y) relative to the frame and
// the press point (oldX, oldY). Code 0 only keeps the frame inside videoR.
TFrameRect DragCropFrame(TFrameRect f, const TEdgeRect& videoR, uint8_t code, int x, int y, int oldX,
                         int oldY);

// A press on the preview outside the frame: the frame's corner goes to the point (no closer than
// the minimum to the right and bottom of videoR) and the frame is shrunk to end inside videoR.
TFrameRect PressCropFrame(TFrameRect f, const TEdgeRect& videoR, TPoint p);

} // namespace clivora
