#pragma once
// The program's icons, drawn as vectors so they stay sharp at any scale.
#include <QColor>
#include <QIcon>

namespace clivora {

enum class TIcon {
    App, Add, Edit, Remove, Clear, Merge, Options, Start, Stop, Pause, Folder, Play, Snapshot,
    Subtitle, Film, MergeTask, Trim, Group, Disc, Info, DropHere, Question, Warning, Error
};

QIcon MakeIcon(TIcon kind, int size = 32);
// Icons of the task list, indexed by node kind.
QIcon NodeKindIcon(int kind);

} // namespace clivora
