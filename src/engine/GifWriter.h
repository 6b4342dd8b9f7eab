#pragma once
// Writes one picture as a GIF file, its palette made from the picture itself, for the image
// formats the UI toolkit can read but not write. No Qt; any thread; owns nothing after return.
#include "engine/EngineTypes.h"

#include <string>

namespace clivora::engine {

// Writes a BGRA bitmap to path (a new file). False with a message in *error when it cannot; a
// partly written file is removed.
bool SaveGifImage(const TBitmap& picture, const std::string& path, std::string* error);

} // namespace clivora::engine
