/*
 * Decides which output names each task of a batch may write. Paths are compared through a
 * case-folded, cleaned, absolute key. Sources are also kept by device and inode from stat, so a
 * second name of a source file is caught. Reserve and Claim fill the holder map, AddSource fills
 * the source sets, and Taken checks both; Clear empties all three.
 */
#include "conversion/BatchOutputs.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace clivora {
namespace {

// False when the file cannot be stat'd, for example when it does not exist yet; id is then left
// untouched.
bool Identity(const QString& path, std::pair<quint64, quint64>& id) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    id = {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
    return true;
}

} // namespace

QString TBatchOutputs::Key(const QString& path) {
    // The task list compares output names without regard to case; so does the batch, which
    // also keeps two names apart that a case-blind file system would make one.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path))
        .toCaseFolded();
}

void TBatchOutputs::AddSource(const QString& path) {
    if (path.isEmpty()) return;
    std::pair<quint64, quint64> id;
    if (Identity(path, id)) sources_.insert(id);
    // The key is stored for every source, whether or not stat succeeded.
    sourcePaths_.insert(Key(path));
}

void TBatchOutputs::Reserve(const QString& path, int taskId) {
    // Reserve never replaces a holder; Claim always does.
    if (!path.isEmpty() && !holders_.contains(Key(path))) holders_.insert(Key(path), taskId);
}

void TBatchOutputs::Claim(const QString& path, int taskId) {
    if (!path.isEmpty()) holders_.insert(Key(path), taskId);
}

bool TBatchOutputs::IsSource(const QString& path) const {
    if (sourcePaths_.contains(Key(path))) return true;
    std::pair<quint64, quint64> id;
    return Identity(path, id) && sources_.contains(id);
}

bool TBatchOutputs::Taken(const QString& path, int taskId) const {
    const auto it = holders_.constFind(Key(path));
    // A name the task itself holds is free to it, unless that name is a source.
    if (it != holders_.constEnd() && it.value() != taskId) return true;
    return IsSource(path);
}

void TBatchOutputs::Clear() {
    holders_.clear();
    sources_.clear();
    sourcePaths_.clear();
}

} // namespace clivora
