/*
 * Decides how an input is opened. A forced "lavfi" format makes it a filter graph, a name ending
 * in ".avs" in any case makes it a script, and anything else a media file. A media file's path is
 * checked before FFmpeg sees it, so its error message is plain.
 */
#include "engine/MediaSource.h"

#include "engine/BoundedFile.h"
#include "engine/script/ScriptSource.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace clivora::engine {

TSourceKind SourceKindOf(const std::string& fileName, const TInputSettings& settings) {
    if (settings.Format == "lavfi")
        return TSourceKind::Lavfi;
    // The last four characters are lowercased, so "clip.AVS" yields ".avs". Names shorter than
    // four characters are always treated as files.
    std::string ext = fileName.size() >= 4 ? fileName.substr(fileName.size() - 4) : std::string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".avs")
        return TSourceKind::Script;
    return TSourceKind::File;
}

std::unique_ptr<TMediaSource> OpenSource(const std::string& fileName, const TInputSettings& settings) {
    switch (SourceKindOf(fileName, settings)) {
    case TSourceKind::Script:
        return script::OpenScriptSource(fileName, settings);
    case TSourceKind::Lavfi:
        return OpenLavfiSource(fileName);
    case TSourceKind::File:
        break;
    }
    // Said plainly here: FFmpeg's words for these are vaguer.
    if (const TFileCheck check = CheckRegularFile(fileName); !check.Ok())
        ThrowEngineError(TEngineError::OpenInput,
                         fileName + ": " +
                             (check.Problem == TFileProblem::Missing ? std::string("No such file or directory")
                                                                     : check.Reason));
    return OpenFileSource(fileName, settings);
}

} // namespace clivora::engine
