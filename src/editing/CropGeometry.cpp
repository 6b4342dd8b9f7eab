/*
 * Pure integer and rounding helpers that map between the source picture's pixels and the preview
 * panel's pixels, plus the drag rules of the crop frame. CropFrameFromValues and
 * CropValuesFromFrame convert crop values to a frame and back, and both pass through ClampCrop.
 * CropDragCode decides what a press grabs; DragCropFrame first pulls the frame inside the video
 * area with KeepFrameInside, then applies the edge rules for that code. Nothing keeps state
 * between calls.
 */
#include "editing/CropGeometry.h"

#include <algorithm>
#include <cmath>

namespace clivora {

namespace {

// Nearest integer, halves to the even neighbour (the default rounding mode).
int RoundEven(double v) {
    // std::nearbyint uses the current rounding mode, which by default goes to the nearest integer
    // with halves to even: 2.5 gives 2, 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}

int Scale(int64_t a, int64_t num, int64_t den) {
    // Multiplies in 64 bits, then divides with truncation toward zero, so the result can only be
    // smaller than the exact quotient: Scale(667, 100, 1920) is 66700 / 1920 = 34.
    return static_cast<int>(a * num / den);
}

void TopRule(TFrameRect& f, int y) {
    // y is the pointer's offset inside the frame. The top edge follows it only while the height
    // left stays above kMinCropFrame: with height 100 and y 80, only 20 would remain, so nothing
    // changes. A negative y grows the frame upward.
    if (f.Height - y > kMinCropFrame) {
        f.Height -= y;
        f.Top += y;
    }
}

void LeftRule(TFrameRect& f, int x) {
    // Same rule as TopRule on the horizontal axis: the left edge moves by x and the right edge
    // stays put, unless the width would fall to kMinCropFrame or below.
    if (f.Width - x > kMinCropFrame) {
        f.Width -= x;
        f.Left += x;
    }
}

void RightRule(TFrameRect& f, int x) {
    // For the right edge, x relative to the frame's left is the new width itself, floored at
    // kMinCropFrame; the left edge never moves.
    f.Width = x > kMinCropFrame ? x : kMinCropFrame;
}

void BottomRule(TFrameRect& f, int y) {
    // The bottom edge uses the same rule as RightRule: y becomes the height, never below
    // kMinCropFrame.
    f.Height = y > kMinCropFrame ? y : kMinCropFrame;
}

// One axis of a move: taken when it stays inside [lo, hi], else against the side it passed.
int MoveAxis(int pos, int delta, int size, int lo, int hi) {
    const int moved = pos + delta;
    // Example: pos 10, delta -20, lo 0 gives moved -10, which is below lo, so the frame stops at
    // 0. A move past hi instead puts the far edge exactly on hi.
    if (lo <= moved && moved + size <= hi) return moved;
    return moved < lo ? lo : hi - size;
}

} // namespace

TCropValues ClampCrop(TCropValues c, int vw, int vh) {
    auto side = [](int& first, int& second, int whole) {
        // The first side is cut to whole - 1 and the second to what remains less one. With whole
        // 100, Left 150 and Right 10, Left becomes 99 and Right becomes 0. A whole of zero or less
        // clamps both sides to 0.
        first = std::clamp(first, 0, std::max(0, whole - 1));
        second = std::clamp(second, 0, std::max(0, whole - first - 1));
    };
    side(c.Left, c.Right, vw);
    side(c.Top, c.Bottom, vh);
    return c;
}

TFrameRect CropFrameFromValues(const TEdgeRect& videoR, int vw, int vh, const TCropValues& crop) {
    // Without a picture size there is nothing to scale by, so the frame covers the whole video
    // area.
    if (vw <= 0 || vh <= 0) return {videoR.Left, videoR.Top, videoR.Width(), videoR.Height()};
    const TCropValues c = ClampCrop(crop, vw, vh);
    const int dw = videoR.Width(), dh = videoR.Height();
    // Example: a panel 667 wide, vw 1920, left and right crop 100. Left offset = 667 × 100 / 1920
    // = 34. Width = 1720 × 667 / 1920 = 597, because the remainder is dropped.
    return {videoR.Left + Scale(dw, c.Left, vw), videoR.Top + Scale(dh, c.Top, vh),
            Scale(vw - c.Left - c.Right, dw, vw), Scale(vh - c.Top - c.Bottom, dh, vh)};
}

TCropValues CropValuesFromFrame(const TEdgeRect& videoR, int vw, int vh, const TFrameRect& frame) {
    const int dw = videoR.Width(), dh = videoR.Height();
    if (vw <= 0 || vh <= 0 || dw <= 0 || dh <= 0) return {};
    // Each frame edge is mapped to a picture coordinate; the right and bottom edges are mapped as
    // positions and only then turned into crop amounts by subtracting from the picture size.
    const int left = RoundEven(double(frame.Left - videoR.Left) * vw / dw);
    const int top = RoundEven(double(frame.Top - videoR.Top) * vh / dh);
    const int right = RoundEven(double(frame.Left + frame.Width - videoR.Left) * vw / dw);
    const int bottom = RoundEven(double(frame.Top + frame.Height - videoR.Top) * vh / dh);
    // The values follow the struct's order: Top, Bottom, Left, Right. Clamping keeps a frame
    // dragged partly outside the picture from giving negative or overlapping values.
    return ClampCrop({top, vh - bottom, left, vw - right}, vw, vh);
}

TPoint MarkerToScreen(const TEdgeRect& videoR, int vw, int vh, TPoint picture) {
    // This direction divides by the picture size, so only the picture size is guarded.
    if (vw <= 0 || vh <= 0) return {videoR.Left, videoR.Top};
    return {videoR.Left + RoundEven(double(videoR.Width()) * picture.X / vw),
            videoR.Top + RoundEven(double(videoR.Height()) * picture.Y / vh)};
}

TPoint MarkerToPicture(const TEdgeRect& videoR, int vw, int vh, TPoint screen) {
    const int dw = videoR.Width(), dh = videoR.Height();
    // This direction divides by the panel size, so only the panel size is guarded; a panel without
    // size gives the picture origin.
    if (dw <= 0 || dh <= 0) return {};
    return {RoundEven(double(screen.X - videoR.Left) * vw / dw),
            RoundEven(double(screen.Y - videoR.Top) * vh / dh)};
}

uint8_t CropDragCode(int w, int h, int x, int y) {
    // The test is inclusive, so a point exactly on the right or bottom border line, x == w or y ==
    // h, still counts as inside.
    if (x < 0 || y < 0 || x > w || y > h) return 0;
    // 0 first column/row, 1 middle, 2 last.
    const int col = x <= kCropGrip ? 0 : (x < w - kCropGrip ? 1 : 2);
    const int row = y <= kCropGrip ? 0 : (y < h - kCropGrip ? 1 : 2);
    // The table rows are top, middle and bottom: 1 2 3 across the top, 8 9 4 in the middle and 7 6
    // 5 along the bottom, which numbers the grips clockwise with 9 in the centre.
    static constexpr uint8_t codes[3][3] = {{1, 2, 3}, {8, 9, 4}, {7, 6, 5}};
    return codes[row][col];
}

TFrameRect KeepFrameInside(TFrameRect f, const TEdgeRect& videoR) {
    // The left edge is fixed first, so the right-edge test uses the corrected left; a frame too
    // wide for the area is then narrowed, never moved.
    if (f.Left < videoR.Left) f.Left = videoR.Left;
    if (f.Left + f.Width > videoR.Right) f.Width = videoR.Right - f.Left;
    if (f.Top < videoR.Top) f.Top = videoR.Top;
    if (f.Top + f.Height > videoR.Bottom) f.Height = videoR.Bottom - f.Top;
    return f;
}

TFrameRect DragCropFrame(TFrameRect f, const TEdgeRect& videoR, uint8_t code, int x, int y, int oldX,
                         int oldY) {
    // Every rule below starts from a frame that already lies inside videoR.
    f = KeepFrameInside(f, videoR);
    switch (code) {
    case 1:
        TopRule(f, y);
        LeftRule(f, x);
        break;
    case 2:
        TopRule(f, y);
        break;
    case 3:
        TopRule(f, y);
        RightRule(f, x);
        break;
    case 4:
        RightRule(f, x);
        break;
    case 5:
        BottomRule(f, y);
        RightRule(f, x);
        break;
    case 6:
        BottomRule(f, y);
        break;
    case 7:
        LeftRule(f, x);
        BottomRule(f, y);
        break;
    case 8:
        // The left edge, written inline: the left moves by x and the width shrinks by x, so the
        // right edge stays where it was, and the result is then cut at videoR.Right.
        if (f.Width - x > kMinCropFrame) {
            const int width = f.Width - x;
            f.Left = f.Left < videoR.Left ? videoR.Left : f.Left + x;
            f.Width = f.Left + width > videoR.Right ? videoR.Right - f.Left : width;
        }
        break;
    case 9:
        // A move uses the distance from the press point, not the frame-relative point. Each axis
        // is clamped on its own, so a diagonal drag into a wall still slides along it.
        f.Left = MoveAxis(f.Left, x - oldX, f.Width, videoR.Left, videoR.Right);
        f.Top = MoveAxis(f.Top, y - oldY, f.Height, videoR.Top, videoR.Bottom);
        break;
    default:
        break;
    }
    return f;
}

TFrameRect PressCropFrame(TFrameRect f, const TEdgeRect& videoR, TPoint p) {
    // The corner goes to the press point but stays at least kMinCropFrame from the right and
    // bottom: with videoR.Right 667 and a press at x 660, Left becomes 637.
    f.Left = std::max(videoR.Left, std::min(p.X, videoR.Right - kMinCropFrame));
    f.Top = std::max(videoR.Top, std::min(p.Y, videoR.Bottom - kMinCropFrame));
    // Only a frame that would now reach past the area is shrunk; a smaller frame keeps its size.
    f.Width = std::min(f.Width, videoR.Right - f.Left);
    f.Height = std::min(f.Height, videoR.Bottom - f.Top);
    return f;
}

} // namespace clivora
