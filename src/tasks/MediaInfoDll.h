#pragma once
// The MediaInfo library through its C interface (the 8-bit "A" entry points, in UTF-8). One handle lives for one probe or report;
// every value is read as text and converted with a default.
#include <QString>
#include <cstdint>

namespace clivora {

enum class TMIStream { General = 0, Video = 1, Audio = 2 };

class TMediaInfo {
public:
    TMediaInfo();
    ~TMediaInfo();
    TMediaInfo(const TMediaInfo&) = delete;
    TMediaInfo& operator=(const TMediaInfo&) = delete;

    // False when the library cannot read the file (missing, unreadable, not media).
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return open_; }
    // The text of a parameter, empty when the library has none.
    QString Get(TMIStream kind, int number, const QString& parameter) const;
    // Whole or decimal numbers; def when missing or not a number.
    int64_t GetInt(TMIStream kind, int number, const QString& parameter, int64_t def) const;
    double GetDouble(TMIStream kind, int number, const QString& parameter, double def) const;

private:
    void* handle_ = nullptr;
    bool open_ = false;
};

} // namespace clivora
