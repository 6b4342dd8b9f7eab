/*
 * Writes a text to a newly created file whose name mkstemps makes unique, falling back to the
 * system's temporary folder, and deletes that file when the owning object is destroyed.
 */
#include "engine/script/TempTextFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace clivora::engine::script {
namespace {

// mkstemps opens with O_EXCL: an existing file is never taken over.
std::string WriteNew(const std::string& folder, const std::string& stem, const std::string& suffix,
                     const std::string& text, int* error) {
    // An empty folder means the working directory. For example, folder "/out", stem "movie" and
    // suffix ".ass" give "/out/movie-XXXXXX.ass"; mkstemps fills in the six X's and keeps the last
    // suffix.size() characters as they are.
    std::string pattern = (folder.empty() ? std::string(".") : folder) + "/" + stem + "-XXXXXX" + suffix;
    // mkstemps rewrites the name in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        *error = errno;
        return {};
    }
    size_t done = 0;
    // write may store fewer bytes than asked, so the loop continues from done; an interrupted call
    // is retried.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A failed write removes the partly written file so that no stray name is left behind.
        if (n <= 0) {
            *error = errno ? errno : EIO;
            ::close(fd);
            ::unlink(name.data());
            return {};
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        *error = errno;
        ::unlink(name.data());
        return {};
    }
    return name.data();
}

} // namespace

TTempTextFile::TTempTextFile(const std::string& folder, const std::string& stem, const std::string& suffix,
                             const std::string& text) {
    int error = 0;
    path_ = WriteNew(folder, stem, suffix, text, &error);
    if (path_.empty()) {
        std::error_code ec;
        const std::string temp = std::filesystem::temp_directory_path(ec).string();
        // The second try goes to the system's temporary folder; error keeps the cause of the last
        // failure.
        if (!ec) path_ = WriteNew(temp, stem, suffix, text, &error);
    }
    if (path_.empty())
        throw std::runtime_error("cannot write a temporary copy in \"" + folder +
                                 "\": " + std::strerror(error));
}

TTempTextFile::~TTempTextFile() {
    ::unlink(path_.c_str());
}

} // namespace clivora::engine::script
