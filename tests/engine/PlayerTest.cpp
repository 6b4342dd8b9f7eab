// The player against short media made by the ffmpeg command: playing, pausing, seeking and
// stopping with the events the windows use, the hooks, the picture options and bad input.
#include "engine/Player.h"
#include "engine/Logger.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace clivora::engine;
using clivora::test::MakeMedia;

namespace {

// The owner's thread in these tests: posted events run while the test waits for something.
class TPump {
public:
    TDispatcher Dispatcher() {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(fn));
            cv_.notify_all();
        };
    }
    // Runs events until done() holds; false when it does not within the time.
    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(mutex_);
        while (!done()) {
            if (queue_.empty() && !cv_.wait_until(lock, end, [&] { return !queue_.empty(); })) return done();
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};

// What a window sees of a player.
struct TWatcher {
    std::vector<TPlayState> States;
    int64_t LastPosition = -1;
    int Positions = 0;
    int Pictures = 0;
    int64_t LastPicturePts = -1;
    TBitmap LastPicture;
    int64_t OpenDuration = -1;
    int OpenWidth = 0, OpenHeight = 0;

    void Attach(TFFPlayer& p) {
        p.OnFileOpen = [this](TFFPlayer&, int64_t d, int w, int h, int& sw, int& sh) {
            OpenDuration = d;
            OpenWidth = w;
            OpenHeight = h;
            sw = 320; // the panel
            sh = 320;
        };
        p.OnState = [this](TFFPlayer&, TPlayState s) { States.push_back(s); };
        p.OnPosition = [this](TFFPlayer&, int64_t pts) {
            LastPosition = pts;
            ++Positions;
        };
        p.OnPicture = [this](TFFPlayer&, const TBitmap& b, int64_t pts) {
            ++Pictures;
            LastPicturePts = pts;
            LastPicture = b;
        };
    }
    bool Saw(TPlayState s) const { return std::find(States.begin(), States.end(), s) != States.end(); }
};

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        // Three seconds of 160x120 pictures at 25 per second with a 440 Hz tone.
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-f", "lavfi",
                               "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "mpeg4",
                               "-c:a", "pcm_s16le", Path("av.mkv")}));
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1", "-c:v", "mpeg4",
                               Path("video.mkv")}));
        ASSERT_TRUE(MakeMedia(
            {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1", Path("tone.wav")}));
        // White top half, black bottom half.
        ASSERT_TRUE(
            MakeMedia({"-f", "lavfi", "-i", "color=white:size=64x32:rate=25:duration=2,pad=64:64:0:0:black",
                       "-c:v", "ffv1", Path("halves.mkv")}));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString Path(const char* name) { return dir_->filePath(name); }
    static std::string File(const char* name) { return Path(name).toStdString(); }

    static QTemporaryDir* dir_;
    TPump pump_;
};
QTemporaryDir* PlayerTest::dir_ = nullptr;

uint8_t Blue(const TBitmap& b, int x, int y) {
    return b.Bits[y * b.Stride + x * 4];
}

} // namespace

TEST_F(PlayerTest, PlaysPausesSeeksAndStops) {
    TFFPlayer player(pump_.Dispatcher());
    TWatcher w;
    w.Attach(player);
    ASSERT_TRUE(player.Open(File("av.mkv"))) << player.LastErrMsg();
    EXPECT_NEAR(static_cast<double>(w.OpenDuration), 3e6, 1e5);
    EXPECT_EQ(player.Duration(), w.OpenDuration);
    EXPECT_EQ(w.OpenWidth, 160);
    EXPECT_EQ(w.OpenHeight, 120);
    EXPECT_TRUE(player.HasVideo());
    EXPECT_TRUE(player.HasAudio());
    EXPECT_TRUE(player.SoundOn());
    // The panel is square: the 4:3 picture lies across its middle.
    const TPlayRect r = player.DisplayRect();
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Width(), 320);
    EXPECT_EQ(r.Height(), 240);
    EXPECT_EQ(r.Top, 40);
    const TPlayRect actual = player.DisplayToActualRect({160, 40, 320, 280});
    EXPECT_EQ(actual.Left, 80);
    EXPECT_EQ(actual.Top, 0);
    EXPECT_EQ(actual.Right, 160);
    EXPECT_EQ(actual.Bottom, 120);

    // A second of playing: positions move forward and pictures arrive.
    ASSERT_TRUE(pump_.RunUntil([&] { return w.LastPosition >= 1000000; }));
    EXPECT_TRUE(w.Saw(TPlayState::psPlay));
    EXPECT_GT(w.Pictures, 5);
    // The window gets pictures where it shows them; the snapshot is the picture itself.
    EXPECT_EQ(w.LastPicture.Width, 320);
    EXPECT_EQ(w.LastPicture.Height, 240);
    EXPECT_EQ(player.CurrentFrame().Width, 160);
    EXPECT_EQ(player.CurrentFrame().Height, 120);
    EXPECT_GE(player.CurrentPTS(), 900000);

    player.Pause();
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psPause); }));
    EXPECT_EQ(player.PlayState(), TPlayState::psPause);
    // Paused holds: over half a second of events, the clock, the positions and the pictures stay.
    const int64_t pausedAt = player.CurrentPTS();
    const int picturesAtPause = w.Pictures;
    const int64_t positionAtPause = w.LastPosition;
    pump_.RunUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(player.CurrentPTS(), pausedAt);
    EXPECT_EQ(w.LastPosition, positionAtPause);
    EXPECT_LE(w.Pictures, picturesAtPause + 1); // at most the one already on its way

    // A seek while paused shows the picture at the target and waits there.
    player.Seek(2000000);
    ASSERT_TRUE(pump_.RunUntil([&] { return w.LastPicturePts >= 2000000; }));
    EXPECT_LT(w.LastPicturePts, 2100000);
    EXPECT_EQ(player.PlayState(), TPlayState::psPause);

    player.TogglePause();
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psEnd); }));
    EXPECT_TRUE(w.Saw(TPlayState::psResume));
    EXPECT_GE(w.LastPosition, 2500000);

    // At the end the window rewinds and waits paused; play goes again from the start.
    player.Seek(0, sfBackward | sfAny);
    player.TogglePause();
    const int before = w.Pictures;
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Pictures > before; }));
    EXPECT_LT(w.LastPicturePts, 100000);
    player.TogglePause();
    ASSERT_TRUE(pump_.RunUntil([&] { return w.LastPosition >= 300000 && w.LastPosition < 2000000; }));

    player.Stop(true);
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psStop); }));
    EXPECT_EQ(player.PlayState(), TPlayState::psStop);
}

