/*
 * Builds snapshot file names and writes pictures in a numbered image format. GetSaveImageFile
 * derives the extension from SnapshotExtension, takes the source's base name or the caption, and
 * counts up a suffix until the name is free. SaveSnapshot writes GIF through the engine's own
 * writer and every other format through QImageWriter into a QSaveFile.
 */
#include "preview/Snapshot.h"

#include "engine/GifWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace clivora {

QString SnapshotExtension(int imageFormat) {
    switch (imageFormat) {
    case 1: return QStringLiteral(".jpg");
    case 2: return QStringLiteral(".gif");
    case 3: return QStringLiteral(".png");
    case 4: return QStringLiteral(".tiff");
    case 5: return QStringLiteral(".webp");
    default: return QStringLiteral(".bmp");
    }
}

QString GetSaveImageFile(const QString& folder, const QString& inputFileName, const QString& caption,
                         int imageFormat) {
    const QString ext = SnapshotExtension(imageFormat);
    const QFileInfo source(inputFileName);
    QString base = folder;
    // The folder is joined without a separator: folder "/shots/" and input "/v/clip.mkv" give
    // "/shots/clip.bmp", then "/shots/clip_1.bmp" if that exists.
    if (!inputFileName.isEmpty() && source.exists())
        base += source.completeBaseName();
    else
        base += caption;
    if (!QFileInfo::exists(base + ext))
        return base + ext;
    // The loop has no upper bound; it ends at the first name that does not exist.
    for (int n = 1;; ++n) {
        const QString name = base + QLatin1Char('_') + QString::number(n) + ext;
        if (!QFileInfo::exists(name))
            return name;
    }
}

bool SaveSnapshot(const QImage& picture, const QString& path, int imageFormat, QString* error) {
    if (picture.isNull()) {
        if (error) *error = QStringLiteral("no picture");
        return false;
    }
    if (imageFormat == 2) {
        // Qt reads GIF but cannot write it: the engine makes it, with a palette of its own.
        const QImage bgra = picture.convertToFormat(QImage::Format_ARGB32);
        engine::TBitmap b;
        b.Width = bgra.width();
        b.Height = bgra.height();
        b.Stride = static_cast<int>(bgra.bytesPerLine());
        b.Bits = const_cast<uint8_t*>(bgra.constBits());
        std::string message;
        if (engine::SaveGifImage(b, QFile::encodeName(path).toStdString(), &message))
            return true;
        if (error) *error = QString::fromStdString(message);
        return false;
    }
    // Indexed with the same numbering as SnapshotExtension; index 2 is never reached here, and any
    // number outside 0 to 5 writes BMP.
    static const char* const kFormats[] = {"bmp", "jpeg", "gif", "png", "tiff", "webp"};
    const char* format = imageFormat >= 0 && imageFormat <= 5 ? kFormats[imageFormat] : "bmp";
    // Written beside and renamed when complete: a full disk leaves no half picture behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, format);
    // An opaque picture: an alpha channel would only make the files bigger.
    if (writer.write(picture.convertToFormat(QImage::Format_RGB888)) && file.commit())
        return true;
    // The writer's message is preferred when it has one; otherwise the file's, which covers a
    // failed open or commit.
    if (error) *error = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
    file.cancelWriting();
    return false;
}

} // namespace clivora
