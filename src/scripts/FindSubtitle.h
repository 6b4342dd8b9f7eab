#pragma once
// The subtitle that sits beside a source under the same name.
#include <QString>

namespace clivora {

// folder/base.srt, .ssa, .ass, or .sub when a .idx of that name exists too; empty when none.
QString FindSubtitleFile(const QString& sourcePath);

} // namespace clivora
