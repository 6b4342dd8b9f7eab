#pragma once
// Scripts and subtitle copies in the temporary folder are swept by pattern, not tracked.
#include <QString>

namespace clivora {

// Deletes *.avs, then *.srt and *.ssa with their ".style" companions, at the top level of
// folder. Files that cannot be deleted stay for the next sweep. Always true.
bool DeleteTempFiles(const QString& folder);
// Only the subtitle copies and their style files (the first activation's sweep).
void DeleteSubtitleCopies(const QString& folder);

} // namespace clivora