TEST_F(PlayerTest, HooksSeeEveryPictureAndSoundBlock) {
    TFFPlayer player(pump_.Dispatcher());
    TWatcher w;
    w.Attach(player);
    std::mutex m;
    std::vector<int64_t> videoPts, framePts;
    int frameFormat = -1, frameWidth = 0;
    int64_t audioBytes = 0;
    int audioRate = 0, audioChannels = 0;
    bool audioSizesMatch = true;
    player.VideoHook = player.FrameHook = player.AudioHook = true;
    player.OnVideoHook = [&](TFFPlayer&, TBitmap& b, int64_t pts, bool& update) {
        std::lock_guard lock(m);
        videoPts.push_back(pts);
        b.Bits[0] = 7; // drawn on: the window gets the drawing
    };
    player.OnFrameHook = [&](TFFPlayer&, AVFrame* f, int format, int width, int, int64_t pts) {
        std::lock_guard lock(m);
        framePts.push_back(pts);
        frameFormat = format;
        frameWidth = width;
        EXPECT_EQ(f->width, width);
    };
    player.OnAudioHook = [&](TFFPlayer&, int64_t, uint8_t* samples, int size, int rate, int channels) {
        std::lock_guard lock(m);
        audioBytes += size;
        audioRate = rate;
        audioChannels = channels;
        if (size % (2 * channels) != 0) audioSizesMatch = false;
    };
    ASSERT_TRUE(player.Open(File("av.mkv")));
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psEnd); }));
    std::lock_guard lock(m);
    // The frame hook sees all 75 pictures in order; the video hook those shown.
    ASSERT_EQ(framePts.size(), 75u);
    for (size_t i = 0; i < framePts.size(); ++i)
        EXPECT_EQ(framePts[i], static_cast<int64_t>(i) * 40000);
    EXPECT_EQ(frameFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(frameWidth, 160);
    // Each picture is shown or skipped once; the video hook draws on every picture shown and on
    // any converted ahead and then skipped, because the one after it was due as well.
    const TPlayStats stats = player.Stats();
    EXPECT_EQ(stats.Shown + stats.Dropped, 75);
    EXPECT_GE(static_cast<int64_t>(videoPts.size()), stats.Shown);
    EXPECT_LE(videoPts.size(), 75u);
    EXPECT_TRUE(std::adjacent_find(videoPts.begin(), videoPts.end(), std::greater_equal<>()) == videoPts.end());
    EXPECT_EQ(Blue(w.LastPicture, 0, 0), 7);
    // Three seconds of 16-bit mono at 44.1 kHz.
    EXPECT_EQ(audioRate, 44100);
    EXPECT_EQ(audioChannels, 1);
    EXPECT_TRUE(audioSizesMatch);
    EXPECT_NEAR(static_cast<double>(audioBytes), 3 * 44100 * 2, 4096);
}

