#include "engine/MediaSource.h"

#include "engine/script/ScriptSource.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace clivora::engine {

TSourceKind SourceKindOf(const std::string& fileName, const TInputSettings& settings) {
    if (settings.Format == "lavfi")
        return TSourceKind::Lavfi;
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
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        ThrowEngineError(TEngineError::OpenInput, fileName + ": No such file or directory");
    if (S_ISDIR(st.st_mode))
        ThrowEngineError(TEngineError::OpenInput, fileName + ": Is a directory");
    return OpenFileSource(fileName, settings);
}

} // namespace clivora::engine
