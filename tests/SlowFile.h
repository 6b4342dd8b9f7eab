#pragma once
// A source that is slow to open: a named pipe that gives a media file's bytes to each reader that
// opens it, but only when the test lets that reader through. Until then the reader waits in its
// open or its first read, as it would on a slow disk or a network folder. A pipe cannot seek, so
// the media should be of a kind read straight through (MPEG-TS).
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace clivora::test {

class TSlowFile {
public:
    // How long a reader waits at the gate before it is let through anyway: longer than any
    // ASSERT_SOON, so that a test that never got to let it through fails rather than hangs.
    static constexpr std::chrono::seconds kGiveUp{15};

    TSlowFile(const QString& pipePath, const QString& mediaPath) : path_(pipePath) {
        QFile media(mediaPath);
        if (media.open(QIODevice::ReadOnly)) bytes_ = media.readAll();
        ::unlink(Path8().c_str());
        made_ = ::mkfifo(Path8().c_str(), 0600) == 0;
        ::signal(SIGPIPE, SIG_IGN); // a reader that closes early ends its round, not the test
        if (made_) thread_ = std::thread([this] { Run(); });
    }
    ~TSlowFile() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        // A writer waiting in its open for a reader is let go by one that opens and leaves.
        const int fd = ::open(Path8().c_str(), O_RDONLY | O_NONBLOCK);
        if (thread_.joinable()) thread_.join();
        if (fd >= 0) ::close(fd);
        ::unlink(Path8().c_str());
    }
    TSlowFile(const TSlowFile&) = delete;
    TSlowFile& operator=(const TSlowFile&) = delete;

    bool Made() const { return made_ && !bytes_.isEmpty(); }
    const QString& Path() const { return path_; }
    // Readers that have opened the pipe so far; whether one waits at the gate now.
    int Opened() const { return opened_; }
    bool Waiting() const { return waiting_; }
    // Lets n more readers through; -1 every reader from now on.
    void Let(int n) {
        {
            std::lock_guard lock(mutex_);
            passes_ = n < 0 || passes_ < 0 ? -1 : passes_ + n;
        }
        cv_.notify_all();
    }
    // A reader was let through only because nobody did within kGiveUp.
    bool GaveUp() const { return gaveUp_; }

private:
    std::string Path8() const { return QFile::encodeName(path_).toStdString(); }

    void Run() {
        while (!stop_) {
            const int fd = ::open(Path8().c_str(), O_WRONLY); // until a reader opens the pipe
            if (fd >= 0 && !stop_) {
                // The next reader gets a pipe of its own: this one ends with the bytes written
                // to it, also if that reader opens before this one has closed.
                ::unlink(Path8().c_str());
                ::mkfifo(Path8().c_str(), 0600);
            }
            {
                std::unique_lock lock(mutex_);
                if (stop_ || fd < 0) {
                    if (fd >= 0) ::close(fd);
                    return;
                }
                ++opened_;
                waiting_ = true;
                if (!cv_.wait_for(lock, kGiveUp, [&] { return stop_ || passes_ != 0; })) gaveUp_ = true;
                if (passes_ > 0) --passes_;
                waiting_ = false;
            }
            // Non-blocking, so that a reader that stops reading without closing never keeps the
            // test from ending.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            qsizetype done = 0;
            while (done < bytes_.size() && !stop_) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 100) <= 0) continue;
                const ssize_t n =
                    ::write(fd, bytes_.constData() + done, static_cast<size_t>(bytes_.size() - done));
                if (n < 0 && errno != EAGAIN && errno != EINTR) break; // the reader has gone
                if (n > 0) done += n;
            }
            ::close(fd);
        }
    }

    QString path_;
    QByteArray bytes_;
    bool made_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> stop_{false}, waiting_{false}, gaveUp_{false};
    std::atomic<int> opened_{0};
    int passes_ = 0;
};

} // namespace clivora::test
