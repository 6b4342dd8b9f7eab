// The player's cost in real time: plays one file to its end in a shown player view, as the main
// preview does, and prints what that cost the process (user and system CPU, wall time) and what
// the player measured (pictures shown, dropped and skipped by the window, the largest lateness
// once playing against one frame interval). One "key value" per line for bench/run-player-bench.sh.
// usage: clivora-player-bench FILE [WIDTH HEIGHT [STALLS]]
//        clivora-player-bench --jitter SECONDS   (how late a thread sleeping 10 ms wakes up on this
//        machine, without any player: the floor under the player's lateness)
//        clivora-player-bench --watch-stalls STALLS   (run beside the player, killed after it: the
//        moments no thread could run; with STALLS given, late pictures are weighed against them)
#include "engine/Player.h"
#include "preview/PlayerView.h"

#include <QApplication>
#include <QTimer>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace clivora;

namespace {

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

} // namespace

// Sleeps 10 ms again and again and prints how much later than asked the thread woke up.
int Jitter(int seconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    double worst = 0;
    long over = 0, sleeps = 0;
    while (Clock::now() < end) {
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const double late = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() - 10;
        worst = std::max(worst, late);
        over += late > 1000.0 / 30; // one picture interval of the bench's source
        ++sleeps;
    }
    std::printf("sleeps %ld\n", sleeps);
    std::printf("max_wake_late_ms %.1f\n", worst);
    std::printf("wakes_later_than_interval %ld\n", over);
    return 0;
}

// Until killed: one real-time thread pinned to each processor sleeps 1 ms again and again and
// writes each wake-up more than 4 ms late as "cpu from_us to_us" (CLOCK_MONOTONIC). Such a
// thread preempts every normal one, so a gap on a processor is a moment nothing could run there
// (the virtual machine's processor held by the host, an interrupt storm), whatever a player does.
int WatchStalls(const char* path) {
    FILE* out = std::fopen(path, "w");
    if (!out) {
        std::perror(path);
        return 1;
    }
    std::mutex writing;
    const int cpus = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (int cpu = 0; cpu < cpus; ++cpu)
        threads.emplace_back([&, cpu] {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            pthread_setaffinity_np(pthread_self(), sizeof set, &set);
            sched_param param{};
            param.sched_priority = 1;
            if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0 && cpu == 0)
                std::fprintf(stderr, "no real-time priority: stalls include ordinary scheduling delays\n");
            using C = std::chrono::steady_clock;
            for (;;) {
                const auto due = C::now() + std::chrono::milliseconds(1);
                std::this_thread::sleep_until(due);
                const auto woke = C::now();
                if (woke - due > std::chrono::milliseconds(4)) {
                    auto us = [](C::time_point t) {
                        return static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
                    };
                    std::lock_guard lock(writing);
                    std::fprintf(out, "%d %lld %lld\n", cpu, us(due), us(woke));
                    std::fflush(out);
                }
            }
        });
    for (auto& t : threads) t.join();
    return 0;
}

struct TStall {
    int Cpu;
    int64_t From, To;
};

