#include "scripts/FindSubtitle.h"

#include <QFileInfo>

namespace clivora {

QString FindSubtitleFile(const QString& sourcePath) {
    const QFileInfo fi(sourcePath);
    const QString stem = fi.path() + u'/' + fi.completeBaseName();
    for (const char* ext : {".srt", ".ssa", ".ass"})
        if (QFileInfo(stem + QLatin1String(ext)).isFile())
            return stem + QLatin1String(ext);
    if (QFileInfo(stem + QStringLiteral(".sub")).isFile() && QFileInfo(stem + QStringLiteral(".idx")).isFile())
        return stem + QStringLiteral(".sub");
    return {};
}

} // namespace clivora
