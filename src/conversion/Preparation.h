#pragma once
// One task made ready for the engine: the node and build context in; input options, output
// options, the script text and the hooks it needs out. The scheduler hands the result to an
// engine; clivora-cli's dry run prints it, so what the dry run shows is what the batch does.
// Runs on the UI thread: the builders and script writers update the node's settings (output
// name, automatic pad, the script state) and write scripts into the temporary folder.
#include "engine/EngineTypes.h"
#include "options/OutputOptions.h"
#include "profiles/TOutFileSet.h"
#include "scripts/AvsScript.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace clivora {

struct TMyRec;
struct TTaskNode;

struct TPreparedTask {
    engine::TInputOptions Input;   // Input.FileName: what the engine opens (the source or a script)
    engine::TOutputOptions Output; // Output.FileName: the output as it will be written
    std::vector<std::string> MoreInputs; // a merge joined by the engine: the further members, in order
    QString InputFileName;         // the same paths as the program keeps them
    QString OutputFileName;
    QString SourceFileName;        // the source the user knows, for messages about a script input
    QString ScriptText;      // the script written for the task; empty when none is needed
    QString Error;           // why the options could not be built; empty when ready
    // A merged trim group: the script line (1-based) that cuts each clip, with the clip's name,
    // so that a script failure on that line can name the clip.
    std::vector<std::pair<int, QString>> ClipLines;
    // The subtitle copies the scripts read, each with the user's file it was copied from, so
    // that messages name the user's file.
    QHash<QString, QString> SubtitleOriginals;
    bool Ok() const { return Error.isEmpty(); }
};

// The single-task hand-over for S: the conversion-time values are reset first (automatic pad
// and crop, the aspect ratio the filters start from, the script state); with env, a source that
// needs a script gets one (written into memo) and reads through it.
TPreparedTask PrepareTask(TOutFileSet& S, const TBuildContext& ctx, const TScriptEnv* env = nullptr,
                          QStringList* memo = nullptr, TMyRec* rec = nullptr);

// The name a clip of a trim group goes by in messages: "Clip 2 (00:00:10.000-00:00:12.000)".
QString ClipNameOf(const TTaskNode& clip);

// A failure text of a task that cuts clips, with the clip named where the text shows which clip
// failed: a clip task's own failure, or a trim group's script failure on a clip's line.
QString NameTheClip(const TTaskNode& node, const std::vector<std::pair<int, QString>>& clipLines,
                    const QString& text);

// A node of any kind: a file task or clip (single task, script when needed), a merge task (the
// engine joins the members, or a merge script does), a merged trim group (its trim-merge script).
TPreparedTask PrepareNodeTask(TTaskNode& node, const TBuildContext& ctx, const TScriptEnv& env, QStringList& memo);

} // namespace clivora
