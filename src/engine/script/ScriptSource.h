#pragma once
// A frame-server script as a media source: the script is evaluated when the source opens (its
// errors outside try/catch become TEngineException with the script's message and line), its
// clip is built into one libavfilter graph whose file streams the engine's own file sources
// decode and feed through buffer sources (each frame when the graph asks for it), and Read
// hands out the frames of the graph's video and audio outputs in time order, like a decoder.
// The source owns the graph, the file sources and the clip. Used on one thread at a time.
#include "engine/MediaSource.h"
#include "engine/script/ClipValue.h"

#include <memory>
#include <string>

namespace clivora::engine::script {

// The folder the shipped library scripts (DPF.pat) live in: Plugins beside the program.
std::string DefaultPluginFolder();

// The subtitle renderer's switch: a Matroska source's own subtitle stream, read through
// DirectShowSource, is burnt in unless this hides it. Process-wide like the renderer's own
// settings (the program keeps it in step with them); any thread.
void SetEmbeddedSubtitlesHidden(bool hidden);
bool EmbeddedSubtitlesHidden();

// Evaluates a script file and returns its clip. Throws TEngineException (OpenInput) with
// "message (file, line N)" for a script error outside try/catch.
// caught, when given, receives the first error a try/catch caught ("" when none).
TClipPtr EvaluateScriptFile(const std::string& fileName,
                            const std::string& pluginFolder = DefaultPluginFolder(), std::string* caught = nullptr);

// A script's result described as an opened media file (streams with the clip's size, rate,
// length and channels; nothing to read), for the decoder's probe. Null with "message (file,
// line N)" in *error when the script fails outside try/catch.
InputFormatPtr ProbeScript(const std::string& fileName, std::string* error,
                           const std::string& pluginFolder = DefaultPluginFolder());

// The source's ScriptFailure() names the first error the script's try/catch caught: its catch
// branch then gives the clip, which a player shows but a conversion must not pass for the source.
std::unique_ptr<TMediaSource> OpenScriptSource(const std::string& fileName, const TInputSettings& settings,
                                               const std::string& pluginFolder = DefaultPluginFolder());

} // namespace clivora::engine::script
