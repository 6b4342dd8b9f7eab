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

} // namespace clivora
