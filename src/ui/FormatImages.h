#pragma once
// The format image list: a fixed list of 32x32 pictures that catalogue image indexes refer to.
// Picture 0 is the user-defined category's icon.
#include <QIcon>

namespace clivora {

int FormatImageCount();
QIcon FormatImage(int index);

} // namespace clivora
