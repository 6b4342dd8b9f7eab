/*
 * Sweeps the temporary files a conversion leaves: scripts and subtitle copies in a folder, hidden
 * part files in noted output folders, and run folders named after a process ID.
 * RememberOutputFolder appends each output folder to a list file in the temporary folder.
 * DeleteLeftoverParts later reads that list, deletes the part files whose writing process no
 * longer exists, and rewrites the list so that it keeps only the folders still being written.
 * Whether a process is alive is checked with signal 0, so the process ID taken from a file name
 * decides whether the file stays.
 */
#include "conversion/TempFiles.h"

#include "common/BoundedRead.h"
#include "engine/OutputMuxer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clivora {
namespace {

// Removes each file matching the pattern, hidden and system files included; with withStyle it also
// removes the file named name plus ".style" beside it, whether or not that file exists.
void DeleteMatching(const QDir& dir, const QString& pattern, bool withStyle) {
    const QStringList names = dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        QFile::remove(dir.filePath(name));
        if (withStyle) QFile::remove(dir.filePath(name + QStringLiteral(".style")));
    }
}

} // namespace

void DeleteSubtitleCopies(const QString& folder) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return;
    DeleteMatching(dir, QStringLiteral("*.srt"), true);
    DeleteMatching(dir, QStringLiteral("*.ssa"), true);
}

namespace {

const QString kFolderList = QStringLiteral("~outfolders.lst");

// A list that cannot be read (also one that is no regular file, or too large) notes nothing.
QStringList NotedFolders(const QString& tempFolder) {
    const TReadFile file = ReadWholeFile(QDir(tempFolder).filePath(kFolderList), TFileKind::FolderList);
    return QString::fromUtf8(file.Bytes).split(u'\n', Qt::SkipEmptyParts);
}

// Signal 0 only tests that the process exists: EPERM means it exists under another user, so it
// counts as alive. A process ID of zero or below is never alive.
bool ProcessAlive(qint64 pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

} // namespace

void RememberOutputFolder(const QString& tempFolder, const QString& outputFolder) {
    const QString folder = QDir::cleanPath(outputFolder);
    // A folder already in the list is not added again, so each cleaned path is noted once.
    if (tempFolder.isEmpty() || folder.isEmpty() || NotedFolders(tempFolder).contains(folder)) return;
    // Appended without waiting, and only to a regular file: a pipe in the list's place would
    // hold the batch's start until someone read it.
    const QByteArray path = QFile::encodeName(QDir(tempFolder).filePath(kFolderList));
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    // fstat on the open descriptor checks the very file being written, so a FIFO or device in the
    // list's place receives nothing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const QByteArray line = folder.toUtf8() + '\n';
        [[maybe_unused]] const ssize_t n = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    }
    ::close(fd);
}

void DeleteLeftoverParts(const QString& tempFolder) {
    // The name is a dot, a base name, a dot and a process ID, an optional dash and number, then
    // the muxer's part suffix; for ".a.4321-2" plus the suffix, capture 1 is 4321.
    static const QRegularExpression part(
        QStringLiteral("^\\..+\\.(\\d+)(-\\d+)?") +
        QRegularExpression::escape(QString::fromLatin1(engine::TOutputMuxer::kPartSuffix)) + u'$');
    QStringList keep;
    for (const QString& folder : NotedFolders(tempFolder)) {
        const QDir dir(folder);
        bool live = false;
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QRegularExpressionMatch m = part.match(name);
            if (!m.hasMatch()) continue;
            // A live process keeps both the file and its folder's entry in the list; a dead one
            // loses the file.
            if (ProcessAlive(m.captured(1).toLongLong()))
                live = true; // another run is writing it now
            else
                QFile::remove(dir.filePath(name));
        }
        if (live) keep << folder;
    }
    // Only the folders where a run is still writing stay noted.
    const QString list = QDir(tempFolder).filePath(kFolderList);
    if (keep.isEmpty()) {
        QFile::remove(list);
        return;
    }
    // QSaveFile writes a new file and only replaces the list on commit, so a failed write leaves
    // the old list.
    QSaveFile f(list);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(keep.join(u'\n').toUtf8() + '\n');
        f.commit();
    }
}

QString RunFolderName(qint64 pid) { return QStringLiteral("cli-%1").arg(pid); }

void DeleteRunFolder(const QString& folder) {
    const QDir dir(folder);
    for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        // Symlinks are unlinked themselves, not followed; a real subfolder is skipped, so the
        // rmdir below fails and the folder stays.
        if (e.isDir() && !e.isSymLink()) continue; // the program makes none: not ours to empty
        ::unlink(QFile::encodeName(e.absoluteFilePath()).constData());
    }
    ::rmdir(QFile::encodeName(QDir::cleanPath(folder)).constData());
}

void DeleteLeftoverRunFolders(const QString& tempFolder) {
    // The process ID must start with a nonzero digit and have at most ten digits, so "cli-0" never
    // matches.
    static const QRegularExpression name(QStringLiteral("^cli-([1-9]\\d{0,9})$"));
    if (tempFolder.isEmpty()) return;
    const QDir dir(tempFolder);
    for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch() || ProcessAlive(m.captured(1).toLongLong())) continue;
        const QByteArray path = QFile::encodeName(dir.filePath(entry));
        struct stat st {};
        // lstat rejects a symlink named like a run folder, and the owner check skips folders of
        // other users.
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        DeleteRunFolder(dir.filePath(entry));
    }
}

// Always returns true; an empty or missing folder deletes nothing.
bool DeleteTempFiles(const QString& folder) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return true;
    DeleteMatching(dir, QStringLiteral("*.avs"), false);
    DeleteSubtitleCopies(folder);
    return true;
}

} // namespace clivora
