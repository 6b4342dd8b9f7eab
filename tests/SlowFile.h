#pragma once
// A source that is slow to open: a copy of a media file whose every opening by the engine waits
// at a gate until the test lets that opening through, as it would on a slow disk or a network
// folder. The engine's opening gate (engine/BoundedFile.h) holds the opening thread there, just
// before FFmpeg opens the file; other files open as usual. One at a time.
#include "engine/BoundedFile.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace clivora::test {

class TSlowFile {
public:
    // How long an opening waits at the gate before it is let through anyway: longer than any
    // ASSERT_SOON, so that a test that never got to let it through fails rather than hangs.
    static constexpr std::chrono::seconds kGiveUp{15};

    TSlowFile(const QString& path, const QString& mediaPath) : path_(path), path8_(QFile::encodeName(path).toStdString()) {
        QFile::remove(path);
        made_ = QFile::copy(mediaPath, path) && QFile(path).size() > 0;
        {
            std::lock_guard lock(Lock());
            Current() = this;
        }
        engine::SetSourceOpenGate(&Gate);
    }
    ~TSlowFile() {
        {
            // Openings still in the gate leave it; later ones find no slow file.
            std::unique_lock lock(Lock());
            stop_ = true;
            Cv().notify_all();
            Cv().wait(lock, [&] { return inGate_ == 0; });
            Current() = nullptr;
        }
        engine::SetSourceOpenGate(nullptr);
        QFile::remove(path_);
    }
    TSlowFile(const TSlowFile&) = delete;
    TSlowFile& operator=(const TSlowFile&) = delete;

    bool Made() const { return made_; }
    const QString& Path() const { return path_; }
    // Openings so far; whether one waits at the gate now.
    int Opened() const { return opened_; }
    bool Waiting() const { return waiting_; }
    // Lets n more openings through; -1 every opening from now on.
    void Let(int n) {
        std::lock_guard lock(Lock());
        passes_ = n < 0 || passes_ < 0 ? -1 : passes_ + n;
        Cv().notify_all();
    }
    // An opening was let through only because nobody did within kGiveUp.
    bool GaveUp() const { return gaveUp_; }

private:
    // One slow file at a time: the gate finds it under this lock, so none goes while in use.
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::condition_variable& Cv() {
        static std::condition_variable cv;
        return cv;
    }
    static TSlowFile*& Current() {
        static TSlowFile* current = nullptr;
        return current;
    }
    // On the opening thread.
    static void Gate(const std::string& path) {
        std::unique_lock lock(Lock());
        TSlowFile* self = Current();
        if (!self || self->stop_ || path != self->path8_) return;
        ++self->inGate_;
        ++self->opened_;
        self->waiting_ = true;
        if (!Cv().wait_for(lock, kGiveUp, [&] { return self->stop_ || self->passes_ != 0; })) self->gaveUp_ = true;
        if (self->passes_ > 0) --self->passes_;
        self->waiting_ = false;
        --self->inGate_;
        Cv().notify_all();
    }

    QString path_;
    std::string path8_;
    bool made_ = false;
    bool stop_ = false;
    int inGate_ = 0;
    std::atomic<bool> waiting_{false}, gaveUp_{false};
    std::atomic<int> opened_{0};
    int passes_ = 0;
};

} // namespace clivora::test
