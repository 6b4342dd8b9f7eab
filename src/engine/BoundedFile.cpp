#include "engine/BoundedFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clivora::engine {
namespace {

constexpr uint64_t KB = 1024, MB = KB * 1024;

struct TLimit {
    TFileKind Kind;
    const char* Name;
    uint64_t MaxBytes;
};

// How much of each kind is ever worth reading. Each is far above what the program writes or a
// user makes by hand, and far below what would hurt the memory.
constexpr TLimit kLimits[] = {
    // Text subtitles run to some hundred kilobytes.
    {TFileKind::Subtitle, "a subtitle file", 50 * MB},
    // The program's scripts take a few kilobytes; a hand-written one not much more.
    {TFileKind::Script, "a script", 16 * MB},
    {TFileKind::Settings, "a settings file", 16 * MB},
    // The shipped catalogue takes some tens of kilobytes, user profiles add a few hundred bytes each.
    {TFileKind::Catalogue, "the profile catalogue", 16 * MB},
    {TFileKind::Language, "a language file", 16 * MB},
    // A task with long paths, every edit set and its profile takes some 9 KB in the list: room for
    // 100,000 of them.
    {TFileKind::TaskList, "the saved task list", 1024 * MB},
    {TFileKind::FolderList, "the list of output folders", 4 * MB},
    // A large photograph as PNG takes some tens of megabytes.
    {TFileKind::Picture, "a picture", 256 * MB},
    {TFileKind::Marker, "a marker file", 4 * KB},
};

const TLimit& LimitOf(TFileKind kind) {
    for (const TLimit& l : kLimits)
        if (l.Kind == kind) return l;
    return kLimits[0]; // every kind is in the table
}

// The system's reason for a failed open, in the words the program uses elsewhere.
TFileCheck OpenFailure(int err) {
    if (err == ENOENT || err == ENOTDIR) return {TFileProblem::Missing, "no such file"};
    if (err == EACCES || err == EPERM) return {TFileProblem::Unreadable, "permission denied"};
    // Opening a socket gives ENXIO: it is no file either.
    if (err == ENXIO || err == ENODEV) return {TFileProblem::NotRegular, "not a regular file"};
    return {TFileProblem::Unreadable, std::strerror(err)};
}

std::atomic<TSourceOpenGate> gGate{nullptr};

} // namespace

uint64_t MaxBytesOf(TFileKind kind) { return LimitOf(kind).MaxBytes; }

const char* NameOf(TFileKind kind) { return LimitOf(kind).Name; }

std::string SizeText(uint64_t bytes) {
    if (bytes >= MB && bytes % MB == 0) return std::to_string(bytes / MB) + " MB";
    if (bytes >= KB && bytes % KB == 0) return std::to_string(bytes / KB) + " KB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

TRegularFile::TRegularFile(const std::string& path) {
    if (path.empty()) {
        check_ = {TFileProblem::Missing, "no such file"};
        return;
    }
    // O_NONBLOCK: a pipe without a writer would otherwise hold the open. O_NOCTTY: a terminal
    // named by mistake does not become this process's terminal.
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        check_ = OpenFailure(errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        check_ = {TFileProblem::Unreadable, std::strerror(errno)};
        ::close(fd);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        check_ = {TFileProblem::NotRegular, "not a regular file"};
        ::close(fd);
        return;
    }
    // A regular file reads the same either way; blocking again so that a slow disk is waited for
    // rather than taken for the end.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    size_ = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

TRegularFile::~TRegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

TFileCheck TRegularFile::TooLarge(TFileKind kind) const {
    return {TFileProblem::TooLarge,
            std::string("too large: ") + NameOf(kind) + " may have at most " + SizeText(MaxBytesOf(kind))};
}

size_t TRegularFile::FirstBuffer(uint64_t limit) const {
    // Files that say 0 (those of /proc) may still hold something.
    return static_cast<size_t>(std::min<uint64_t>(limit + 1, size_ > 0 ? size_ + 1 : 64 * KB));
}

size_t TRegularFile::NextBuffer(size_t have, uint64_t limit) {
    return static_cast<size_t>(std::min<uint64_t>(limit + 1, uint64_t{have} * 2));
}

long TRegularFile::Read(char* into, size_t room) {
    if (fd_ < 0) return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, into, room);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        readError_ = {TFileProblem::Unreadable, errno == EISDIR ? "not a regular file" : std::strerror(errno)};
        return -1;
    }
}

TFileCheck CheckRegularFile(const std::string& path) { return TRegularFile(path).Check(); }

TFileCheck ReadBoundedFile(const std::string& path, TFileKind kind, std::string& bytes) {
    TRegularFile file(path);
    return file.ReadAll(kind, bytes);
}

TFileCheck CheckMediaSource(const std::string& path) {
    TFileCheck check = CheckRegularFile(path);
    if (check.Ok())
        if (const TSourceOpenGate gate = gGate.load()) gate(path);
    return check;
}

void SetSourceOpenGate(TSourceOpenGate gate) { gGate.store(gate); }

} // namespace clivora::engine
