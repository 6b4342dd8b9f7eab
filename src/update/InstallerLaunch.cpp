/*
 * Builds the command that applies a downloaded installer, then starts it or hands it to a hook
 * that tests set. InstallerCommand picks the package route or the tar route from the file's first
 * bytes and from whether the folder is writable. StartInstaller only runs what it is given.
 */
#include "update/InstallerLaunch.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace clivora {
namespace {
std::function<bool(const TInstallerCommand&)>& StartHook() {
    static std::function<bool(const TInstallerCommand&)> h;
    return h;
}
// When the tool is not on the search path, the fixed path is used instead, so the command never
// has an empty program.
QString Executable(const QString& name, const QString& fallback) {
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? fallback : found;
}
} // namespace

bool IsDebianPackage(const QString& file) {
    QFile f(file);
    // The first 21 bytes must be the ar archive signature followed by the name of the first
    // member, "debian-binary". An unreadable or shorter file gives false and is treated as a tar
    // archive.
    return f.open(QIODevice::ReadOnly) && f.read(21) == QByteArrayLiteral("!<arch>\ndebian-binary");
}

TInstallerCommand InstallerCommand(const QString& installer, const QString& programFolder,
                                   bool folderWritable) {
    const QString pkexec = Executable(QStringLiteral("pkexec"), QStringLiteral("/usr/bin/pkexec"));
    // A package replaces the installed one through the package manager, which needs root.
    if (IsDebianPackage(installer))
        return {pkexec,
                {Executable(QStringLiteral("dpkg"), QStringLiteral("/usr/bin/dpkg")),
                 QStringLiteral("--install"), installer},
                programFolder};
    const QString tar = Executable(QStringLiteral("tar"), QStringLiteral("/usr/bin/tar"));
    // GNU tar keeps members inside the folder (no leading "/", no ".."), and the files become
    // the unpacking user's.
    const QStringList tarArgs{QStringLiteral("--extract"),
                              QStringLiteral("--file"),
                              installer,
                              QStringLiteral("--directory"),
                              programFolder,
                              QStringLiteral("--no-same-owner"),
                              QStringLiteral("--no-overwrite-dir")};
    if (folderWritable) return {tar, tarArgs, programFolder};
    return {pkexec, QStringList{tar} + tarArgs, programFolder};
}

bool StartInstaller(const TInstallerCommand& command) {
    // With a hook set, no process is started.
    if (StartHook()) return StartHook()(command);
    return QProcess::startDetached(command.Program, command.Arguments, command.WorkingFolder);
}

void SetInstallerStartHook(std::function<bool(const TInstallerCommand&)> hook) {
    StartHook() = std::move(hook);
}

} // namespace clivora
