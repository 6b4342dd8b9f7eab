#pragma once
// One still picture of a media file or script at a given time, for the edit window's picture
// before its player plays. Each call opens, decodes and closes its own source, so any thread may
// call it; nothing is shared between calls.
#include <cstdint>
#include <string>
#include <vector>

namespace clivora::engine {

struct TStillPicture {
    int Width = 0, Height = 0;
    int64_t Time = 0;          // µs from the start of the file: when the picture is shown
    std::vector<uint8_t> Rgba; // Width * 4 bytes per row, rows top to bottom
};

// The picture on screen at time t (µs from the file's start; the last one when t lies past the
// end), scaled to fit within maxWidth x maxHeight in its display shape (never enlarged). False
// with the reason in *error when the file cannot be read or holds no picture.
bool GrabStillPicture(const std::string& fileName, int64_t t, int maxWidth, int maxHeight, TStillPicture& out,
                      std::string* error);

} // namespace clivora::engine
