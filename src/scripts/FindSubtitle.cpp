#include "scripts/FindSubtitle.h"

#include <QFileInfo>

namespace clivora {
namespace {

// stem + ext in lower or upper case (names are case-sensitive here, unlike where subtitles are
// usually made); empty when neither is a file.
QString Existing(const QString& stem, const char* ext) {
    const QString lower = stem + QLatin1String(ext);
    if (QFileInfo(lower).isFile()) return lower;
    const QString upper = stem + QString::fromLatin1(ext).toUpper();
    return QFileInfo(upper).isFile() ? upper : QString();
}

} // namespace

QString FindSubtitleFile(const QString& sourcePath) {
    const QFileInfo fi(sourcePath);
    const QString stem = fi.path() + u'/' + fi.completeBaseName();
    for (const char* ext : {".srt", ".ssa", ".ass"})
        if (const QString found = Existing(stem, ext); !found.isEmpty()) return found;
    // A VobSub's pictures are no use without their index.
    const QString sub = Existing(stem, ".sub");
    if (!sub.isEmpty() && !Existing(stem, ".idx").isEmpty()) return sub;
    return {};
}

} // namespace clivora
