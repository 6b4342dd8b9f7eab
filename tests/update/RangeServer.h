#pragma once
// A loopback HTTP server for the update tests (cpp-httplib on 127.0.0.1, a free port): the
// check answer at the service's path and an installer at /file whose ranges it serves itself,
// so a test can make it misbehave. Also answers as a proxy (absolute addresses).
#include <httplib.h>

#include <QCryptographicHash>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TRangeServer {
public:
    enum class Mode {
        Normal,
        DropOnce,  // the first request of the second part sends half of it and hangs up
        WholeBody, // every request gets 200 with the whole file
        ShortPart, // every range starting in the second part comes 100 bytes short
        Stall,     // each request sends half of what it asked for, then waits for Release()
        Slow,      // 8 KB every 50 ms
    };

    explicit TRangeServer(size_t size = 300001) {
        body.resize(size);
        uint32_t x = 12345;
        for (char& c : body) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        auto file = [this](const httplib::Request& q, httplib::Response& r) { ServeFile(q, r); };
        server.Get("/file", file);
        server.Get(R"(http://[^/]+/file)", file);
        server.Get("/moved", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/file"); });
        auto check = [this](const httplib::Request& q, httplib::Response& r) {
            Record(q);
            std::lock_guard lock(mutex);
            r.set_content(checkAnswer, "text/plain");
        };
        server.Get("/quarn/conv/update/index.php", check);
        server.Get(R"(http://[^/]+/quarn/conv/update/index.php)", check);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~TRangeServer() {
        Release();
        server.stop();
        thread.join();
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    std::string Sha256() const {
        return QCryptographicHash::hash(QByteArray::fromStdString(body), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    }
    void SetCheckAnswer(const std::string& text) {
        std::lock_guard lock(mutex);
        checkAnswer = text;
    }
    // Marks the second part of a download in `parts` parts as the one the faults hit.
    void AimAtSecondPart(int parts) {
        const int length = static_cast<int>(body.size()) / parts;
        secondPartStart = length;
        secondPartEnd = parts == 2 ? static_cast<int>(body.size()) - 1 : 2 * length - 1;
    }

    struct Seen {
        std::string target;            // as the client wrote it (absolute through a proxy)
        int64_t first = -1, last = -1; // the range asked for, -1 when none
    };
    std::vector<Seen> Requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
    // Bytes the stalled requests have sent so far.
    int64_t StalledBytes() const { return stalled; }
    void Release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
    }

    std::string body;
    std::atomic<Mode> mode{Mode::Normal};
    std::atomic<int> secondPartStart{-1}; // for DropOnce and ShortPart; set while the server runs
    std::atomic<int> secondPartEnd{-1};
    int port = 0;

private:
    void Record(const httplib::Request& q) {
        Seen s;
        s.target = q.target;
        if (!q.ranges.empty()) {
            s.first = q.ranges[0].first;
            s.last = q.ranges[0].second;
        }
        std::lock_guard lock(mutex);
        seen.push_back(s);
    }

    void ServeFile(const httplib::Request& q, httplib::Response& r) {
        Record(q);
        const int64_t size = static_cast<int64_t>(body.size());
        int64_t first = 0, last = size - 1;
        const bool ranged = !q.ranges.empty();
        if (ranged) {
            first = q.ranges[0].first;
            last = q.ranges[0].second < 0 ? size - 1 : std::min<int64_t>(q.ranges[0].second, size - 1);
        }
        // The server answers ranges itself: httplib would otherwise apply them again.
        const_cast<httplib::Request&>(q).ranges.clear();
        if (first >= size || last < first) {
            r.status = 416;
            return;
        }
        const Mode m = mode;
        if (m == Mode::WholeBody || !ranged) {
            r.status = 200;
            r.set_content(body, "application/octet-stream");
            return;
        }
        r.status = 206;
        r.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                          std::to_string(size));
        const bool second = first == secondPartStart;
        if (m == Mode::ShortPart && first >= secondPartStart && first <= secondPartEnd) {
            const int64_t length = std::max<int64_t>(0, last - first + 1 - 100);
            r.set_content(body.substr(first, length), "application/octet-stream");
            return;
        }
        const size_t length = static_cast<size_t>(last - first + 1);
        if ((m == Mode::DropOnce && second && !dropped.exchange(true)) || m == Mode::Stall ||
            m == Mode::Slow) {
            r.set_content_provider(length, "application/octet-stream",
                                   [this, first, length, m](size_t offset, size_t, httplib::DataSink& sink) {
                                       return Provide(first, length, offset, sink, m);
                                   });
            return;
        }
        r.set_content(body.substr(first, length), "application/octet-stream");
    }

    bool Provide(int64_t first, size_t length, size_t offset, httplib::DataSink& sink, Mode m) {
        const char* data = body.data() + first;
        if (m == Mode::Slow) {
            const size_t n = std::min<size_t>(8192, length - offset);
            std::unique_lock lock(mutex);
            cv.wait_for(lock, std::chrono::milliseconds(50), [this] { return released; });
            lock.unlock();
            return sink.write(data + offset, n);
        }
        const size_t half = length / 2;
        if (offset < half) {
            if (!sink.write(data + offset, half - offset)) return false;
            if (m == Mode::Stall) stalled += static_cast<int64_t>(half - offset);
            return true;
        }
        if (m == Mode::DropOnce) return false; // hang up in the middle of the part
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return released; });
        return false; // the client is long gone
    }

    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    std::atomic<bool> dropped{false};
    std::atomic<int64_t> stalled{0};
    std::vector<Seen> seen;
    std::string checkAnswer = "xx20150119";
};
