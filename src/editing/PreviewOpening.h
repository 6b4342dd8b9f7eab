#pragma once
// What the edit window's preview needs of its source before it can show it: the source's length
// and picture size, the preview script the settings ask for, and the source opened for the
// player. Each of these reads or writes files, which may be slow or large, so the window runs
// them on a worker (RunPreviewOpening) and takes the result back on its own thread. The job
// works on its own copies and touches nothing of the window's.
#include "common/MainState.h"
#include "engine/Player.h"
#include "profiles/TOutFileSet.h"
#include "scripts/AvsScript.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace clivora {

// The preview's source: a preview script written from the settings and the controls when one is
// needed (its path), otherwise S.FileName; without a temporary folder the source itself. A
// script that cannot be written is logged and the source plays instead.
QString GetPreviewFileName(TOutFileSet& S, const TPreviewControls& controls, QStringList& memo,
                           const TScriptEnv& env);

struct TPreviewOpening {
    // What to do.
    QString ProbeFile;         // read for its length and picture size; empty: not read
    bool Open = false;         // write the preview script and open what is to be played
    TOutFileSet Settings;      // a copy of the task's
    TPreviewControls Controls; // the window's controls the script reads
    QString ProgramFolder, TempFolder;
    TMainState State;         // a copy: the counters the script moves come back in it
    std::string InputOptions; // the player's
    int64_t SeekTo = -1;      // where the preview goes once open; -1 nowhere

    // What came of it.
    bool Probed = false;
    int64_t Duration = 0;      // µs, 0 when the file does not say
    int Width = 0, Height = 0; // of its first picture stream
    QString PreviewName;       // the script written, or the source
    std::shared_ptr<engine::TPreparedSource> Prepared;
};

// Does what the job asks; any thread.
void RunPreviewOpening(TPreviewOpening& job);

} // namespace clivora
