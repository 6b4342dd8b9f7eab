#pragma once
// The engine's log: FFmpeg's own messages and the engine's, appended to one file at a settable
// level. One logger serves the whole process (FFmpeg's log callback is process-wide); any
// thread may write, lines are serialised.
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

    void Log(TLogLevel level, const std::string& text);
    // Routes FFmpeg's messages here instead of the terminal. Cheap and idempotent: a front end
    // calls it once at start-up, before anything is opened.
    void Install();
    // Also copies messages at or above level to stderr (a command line's --verbose); llQuiet,
    // the default, copies nothing. Independent of the file and of SetActive.
    void SetEcho(TLogLevel level) { echo_ = level; }
    TLogLevel Echo() const { return echo_; }
    // The last error FFmpeg reported on the calling thread (it often says more than the code).
    static std::string LastThreadError();
    static void ClearThreadError();

private:
    TFFLogger() = default;
    std::mutex mutex_;
    std::string fileName_;
    std::FILE* file_ = nullptr;
    std::atomic<TLogLevel> level_{TLogLevel::llError}; // read by FFmpeg's threads without the lock
    bool active_ = false;
    std::atomic<TLogLevel> echo_{TLogLevel::llQuiet};
};

} // namespace clivora::engine
