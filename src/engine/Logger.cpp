#include "engine/Logger.h"

#include <cstdarg>

extern "C" {
#include <libavutil/log.h>
}

namespace clivora::engine {
namespace {

thread_local std::string lastError;

std::string Trimmed(const char* line) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void FFmpegCallback(void* avcl, int level, const char* fmt, va_list vl) {
    TFFLogger& log = TFFLogger::Instance();
    const bool error = level <= AV_LOG_ERROR;
    const bool logged = level <= static_cast<int>(log.Level()) || level <= static_cast<int>(log.Echo());
    if (!error && !logged)
        return;
    char line[2048];
    int prefix = 0; // the error text goes without the "[muxer @ 0x...]" prefix
    if (error) {
        va_list copy;
        va_copy(copy, vl);
        av_log_format_line2(nullptr, level, fmt, copy, line, sizeof line, &prefix);
        va_end(copy);
        if (std::string text = Trimmed(line); !text.empty())
            lastError = std::move(text);
    }
    if (!logged)
        return;
    prefix = 1;
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &prefix);
    if (std::string text = Trimmed(line); !text.empty())
        log.Log(static_cast<TLogLevel>(level), text);
}

} // namespace

std::string TFFLogger::LastThreadError() { return lastError; }
void TFFLogger::ClearThreadError() { lastError.clear(); }

TFFLogger& TFFLogger::Instance() {
    static TFFLogger logger;
    return logger;
}

bool TFFLogger::SetFileName(const std::string& fileName) {
    std::lock_guard lock(mutex_);
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    fileName_ = fileName;
    if (fileName.empty())
        return true;
    file_ = std::fopen(fileName.c_str(), "ab");
    return file_ != nullptr;
}

void TFFLogger::SetLevel(TLogLevel level) {
    std::lock_guard lock(mutex_);
    level_ = level;
}

void TFFLogger::SetActive(bool on) {
    std::lock_guard lock(mutex_);
    active_ = on;
}

void TFFLogger::Log(TLogLevel level, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (echo_ != TLogLevel::llQuiet && static_cast<int>(level) <= static_cast<int>(echo_.load())) {
        std::fputs(text.c_str(), stderr);
        std::fputc('\n', stderr);
    }
    if (!active_ || !file_ || level_ == TLogLevel::llQuiet || static_cast<int>(level) > static_cast<int>(level_.load()))
        return;
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

void TFFLogger::Install() { av_log_set_callback(FFmpegCallback); }

} // namespace clivora::engine
