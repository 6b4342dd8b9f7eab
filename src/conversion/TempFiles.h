#pragma once
// Scripts and subtitle copies in the temporary folder are swept by pattern, not tracked.
#include <QString>

namespace clivora {

// Deletes *.avs, then *.srt and *.ssa with their ".style" companions, at the top level of
// folder. Files that cannot be deleted stay for the next sweep. Always true.
bool DeleteTempFiles(const QString& folder);
// Only the subtitle copies and their style files (the first activation's sweep).
void DeleteSubtitleCopies(const QString& folder);

// Outputs are written under hidden part names until finished. A crash leaves them behind, so
// every output folder a batch writes to is noted in the temporary folder, and the start-up
// sweep removes the part files there whose writer (the process named in the part name) is gone.
// Only files named ".NAME.PID[-n].clivora-part" are ever touched.
void RememberOutputFolder(const QString& tempFolder, const QString& outputFolder);
void DeleteLeftoverParts(const QString& tempFolder);

// clivora-cli keeps a run's scripts and subtitle copies in a folder of its own inside the
// temporary folder, named by its process id. A killed run leaves it: the sweep removes the
// folders of runs that are gone. Only real folders (never a link) named exactly that way, owned
// by this user, whose process is not alive, are touched; of each, the entries at its top level
// that are not folders go (a link goes as a link), then the folder when it is empty.
QString RunFolderName(qint64 pid); // "cli-PID"
void DeleteRunFolder(const QString& folder);
void DeleteLeftoverRunFolders(const QString& tempFolder);

} // namespace clivora
