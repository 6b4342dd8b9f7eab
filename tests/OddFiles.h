#pragma once
// Files that are no regular files, as a user may name them by mistake: a named pipe nobody
// writes to (opened for reading, it waits for a writer), a link to /dev/zero (it never ends) and
// a folder. A reader must refuse each at once, for what it is.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace clivora::test {

struct TOddFile {
    const char* What;
    std::string Path;
};

// The three in folder, each named stem + its kind + suffix ("sub-pipe.srt" ...).
inline std::vector<TOddFile> MakeOddFiles(const std::string& folder, const std::string& stem,
                                          const std::string& suffix = "") {
    const std::string base = folder + "/" + stem;
    std::vector<TOddFile> odd{{"a named pipe", base + "pipe" + suffix},
                              {"a link to /dev/zero", base + "zero" + suffix},
                              {"a folder", base + "folder" + suffix}};
    EXPECT_EQ(::mkfifo(odd[0].Path.c_str(), 0600), 0) << odd[0].Path;
    EXPECT_EQ(::symlink("/dev/zero", odd[1].Path.c_str()), 0) << odd[1].Path;
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::create_directory(odd[2].Path, ec)) << odd[2].Path;
    return odd;
}

// Lets a reader or a writer waiting in the open of a pipe under folder go: a writer opens and
// leaves, so that a reader finds the end at once; a reader opens and stays (its descriptors are
// added to readers, for the caller to close), so that a writer can write.
inline void ReleasePipes(const std::string& folder, std::vector<int>& readers) {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        if (e.is_fifo(ec)) {
            const int fd = ::open(e.path().c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            if (const int r = ::open(e.path().c_str(), O_RDONLY | O_NONBLOCK); r >= 0) readers.push_back(r);
        }
}

// f() run on a thread of its own. One still running after the time given has hung (in the open
// of a pipe): that fails the test, and the pipes under folder are let go so that it ends.
template <class F> auto Within(std::chrono::seconds most, const std::string& folder, F f) -> decltype(f()) {
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(most) != std::future_status::ready) {
        ADD_FAILURE() << "still reading after " << most.count() << " s";
        std::vector<int> readers;
        while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            ReleasePipes(folder, readers);
        for (const int fd : readers)
            ::close(fd);
    }
    return done.get();
}

} // namespace clivora::test
