#pragma once
// Handing a downloaded update to its installer as the program closes. The installer is either a
// Debian package (for an installed copy) or a self-contained tar archive of the program folder
// (for a copy run from its own folder; compressed or not, tar detects it); which one is read from
// the file's first bytes. It is started detached with an argument list, never a shell line: the
// package through pkexec and dpkg (installing asks for an administrator's password), the archive
// by tar over the program folder as the user when that folder is writable, else through pkexec.
// User-interface thread.
#include <QString>
#include <QStringList>
#include <functional>

namespace clivora {

struct TInstallerCommand {
    QString Program;
    QStringList Arguments;
    QString WorkingFolder;
};

TInstallerCommand InstallerCommand(const QString& installer, const QString& programFolder,
                                   bool folderWritable);

// Starts the command detached; tests replace the start through the hook.
bool StartInstaller(const TInstallerCommand& command);
void SetInstallerStartHook(std::function<bool(const TInstallerCommand&)> hook);

} // namespace clivora
