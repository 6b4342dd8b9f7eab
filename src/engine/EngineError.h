#pragma once
// The engine's one error convention: a typed code plus a detail text, thrown inside the engine as
// TEngineException and turned into LastErrMsg/LastErrCode or a termination event at its edge.
// ErrorText is the one place FFmpeg error numbers become words. Any thread.
#include "engine/EngineTypes.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace clivora::engine {

class TEngineException : public std::runtime_error {
public:
    TEngineException(TEngineError code, const std::string& detail) : std::runtime_error(detail), code_(code) {}
    TEngineError Code() const noexcept { return code_; }

private:
    TEngineError code_;
};

[[noreturn]] void ThrowEngineError(TEngineError code, const std::string& detail);

// Readable text for an FFmpeg error number: FFmpeg's own for the codes it knows (its error tags
// and the system's errno values), a name for the few odd codes decoders return, the tag's four
// letters when it has them, else "unknown error (code N)". Never "Error number N occurred".
std::string ErrorText(int code);

// Throws "<what><subject>: <cause>" with the code when ret is negative. The cause is what FFmpeg
// last logged on this thread when it said anything (it says more than the number), else
// ErrorText(ret). The text is put together only on failure: some checks run for every packet.
[[noreturn]] void ThrowFFmpegError(int ret, TEngineError code, std::string_view what, std::string_view subject = {});
inline void CheckFFmpeg(int ret, TEngineError code, std::string_view what, std::string_view subject = {}) {
    if (ret < 0)
        ThrowFFmpegError(ret, code, what, subject);
}

// A short lower-case name of the code for the log ("decode", "mux" ...).
const char* EngineErrorName(TEngineError code);

} // namespace clivora::engine