TEST_F(PlayerTest, FilterTextAndFlipShapeThePicture) {
    struct Case {
        std::string Filters;
        bool Flip;
        uint8_t Top, Bottom; // blue of the picture's first and last rows
    };
    const Case cases[] = {
        {"", false, 255, 0},
        {"", true, 0, 255},
        {"negate", false, 0, 255},
        {"negate", true, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Filters + (c.Flip ? " flipped" : ""));
        TFFPlayer player(pump_.Dispatcher());
        TWatcher w;
        w.Attach(player);
        player.VideoFilters = c.Filters;
        player.VerticalFlip = c.Flip;
        ASSERT_TRUE(player.Open(File("halves.mkv"), true));
        ASSERT_TRUE(pump_.RunUntil([&] { return w.Pictures > 0; }));
        const int edge = w.LastPicture.Height / 20;
        EXPECT_NEAR(Blue(w.LastPicture, 10, edge), c.Top, 20);
        EXPECT_NEAR(Blue(w.LastPicture, 10, w.LastPicture.Height - 1 - edge), c.Bottom, 20);
    }
}

// An open in two halves: the source opened on another thread, taken on the owner's. Then the
// paused picture shown again with the settings as they are now, staying paused where it was.
TEST_F(PlayerTest, PreparedOpenAndRefreshOfThePausedPicture) {
    TFFPlayer player(pump_.Dispatcher());
    TWatcher w;
    w.Attach(player);
    {
        TPreparedSource missing = TFFPlayer::PrepareOpen(File("missing.mkv"), "");
        EXPECT_FALSE(missing.Ok());
        EXPECT_FALSE(player.Open(std::move(missing)));
        EXPECT_NE(player.LastErrMsg().find("missing.mkv"), std::string::npos) << player.LastErrMsg();
        EXPECT_FALSE(player.Open(TFFPlayer::PrepareOpen(File("halves.mkv"), "-f nosuchformat")));
        EXPECT_EQ(player.PlayState(), TPlayState::psStop);
    }
    TPreparedSource prepared;
    std::thread opener([&] { prepared = TFFPlayer::PrepareOpen(File("halves.mkv"), ""); });
    opener.join();
    ASSERT_TRUE(prepared.Ok()) << prepared.Error;
    ASSERT_TRUE(player.Open(std::move(prepared), true)) << player.LastErrMsg();
    EXPECT_EQ(w.OpenWidth, 64);
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Pictures > 0; }));
    const int64_t at = w.LastPicturePts;
    const int edge = w.LastPicture.Height / 20;
    EXPECT_GT(Blue(w.LastPicture, 10, edge), 200);

    player.VerticalFlip = true;
    const int pictures = w.Pictures;
    player.Refresh();
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Pictures > pictures; }));
    EXPECT_LT(Blue(w.LastPicture, 10, edge), 60); // upside down now
    EXPECT_GT(Blue(w.LastPicture, 10, w.LastPicture.Height - 1 - edge), 200);
    EXPECT_EQ(w.LastPicturePts, at);
    EXPECT_EQ(player.PlayState(), TPlayState::psPause);
}

