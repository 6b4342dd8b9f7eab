// The frame server's language on arbitrary script text: lexing, parsing and evaluating with the
// shipped library script available to import. A script error is an answer; a crash, a hang or
// unbounded memory is a finding. The script's folder is a private temporary folder.
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptEvaluator.h"

#include <cstdlib>
#include <string>

using namespace clivora::engine::script;

namespace {

std::string ScriptFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/clivora-fuzz-script-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TScriptEvaluator ev(ScriptFolder(), CLIVORA_SOURCE_DIR "/data/Plugins");
    try {
        (void)ev.Run(text);
    } catch (const TScriptError&) {
    }
    return 0;
}
