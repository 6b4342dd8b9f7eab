#pragma once
// The engine's log: FFmpeg's own messages and the engine's, appended to one file at a settable
// level. One logger serves the whole process (FFmpeg's log callback is process-wide); any
// thread may write, lines are serialised.
//
// Start-up: a front end calls Install() first thing, so that FFmpeg's warnings ("Estimating
// duration from bitrate ...") never reach the terminal, also while files are probed and added
// before any task runs. Install() only sets a function pointer and may be called again at any
// time; the engine's own objects (TFFEncoder, TFFDecoder) call it too. Until a file is set and
// the logger is active nothing is written, and messages nobody wants cost one comparison.
//
// Echo: SetEcho(level) also copies every message at or above that level (llVerbose shows
// FFmpeg's informational lines, llWarning only warnings and errors) to stderr, whether or not
// the log file is active; llQuiet (the default) echoes nothing. The command-line front end's
// --verbose uses it.
#include "engine/EngineTypes.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace clivora::engine {

class TFFLogger {
public:
    static TFFLogger& Instance();

    // Appends to fileName from now on; an empty name stops writing. False when it cannot open.
    bool SetFileName(const std::string& fileName);
    const std::string& FileName() const { return fileName_; }
    // Messages less important than the level are dropped. llQuiet turns the log off.
    void SetLevel(TLogLevel level);
    TLogLevel Level() const { return level_; }
    // Inactive until the first batch: nothing is written.
    void SetActive(bool on);
    // Copies messages at or above the level to stderr as well; llQuiet stops it.
    void SetEcho(TLogLevel level);
    TLogLevel Echo() const { return echo_; }

    // Whether a message of this level would go anywhere (file or stderr).
    bool Wants(TLogLevel level) const;
    void Log(TLogLevel level, const std::string& text);
    // Routes FFmpeg's messages here (see above). Cheap; safe to call again.
    void Install();
    // The last error FFmpeg reported on the calling thread (it often says more than the code).
    static std::string LastThreadError();
    static void ClearThreadError();

private:
    TFFLogger() = default;
    std::mutex mutex_;
    std::string fileName_;
    std::FILE* file_ = nullptr;
    // Read by FFmpeg's threads without the lock.
    std::atomic<TLogLevel> level_{TLogLevel::llError};
    std::atomic<TLogLevel> echo_{TLogLevel::llQuiet};
    std::atomic<bool> writing_{false}; // active with an open file
    bool active_ = false;
};

} // namespace clivora::engine
