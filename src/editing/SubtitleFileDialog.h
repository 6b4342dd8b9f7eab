#pragma once
// Choosing a subtitle file to burn in: the open dialog the main window's Add Subtitle command
// and the edit window's subtitle page share, and the check of what was chosen. UI thread.
#include <QString>

class QWidget;

namespace clivora {

// The open dialog (title "Open Subtitle file", the subtitle kinds as filters), run through
// ExecDialog so that tests can answer it. Returns the chosen path, or empty on Cancel.
QString ChooseSubtitleFile(QWidget* parent, const QString& initialFolder);

// Why path cannot be burnt in (it cannot be read, is empty, or holds binary data that is not a
// VobSub picture file beside its .idx), or empty when it can.
QString SubtitleFileProblem(const QString& path);

} // namespace clivora
