#pragma once
// A rectangle of a decoded picture handed out as BGRA and written back, converting only those
// pixels (the rest keeps its bytes, the picture its format): what the overlay hook and picture
// subtitles draw on. Owns its two converters and its bitmap, reused from picture to picture; one
// thread.
#include "engine/EngineTypes.h"
#include "engine/FFHandles.h"

namespace clivora::engine {

class TPictureRegion {
public:
    using TBand = THookRows::TBand;

    // The rectangle grown to whole chroma samples, with columns on 32-pixel boundaries so that the
    // converter reads and writes aligned rows (formats whose planes cannot be cut sideways, a
    // palette or bits packed in bytes, take whole rows), and clipped to the picture. Empty
    // (First >= Last) when nothing of it lies on the picture.
    static TBand Aligned(const AVFrame* f, TBand band);

    // Converts band (as Aligned gives it) of f to BGRA; the bitmap's point (0, 0) is the band's
    // top left corner. Throws TEngineException (Filter) when the format cannot be converted.
    TBitmap& Load(const AVFrame* f, const TBand& band);
    // Writes the bitmap back into the band of f (which must be writable) that Load read.
    void Store(AVFrame* f);

private:
    void Planes(const AVFrame* f, uint8_t* planes[4], int strides[4]) const;

    SwsPtr to_, back_;
    TBitmap bitmap_;
    TBand band_;
};

} // namespace clivora::engine
