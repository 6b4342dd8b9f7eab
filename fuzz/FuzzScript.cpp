// The frame server's language on arbitrary script text: lexing, parsing and evaluating with the
// shipped library script available to import. A script error is an answer; a crash, a hang or
// unbounded memory is a finding. The script's folder is a private temporary folder.
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptEvaluator.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace clivora::engine::script;

namespace {

// A plain array, still there when the exit handler runs after the statics are gone.
char gFolder[] = "/tmp/clivora-fuzz-script-XXXXXX";

const char* ScriptFolder() {
    static const bool made = [] {
        if (!mkdtemp(gFolder)) std::abort();
        // Only this run's own folder goes at exit, with what scripts left in it.
        std::atexit([] { std::filesystem::remove_all(gFolder); });
        return true;
    }();
    (void)made;
    return gFolder;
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
