#pragma once
// Every file the program reads goes through here first. It is opened without waiting
// (O_NONBLOCK) and taken only when the opened descriptor is a regular file: a named pipe would
// hold the open, and the thread with it, until someone writes; a device such as /dev/zero never
// ends; a folder is no file. Looking at the descriptor rather than the name leaves no gap in
// which the name could be swapped for something else. A file that is read whole is read up to
// the limit of its kind, all limits in one table (BoundedFile.cpp), and refused beyond it, with
// the limit in the words, instead of filling the memory.
// Media sources are not read whole (FFmpeg reads them); they are only checked to be regular
// files before FFmpeg opens them (CheckMediaSource).
// No Qt; any thread. Nothing throws: every refusal comes back as a TFileCheck.
#include <cstdint>
#include <string>

namespace clivora::engine {

// What a file is read as. The kinds' limits are in one table, kLimits in BoundedFile.cpp.
enum class TFileKind {
    Subtitle,   // a text subtitle (.srt, .ssa, .ass) or the index of a picture subtitle (.idx)
    Script,     // a script, and a script it imports
    Settings,   // an INI-style file: the preferences, the renderer's settings, a style file
    Catalogue,  // the profile catalogue, shipped or the working copy in the data folder
    Language,   // a language file
    TaskList,   // the task list kept for crash recovery
    FolderList, // the output folders noted in the temporary folder
    Picture,    // an overlay picture
    Marker,     // a marker that holds a process id (session.running)
};

// The most bytes a file of the kind may have.
uint64_t MaxBytesOf(TFileKind kind);
// "a subtitle file", "a script" ...: how a message names the kind.
const char* NameOf(TFileKind kind);
// "50 MB", "4 KB", "100 bytes": a size as a message says it.
std::string SizeText(uint64_t bytes);

enum class TFileProblem { None, Missing, NotRegular, TooLarge, Unreadable };

// Whether a file can be read, and if not why, in words that follow "NAME: ".
struct TFileCheck {
    TFileProblem Problem = TFileProblem::None;
    std::string Reason; // "not a regular file", "no such file", "too large: ..." or the system's words
    bool Ok() const { return Problem == TFileProblem::None; }
};

// A regular file opened for reading (in blocking mode again once it is known to be one), closed
// with the object. Owned by whoever holds it; not shared between threads.
class TRegularFile {
public:
    explicit TRegularFile(const std::string& path);
    ~TRegularFile();
    TRegularFile(const TRegularFile&) = delete;
    TRegularFile& operator=(const TRegularFile&) = delete;

    const TFileCheck& Check() const { return check_; }
    int Fd() const { return fd_; }         // -1 unless Check().Ok()
    uint64_t Size() const { return size_; } // as the open file said
    // The file whole into bytes (a std::string or any buffer with resize, data and size), as
    // long as it stays within the kind's limit, also when it grows while it is read; TooLarge,
    // naming the limit, or Unreadable otherwise, with bytes left empty.
    template <class TBuffer> TFileCheck ReadAll(TFileKind kind, TBuffer& bytes);
    // One read of up to room bytes, past interruptions: 0 at the end, -1 when reading failed.
    long Read(char* into, size_t room);

private:
    TFileCheck TooLarge(TFileKind kind) const;
    // The first buffer's size, and the next one's once have bytes fill it (limit + 1 at most:
    // one byte past the limit tells a file that is too large).
    size_t FirstBuffer(uint64_t limit) const;
    static size_t NextBuffer(size_t have, uint64_t limit);
    int fd_ = -1;
    uint64_t size_ = 0;
    TFileCheck check_, readError_;
};

template <class TBuffer> TFileCheck TRegularFile::ReadAll(TFileKind kind, TBuffer& bytes) {
    bytes.clear();
    if (!check_.Ok()) return check_;
    const uint64_t limit = MaxBytesOf(kind);
    // The size the file said is only a hint: reading goes on to its end.
    if (size_ > limit) return TooLarge(kind);
    size_t have = 0;
    bytes.resize(FirstBuffer(limit));
    for (;;) {
        if (have == static_cast<size_t>(bytes.size())) {
            if (have > limit) break;
            bytes.resize(NextBuffer(have, limit));
        }
        const long n = Read(bytes.data() + have, static_cast<size_t>(bytes.size()) - have);
        if (n < 0) {
            bytes.clear();
            return readError_;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    if (have > limit) {
        bytes.clear();
        return TooLarge(kind);
    }
    bytes.resize(have);
    return {};
}

// Opens and closes: whether path is a regular file that can be opened for reading.
TFileCheck CheckRegularFile(const std::string& path);
// The whole file, within its kind's limit. bytes is left empty on a refusal.
TFileCheck ReadBoundedFile(const std::string& path, TFileKind kind, std::string& bytes);

// A media source about to be opened by FFmpeg: checked to be a regular file, then the opening
// gate (when set) is passed.
TFileCheck CheckMediaSource(const std::string& path);
// The gate runs on the opening thread with the source's name, after the check and just before
// FFmpeg opens it. Unset in the program; the tests hold sources there to play a slow disk or
// network folder. Set it while no source is being opened.
using TSourceOpenGate = void (*)(const std::string& path);
void SetSourceOpenGate(TSourceOpenGate gate);

} // namespace clivora::engine
