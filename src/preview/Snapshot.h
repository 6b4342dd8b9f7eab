#pragma once
// Snapshot files of the main preview: the name of the next one and writing a picture in the
// chosen image format. Pure functions; any thread.
#include <QImage>
#include <QString>

namespace clivora {

// The file extension of an image format choice: 0 BMP, 1 JPEG, 2 GIF, 3 PNG, 4 TIFF, 5 WebP
// (taking the place of HD Photo, which nothing here can write); anything else BMP.
QString SnapshotExtension(int imageFormat);

// folder (ending in '/') + the source's base name when the source exists, else the caption;
// then "_1", "_2", ... until the name is free.
QString GetSaveImageFile(const QString& folder, const QString& inputFileName, const QString& caption,
                         int imageFormat);

// Writes picture to path (a free name) in the format; false with a message when it cannot.
bool SaveSnapshot(const QImage& picture, const QString& path, int imageFormat, QString* error);

} // namespace clivora