TEST_F(PlayerTest, FilterCommandChangesTheRunningFilter) {
    TFFPlayer player(pump_.Dispatcher());
    TWatcher w;
    w.Attach(player);
    player.VideoFilters = "hue";
    ASSERT_TRUE(player.Open(File("halves.mkv")));
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Pictures > 0; }));
    EXPECT_GT(Blue(w.LastPicture, 10, 2), 200);
    player.SendVideoFilterCommand("nosuch", "b", "1"); // logged, changes nothing
    player.SendVideoFilterCommand("hue", "b", "-10");
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Pictures > 0 && Blue(w.LastPicture, 10, 2) < 60; }));
    EXPECT_FALSE(w.Saw(TPlayState::psEnd));
}

TEST_F(PlayerTest, SourcesWithOneKindOfStreamPlayToTheirEnd) {
    for (const char* name : {"video.mkv", "tone.wav"}) {
        SCOPED_TRACE(name);
        TFFPlayer player(pump_.Dispatcher());
        TWatcher w;
        w.Attach(player);
        ASSERT_TRUE(player.Open(File(name))) << player.LastErrMsg();
        EXPECT_NE(player.HasVideo(), player.HasAudio());
        ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psEnd); }));
        EXPECT_GE(w.LastPosition, 500000);
        EXPECT_EQ(w.Pictures > 0, player.HasVideo());
    }
}

TEST_F(PlayerTest, LavfiGraphPlaysAndLatePicturesAreDropped) {
    TFFPlayer player(pump_.Dispatcher());
    TWatcher w;
    w.Attach(player);
    EXPECT_FALSE(player.Open("testsrc2=size=64x48:rate=50:duration=1")) << "a graph is no file name";
    player.InputOptions = "-f lavfi";
    // A window that needs 50 ms per picture cannot keep up with 50 pictures a second: the
    // player skips pictures instead of falling behind.
    player.VideoHook = true;
    player.OnVideoHook = [](TFFPlayer&, TBitmap&, int64_t, bool&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    ASSERT_TRUE(player.Open("testsrc2=size=64x48:rate=50:duration=1")) << player.LastErrMsg();
    EXPECT_EQ(player.FrameWidth(), 64);
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psEnd); }));
    EXPECT_GE(player.DroppedFrames(), 15);
    EXPECT_GE(w.LastPicturePts, 900000);
    player.InputOptions = "-f nosuchformat";
    EXPECT_FALSE(player.Open("testsrc2"));
    EXPECT_FALSE(player.LastErrMsg().empty());
}

TEST_F(PlayerTest, ChosenSoundStreamPlaysAndMuteKeepsTime) {
    // Stream 0 is video, 1 a tone at 22.05 kHz, 2 one at 48 kHz; a choice that is not a sound
    // stream falls back to the first one.
    ASSERT_TRUE(MakeMedia({"-f",
                           "lavfi",
                           "-i",
                           "testsrc2=size=64x48:rate=25:duration=1",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=sample_rate=22050:duration=1",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=sample_rate=48000:duration=1",
                           "-map",
                           "0",
                           "-map",
                           "1",
                           "-map",
                           "2",
                           "-c:v",
                           "mpeg4",
                           "-c:a",
                           "pcm_s16le",
                           Path("two-tracks.mkv")}));
    struct Case {
        int Index;
        bool Mute;
        int Rate;
    };
    for (const Case& c : {Case{2, false, 48000}, Case{1, true, 22050}, Case{0, false, 22050}}) {
        SCOPED_TRACE(c.Index);
        TFFPlayer player(pump_.Dispatcher());
        TWatcher w;
        w.Attach(player);
        std::atomic<int> rate{0};
        player.AudioHook = true;
        player.OnAudioHook = [&](TFFPlayer&, int64_t, uint8_t*, int, int r, int) { rate = r; };
        player.AudioStreamIndex = c.Index;
        player.Mute = c.Mute;
        ASSERT_TRUE(player.Open(File("two-tracks.mkv")));
        ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psEnd); }));
        EXPECT_EQ(rate, c.Rate);
        EXPECT_GE(w.LastPosition, 800000);
    }
}

