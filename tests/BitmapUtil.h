#pragma once
// Small BGRA pictures for the tests of code that draws into the engine's bitmaps.
#include "engine/EngineTypes.h"

#include <cstdint>

namespace clivora::test {

// A picture of one colour (0xAARRGGBB as the bitmap stores it, B G R A in memory).
inline engine::TBitmap Filled(int w, int h, uint32_t pixel) {
    engine::TBitmap b = engine::TBitmap::Make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(b.Bits + y * b.Stride)[x] = pixel;
    return b;
}

inline uint32_t At(const engine::TBitmap& b, int x, int y) {
    return reinterpret_cast<const uint32_t*>(b.Bits + y * b.Stride)[x];
}

inline void Set(engine::TBitmap& b, int x, int y, uint32_t pixel) {
    reinterpret_cast<uint32_t*>(b.Bits + y * b.Stride)[x] = pixel;
}

} // namespace clivora::test
