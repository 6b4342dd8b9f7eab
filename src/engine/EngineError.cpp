/*
 * Turns FFmpeg error numbers and the engine's error kinds into text, and throws them as
 * TEngineException. ErrorText tries FFmpeg's own wording first, then a fixed table of decoder
 * codes, then the code's four letters. ThrowFFmpegError prefers what FFmpeg last logged on the
 * calling thread and falls back to ErrorText.
 */
#include "engine/EngineError.h"

#include "engine/Logger.h"

extern "C" {
#include <libavutil/error.h>
}

namespace clivora::engine {

void ThrowEngineError(TEngineError code, const std::string& detail) { throw TEngineException(code, detail); }

std::string ErrorText(int code) {
    if (code >= 0)
        return "no error";
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror returns 0 only for a code it knows; for any other code the lookups below are
    // tried.
    if (av_strerror(code, buf, sizeof buf) == 0)
        return buf;
    // The AC-3 and AAC decoders hand back their header parser's codes unchanged.
    switch (code) {
    case -0x1030c0a:
        return "AC-3/AAC frame sync error";
    case -0x2030c0a:
        return "AC-3/AAC invalid bitstream id";
    case -0x3030c0a:
        return "AC-3/AAC invalid sample rate";
    case -0x4030c0a:
        return "AC-3/AAC invalid frame size";
    case -0x5030c0a:
        return "AC-3/AAC invalid frame type";
    case -0x6030c0a:
        return "AC-3/AAC CRC mismatch";
    case -0x7030c0a:
        return "AC-3/AAC invalid channel configuration";
    default:
        break;
    }
    // FFERRTAG-style codes spell four characters.
    const uint32_t tag = static_cast<uint32_t>(-static_cast<int64_t>(code));
    std::string letters;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((tag >> (8 * i)) & 0xff);
        // One byte outside printable ASCII means the code spells no tag, so the letters are
        // dropped and the generic text is used.
        if (c < 0x20 || c > 0x7e) {
            letters.clear();
            break;
        }
        letters += c;
    }
    if (!letters.empty())
        return "error '" + letters + "' (code " + std::to_string(code) + ")";
    return "unknown error (code " + std::to_string(code) + ")";
}

void ThrowFFmpegError(int ret, TEngineError code, std::string_view what, std::string_view subject) {
    // The thread's last logged error is read here and takes the place of ErrorText(ret) whenever
    // it is not empty.
    const std::string detail = TFFLogger::LastThreadError();
    throw TEngineException(code, std::string(what) + std::string(subject) + ": " +
                                     (detail.empty() ? ErrorText(ret) : detail));
}

const char* EngineErrorName(TEngineError code) {
    switch (code) {
    case TEngineError::None:
        return "none";
    case TEngineError::State:
        return "state";
    case TEngineError::Option:
        return "option";
    case TEngineError::OpenInput:
        return "open input";
    case TEngineError::Unsupported:
        return "unsupported";
    case TEngineError::Decode:
        return "decode";
    case TEngineError::Filter:
        return "filter";
    case TEngineError::Encode:
        return "encode";
    case TEngineError::Output:
        return "output";
    case TEngineError::Mux:
        return "mux";
    case TEngineError::Stopped:
        return "stopped";
    case TEngineError::Internal:
        return "internal";
    }
    // Reached only for a value that matches none of the named enumerators.
    return "internal";
}

} // namespace clivora::engine