TEST_F(PlayerTest, BadInputFailsCleanly) {
    {
        TFFPlayer player(pump_.Dispatcher());
        EXPECT_FALSE(player.Open(File("missing.mkv")));
        EXPECT_NE(player.LastErrMsg().find("missing.mkv"), std::string::npos) << player.LastErrMsg();
        EXPECT_EQ(player.PlayState(), TPlayState::psStop);
        QFile text(Path("notes.mkv"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a film\n");
        text.close();
        EXPECT_FALSE(player.Open(File("notes.mkv")));
        EXPECT_FALSE(player.LastErrMsg().empty());
        player.Pause(); // nothing open: nothing happens
        player.Seek(100);
        EXPECT_EQ(player.PlayState(), TPlayState::psStop);
    }
    {
        // A file cut short plays what it has and ends.
        QFile whole(Path("av.mkv")), cut(Path("cut.mkv"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(whole.read(whole.size() / 3));
        cut.close();
        TFFPlayer player(pump_.Dispatcher());
        TWatcher w;
        w.Attach(player);
        ASSERT_TRUE(player.Open(File("cut.mkv"))) << player.LastErrMsg();
        ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psEnd); }));
        EXPECT_GT(w.Pictures, 0);
    }
    {
        // A seek beyond the end ends the media.
        TFFPlayer player(pump_.Dispatcher());
        TWatcher w;
        w.Attach(player);
        ASSERT_TRUE(player.Open(File("video.mkv")));
        player.Seek(60000000);
        ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psEnd); }));
    }
    {
        // Closing while playing, while the player's threads still post pictures and positions
        // the owner has not taken (a window closed with its preview running). Under
        // ThreadSanitizer this shows any state the closing shares with those threads unguarded.
        for (int round = 0; round < 3; ++round) {
            TWatcher w;
            auto player = std::make_unique<TFFPlayer>(pump_.Dispatcher());
            w.Attach(*player);
            ASSERT_TRUE(player->Open(File("av.mkv")));
            ASSERT_TRUE(pump_.RunUntil([&] { return w.Pictures > 2; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(60)); // more events posted meanwhile
            player.reset();
            const int pictures = w.Pictures, positions = w.Positions;
            pump_.RunUntil([] { return false; }, std::chrono::seconds(0)); // events left behind are skipped
            EXPECT_EQ(w.Pictures, pictures);
            EXPECT_EQ(w.Positions, positions);
        }
    }
}

TEST_F(PlayerTest, WithoutSoundDevicePlaysSilently) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "none", 1);
    TFFLogger& log = TFFLogger::Instance();
    const std::string logFile = File("player.log");
    ASSERT_TRUE(log.SetFileName(logFile));
    log.SetActive(true);
    const TLogLevel level = log.Level();
    log.SetLevel(TLogLevel::llWarning);
    TFFPlayer player(pump_.Dispatcher());
    TWatcher w;
    w.Attach(player);
    const bool opened = player.Open(File("av.mkv"));
    const bool sound = player.SoundOn();
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    log.SetLevel(level);
    log.SetFileName({});
    log.SetActive(false);
    ASSERT_TRUE(opened);
    EXPECT_FALSE(sound);
    const std::string text = clivora::test::ReadText(logFile);
    EXPECT_NE(text.find("no sound device"), std::string::npos) << text;
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psEnd); }));
    EXPECT_GE(w.LastPosition, 2500000);
    EXPECT_GT(w.Pictures, 10);
}

