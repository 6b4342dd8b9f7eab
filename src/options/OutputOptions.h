#pragma once
// The engine options of a task: input options, the output option string with its filter chain,
// and the per-task record fields (overlays, hooks, cut). Built from the task's settings object
// and its profile only; runs on the thread that prepares the task.
#include "common/MainState.h"
#include "common/Numbers.h"
#include "engine/EngineTypes.h"
#include "options/EncoderChoice.h"
#include "profiles/ProfileStr.h"
#include "profiles/TOutFileSet.h"

#include <QString>
#include <functional>

namespace clivora {


// The engine's own encoder lookup: what the builders ask unless told otherwise.
bool EngineHasEncoder(const QString& name);

struct TBuildContext {
    QString OutPath;                 // the output folder, with a trailing '/'
    int CPUThreadsCount = 1;
    bool MultiThreadingEncoding = true;
    bool Join = false;               // a merge joined inside the engine
    TEncoderExists EncoderExists = EngineHasEncoder;
    std::function<bool(const QString&)> FileExists; // defaults to the file system
    std::function<bool(const QString&)> RemoveFile; // defaults to the file system
    // Building for the batch: an existing output file is deleted (the user agreed at Start)
    // instead of avoided with a new name.
    bool ReplaceExistingOutput = false;
    // A path this task must not write: a source of the list or another task's output in the
    // same batch. Such a name is never deleted; the task takes the next free numbered name.
    std::function<bool(const QString&)> NameTaken;
    // Something the task goes without (an overlay picture that cannot be read): said, not failed.
    std::function<void(const QString&)> Warn;
};

// base with the output folder and the processor settings of the state as they are now.
TBuildContext BuildContextFor(const TMainState& state, TBuildContext base = {});

// Appends s after one blank, as every option is added.
void AddOutputOption(QString& options, const QString& s);
// The filter chain joins filters with ",".
void AddVideoFilter(QString& chain, const QString& f);
QString GetCropFilter(int cT, int cB, int cL, int cR, int SW, int SH);
QString GetPadFilter(int cT, int cB, int cL, int cR, int pT, int pB, int pL, int pR, int w, int h);

void SetInputOptions(engine::TInputOptions& IO, const TOutFileSet& S);
// Fills OO from S and its profile and updates S (output name, automatic pad texts, overlay
// switch). Throws std::runtime_error when a value it needs is unreadable.
void SetOutputOptions(engine::TOutputOptions& OO, TOutFileSet& S, const TBuildContext& ctx);

} // namespace clivora
