/*
 * Implements the process-wide logger and the callback that FFmpeg's messages pass through. The
 * callback formats each message, keeps the text of every error for the calling thread, and sends
 * wanted lines to Log. Log writes to stderr and to the file under the mutex. The levels and
 * writing_ are atomics so that Wants can be read without the lock. SetFileName and SetActive keep
 * writing_ equal to "active with an open file".
 */
#include "engine/Logger.h"

#include <cstdarg>

extern "C" {
#include <libavutil/log.h>
}

namespace clivora::engine {
namespace {

// Kept per thread, so LastThreadError returns only errors raised on the caller's own thread.
thread_local std::string lastError;

std::string Trimmed(const char* line) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void FFmpegCallback(void* avcl, int level, const char* fmt, va_list vl) {
    TFFLogger& log = TFFLogger::Instance();
    level &= 0xff; // the bits above are a colour hint
    // Lower numbers are more severe, so this includes fatal and panic messages. Errors are
    // formatted even when nobody logs them, so that LastThreadError always has their text.
    const bool error = level <= AV_LOG_ERROR;
    const bool wanted = log.Wants(static_cast<TLogLevel>(level));
    if (!error && !wanted)
        return;
    char line[2048];
    int prefix = 0; // the error text goes without the "[muxer @ 0x...]" prefix
    if (error) {
        // vl is formatted twice, once here and once below; a va_list that has been consumed cannot
        // be reused, so this pass works on a copy.
        va_list copy;
        va_copy(copy, vl);
        av_log_format_line2(nullptr, level, fmt, copy, line, sizeof line, &prefix);
        va_end(copy);
        if (std::string text = Trimmed(line); !text.empty())
            lastError = std::move(text);
    }
    if (!wanted)
        return;
    prefix = 1;
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &prefix);
    if (std::string text = Trimmed(line); !text.empty())
        log.Log(static_cast<TLogLevel>(level), text);
}

// Lower values are more important: with a threshold of llWarning, an llError message passes and an
// llVerbose message does not. A threshold of llQuiet passes nothing.
bool AtOrAbove(TLogLevel level, TLogLevel threshold) {
    return threshold != TLogLevel::llQuiet && static_cast<int>(level) <= static_cast<int>(threshold);
}

} // namespace

std::string TFFLogger::LastThreadError() { return lastError; }
void TFFLogger::ClearThreadError() { lastError.clear(); }

TFFLogger& TFFLogger::Instance() {
    static TFFLogger logger;
    return logger;
}

// Any previous file is closed first. Opening in "ab" mode appends. An empty name counts as
// success, because it only stops writing.
bool TFFLogger::SetFileName(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    fileName_ = fileName;
    if (!fileName.empty())
        file_ = std::fopen(fileName.c_str(), "ab");
    writing_ = active_ && file_;
    return fileName.empty() || file_ != nullptr;
}

void TFFLogger::SetLevel(TLogLevel level) { level_ = level; }

void TFFLogger::SetActive(bool on) {
    std::lock_guard lock(mutex_);
    active_ = on;
    writing_ = active_ && file_;
}

void TFFLogger::SetEcho(TLogLevel level) { echo_ = level; }

bool TFFLogger::Wants(TLogLevel level) const {
    return (writing_ && AtOrAbove(level, level_)) || AtOrAbove(level, echo_);
}

void TFFLogger::Log(TLogLevel level, const std::string& text) {
    // Checked before taking the lock, so unwanted messages cost no locking. Each destination is
    // then checked again on its own, because the file and stderr have separate levels.
    if (!Wants(level))
        return;
    std::lock_guard lock(mutex_);
    if (AtOrAbove(level, echo_)) {
        std::fputs(text.c_str(), stderr);
        std::fputc('\n', stderr);
    }
    if (active_ && file_ && AtOrAbove(level, level_)) {
        std::fputs(text.c_str(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }
}

void TFFLogger::Install() { av_log_set_callback(FFmpegCallback); }

} // namespace clivora::engine
