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
    // Also routes FFmpeg's messages here.
    void Install();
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
};

} // namespace clivora::engine