std::vector<TStall> ReadStalls(const char* path) {
    std::vector<TStall> stalls;
    if (FILE* in = std::fopen(path, "r")) {
        TStall s{};
        long long from = 0, to = 0;
        while (std::fscanf(in, "%d %lld %lld", &s.Cpu, &from, &to) == 3) {
            s.From = from;
            s.To = to;
            stalls.push_back(s);
        }
        std::fclose(in);
    }
    return stalls;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--jitter") return Jitter(std::atoi(argv[2]));
    if (argc == 3 && std::string(argv[1]) == "--watch-stalls") return WatchStalls(argv[2]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const int width = argc > 3 ? std::atoi(argv[2]) : 640;
    const int height = argc > 3 ? std::atoi(argv[3]) : 360;

    TPlayerView view;
    view.resize(width, height);
    view.show();
    engine::TFFPlayer player(MakeQtDispatcher(&view));
    view.Attach(&player);
    player.OnFileOpen = [&](engine::TFFPlayer&, int64_t, int, int, int& sw, int& sh) {
        sw = view.width();
        sh = view.height();
    };
    double firstPicture = -1;
    const auto t0 = std::chrono::steady_clock::now();
    QObject::connect(&view, &TPlayerView::PictureShown, [&] {
        if (firstPicture < 0)
            firstPicture = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
    bool ended = false;
    player.OnState = [&](engine::TFFPlayer&, engine::TPlayState s) {
        if (s == engine::TPlayState::psEnd) {
            ended = true;
            app.quit();
        }
    };

    const auto start = std::chrono::steady_clock::now();
    if (!player.Open(argv[1])) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], player.LastErrMsg().c_str());
        return 1;
    }
    // Never longer than twice the media (and a minute more) if the end never comes.
    QTimer::singleShot(static_cast<int>(player.Duration() / 500 + 60000), &app, &QApplication::quit);
    app.exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const engine::TPlayStats stats = player.Stats();
    const bool sound = player.SoundOn();
    player.Stop(true);
    view.Detach();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("ended %d\n", ended ? 1 : 0);
    std::printf("sound %d\n", sound ? 1 : 0);

    std::printf("user_s %.3f\n", Seconds(usage.ru_utime));
    std::printf("sys_s %.3f\n", Seconds(usage.ru_stime));
    std::printf("cpu_s %.3f\n", Seconds(usage.ru_utime) + Seconds(usage.ru_stime));
    std::printf("wall_s %.3f\n", wall);
    std::printf("first_picture_s %.3f\n", firstPicture);
    std::printf("shown %lld\n", static_cast<long long>(stats.Shown));
    std::printf("painted %lld\n", static_cast<long long>(view.PicturesShown()));
    std::printf("dropped %lld\n", static_cast<long long>(stats.Dropped));
    std::printf("superseded %lld\n", static_cast<long long>(stats.Superseded));
    std::printf("late %lld\n", static_cast<long long>(stats.LatePictures));
    std::printf("max_late_ms %.1f\n", static_cast<double>(stats.MaxLateness) / 1000);
    std::printf("interval_ms %.1f\n", static_cast<double>(stats.FrameInterval) / 1000);
    if (argc > 4) {
        // Each late picture less the time its processor stood still while it was due: what is
        // left is lateness of the player's own making.
        const std::vector<TStall> stalls = ReadStalls(argv[4]);
        int64_t ownMax = 0, ownLate = 0, stallMax = 0;
        int64_t wokeMax = 0, afterWake = 0, afterWakeMax = 0;
        for (const TStall& s : stalls) stallMax = std::max(stallMax, s.To - s.From);
        for (const engine::TLatePicture& p : stats.Late) {
            const int64_t from = p.At - p.Lateness;
            int64_t stood = 0;
            for (const TStall& s : stalls)
                if (s.Cpu == p.Cpu) stood += std::max<int64_t>(0, std::min(s.To, p.At) - std::max(s.From, from));
            const int64_t own = p.Lateness - stood;
            std::printf("late_picture at_ms=%.1f late_ms=%.1f woke_late_ms=%.1f stood_ms=%.1f cpu=%d overdue_taken_ms=%.1f converted_late_ms=%.1f\n",
                        static_cast<double>(p.At) / 1000, static_cast<double>(p.Lateness) / 1000,
                        static_cast<double>(p.WokeLate) / 1000, static_cast<double>(stood) / 1000, p.Cpu,
                        static_cast<double>(p.OverdueWhenTaken) / 1000, static_cast<double>(p.ConvertedLate) / 1000);
            ownMax = std::max(ownMax, own);
            ownLate += own > stats.FrameInterval;
            // The display thread waits for each picture's time; what the system added to that
            // wait is not the player's either.
            wokeMax = std::max(wokeMax, p.WokeLate);
            const int64_t rest = p.Lateness - p.WokeLate;
            afterWakeMax = std::max(afterWakeMax, rest);
            afterWake += rest > stats.FrameInterval;
        }
        std::printf("late_kept %zu\n", stats.Late.size());
        std::printf("own_late %lld\n", static_cast<long long>(ownLate));
        std::printf("max_own_late_ms %.1f\n", static_cast<double>(ownMax) / 1000);
        std::printf("max_woke_late_ms %.1f\n", static_cast<double>(wokeMax) / 1000);
        std::printf("late_after_wake %lld\n", static_cast<long long>(afterWake));
        std::printf("max_late_after_wake_ms %.1f\n", static_cast<double>(afterWakeMax) / 1000);
        std::printf("stalls %zu\n", stalls.size());
        std::printf("max_stall_ms %.1f\n", static_cast<double>(stallMax) / 1000);
    }
    return ended ? 0 : 1;
}
