#pragma once
// Adding one source file as a file task: probe it, give it the current profile, build and
// validate its options on the probe engine, give it a unique output name, create its node.
// Shared by the window's adding loop and clivora-cli. UI thread only.
#include "engine/EngineTypes.h"
#include "options/OutputOptions.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace clivora {

namespace engine {
class TFFEncoder;
class TFFDecoder;
}
class TTaskTreeModel;
struct TTaskNode;

struct TAddContext {
    QString ProfileStr;       // the current profile's table string
    int Profile1 = -1, Profile2 = -1;
    TBuildContext Build;      // output folder, processor count, encoder lookup
    bool AutoLoadSubtitle = true;
    // Finds a subtitle beside a source (empty when none).
    std::function<QString(const QString& source)> FindSubtitle;
};

struct TAddOutcome {
    enum Kind { Added, OpenFailed, Refused } Result = OpenFailed;
    QString Message;          // why it failed; the engine's words where it has some
    TTaskNode* Node = nullptr;
};

TAddOutcome AddSourceFile(const QString& path, TTaskTreeModel& model, engine::TFFEncoder& probe,
                          engine::TFFDecoder& decoder, const TAddContext& ctx);

// True for a regular file, or a link to one.
bool IsRegularFile(const QString& path);

// The files of a folder, as the adding loop lists them: the folder's own files in name order,
// then (recursive) those of each subfolder, depth first. A missing folder gives none; pipes,
// sockets and devices are left out.
QStringList ListFolderFiles(const QString& folder, bool recursive);

} // namespace clivora
