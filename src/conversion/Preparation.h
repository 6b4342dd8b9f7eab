#pragma once
// One task made ready for the engine: settings and build context in; input options, output
// options, the script text and the hooks it needs out. The scheduler hands the result to an
// engine; clivora-cli's dry run prints it, so what the dry run shows is what the batch does.
// Runs on the UI thread: the builders update the settings object (output name, automatic pad).
#include "engine/EngineTypes.h"
#include "options/OutputOptions.h"
#include "profiles/TOutFileSet.h"

#include <QString>

namespace clivora {

struct TPreparedTask {
    engine::TInputOptions Input;   // Input.FileName: what the engine opens (the source or a script)
    engine::TOutputOptions Output; // Output.FileName: the output as it will be written
    QString InputFileName;         // the same paths as the program keeps them
    QString OutputFileName;
    QString ScriptText;      // the script written for the task; empty when none is needed
    bool NeedsHooks = false; // picture or text overlay, channel muting
    QString Error;           // why the options could not be built; empty when ready
    bool Ok() const { return Error.isEmpty(); }
};

// The conversion-time values of S are reset first (automatic pad and crop, the aspect ratio the
// filters start from, the script name), as every hand-over does.
TPreparedTask PrepareTask(TOutFileSet& S, const TBuildContext& ctx);

} // namespace clivora
