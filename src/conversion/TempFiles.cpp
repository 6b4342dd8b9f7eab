#include "conversion/TempFiles.h"

#include <QDir>
#include <QFile>

namespace clivora {
namespace {

void DeleteMatching(const QDir& dir, const QString& pattern, bool withStyle) {
    const QStringList names = dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        QFile::remove(dir.filePath(name));
        if (withStyle)
            QFile::remove(dir.filePath(name + QStringLiteral(".style")));
    }
}

} // namespace

void DeleteSubtitleCopies(const QString& folder) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return;
    DeleteMatching(dir, QStringLiteral("*.srt"), true);
    DeleteMatching(dir, QStringLiteral("*.ssa"), true);
}

bool DeleteTempFiles(const QString& folder) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return true;
    DeleteMatching(dir, QStringLiteral("*.avs"), false);
    DeleteSubtitleCopies(folder);
    return true;
}

} // namespace clivora