TEST_F(PlayerTest, WindowGetsDisplaySizedPicturesAndSnapshotsKeepTheSourceSize) {
    TFFPlayer player(pump_.Dispatcher());
    TWatcher w;
    w.Attach(player);
    // The 64x64 halves in the 320x320 panel.
    ASSERT_TRUE(player.Open(File("halves.mkv"), true));
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Pictures > 0; }));
    EXPECT_EQ(w.LastPicture.Width, 320);
    EXPECT_EQ(w.LastPicture.Height, 320);
    EXPECT_GT(Blue(w.LastPicture, 10, 10), 200);
    EXPECT_LT(Blue(w.LastPicture, 10, 310), 50);
    const TBitmap snap = player.CurrentFrame();
    ASSERT_EQ(snap.Width, 64);
    ASSERT_EQ(snap.Height, 64);
    EXPECT_GT(Blue(snap, 10, 2), 200);
    EXPECT_LT(Blue(snap, 10, 61), 50);

    // The window shrinks while playing: the next pictures follow it.
    player.Resume();
    player.SetScreenSize(100, 50);
    ASSERT_TRUE(pump_.RunUntil([&] { return w.LastPicture.Width == 50; }));
    EXPECT_EQ(w.LastPicture.Height, 50);
    EXPECT_EQ(player.CurrentFrame().Width, 64);

    // A video hook draws in picture coordinates: it and the window get the picture's own size,
    // and the snapshot shows the drawing.
    player.Stop(true);
    player.VideoHook = true;
    player.OnVideoHook = [](TFFPlayer&, TBitmap& b, int64_t, bool&) {
        if (b.Width == 64) b.Bits[0] = 7;
    };
    ASSERT_TRUE(player.Open(File("halves.mkv"), true));
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Pictures > 0 && w.LastPicture.Width == 64; }));
    EXPECT_EQ(w.LastPicture.Height, 64);
    const TBitmap drawn = player.CurrentFrame();
    ASSERT_EQ(drawn.Width, 64);
    EXPECT_EQ(Blue(drawn, 0, 0), 7);
}

TEST_F(PlayerTest, PictureKeptByTheOwnerIsNotReused) {
    // Buffers go back to the player's pool only when the owner lets go of them.
    TFFPlayer player(pump_.Dispatcher());
    TWatcher w;
    w.Attach(player);
    ASSERT_TRUE(player.Open(File("av.mkv")));
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Pictures > 0; }));
    const TBitmap kept = w.LastPicture;
    const std::vector<uint8_t> pixels(kept.Bits, kept.Bits + static_cast<size_t>(kept.Stride) * kept.Height);
    const int seen = w.Pictures;
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Pictures > seen + 10; }));
    EXPECT_NE(w.LastPicture.Bits, kept.Bits);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), kept.Bits));
}

TEST_F(PlayerTest, StatisticsMeasureHowLatePicturesAre) {
    // Three seconds at 25 pictures a second, without sound: the wall clock paces them.
    TFFPlayer player(pump_.Dispatcher());
    TWatcher w;
    w.Attach(player);
    player.InputOptions = "-f lavfi";
    const std::string graph = "testsrc2=size=64x48:rate=25:duration=3";
    ASSERT_TRUE(player.Open(graph)) << player.LastErrMsg();
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psEnd); }));
    const TPlayStats easy = player.Stats();
    EXPECT_EQ(easy.FrameInterval, 40000);
    EXPECT_GT(easy.Shown, 0);
    EXPECT_EQ(easy.Shown + easy.Dropped, 75);
    EXPECT_EQ(easy.Dropped, player.DroppedFrames());
    EXPECT_EQ(easy.Shown, w.Pictures + easy.Superseded);
    EXPECT_GE(easy.MaxLateness, 0);
    EXPECT_LE(easy.LatePictures, easy.Shown);

    // A window that needs 200 ms per picture: every picture reaches the owner at least that late,
    // the window still gets one picture per 200 ms or so, and the counts start again with the open.
    player.VideoHook = true;
    player.OnVideoHook = [](TFFPlayer&, TBitmap&, int64_t, bool&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    w = {};
    w.Attach(player);
    ASSERT_TRUE(player.Open(graph));
    ASSERT_TRUE(pump_.RunUntil([&] { return w.Saw(TPlayState::psEnd); }));
    const TPlayStats slow = player.Stats();
    EXPECT_EQ(slow.Shown + slow.Dropped, 75);
    // Relations the machine's speed cannot turn: a slower machine shows fewer and drops more.
    EXPECT_GT(slow.Shown, 0);
    EXPECT_GT(slow.Dropped, slow.Shown);
    EXPECT_LT(slow.Shown, 75);
    EXPECT_GE(slow.MaxLateness, 200000);
    EXPECT_GT(slow.LatePictures, 0);
    EXPECT_LE(slow.LatePictures, slow.Shown);
}
