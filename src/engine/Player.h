#pragma once
// A media player: plays a file, a lavfi graph or a script (anything OpenSource opens) with its
// sound through SDL2 audio and its pictures handed to the owner as BGRA bitmaps to paint.
//
// Threads and ownership: the owner calls every public operation from its own thread (the UI
// thread). Open starts two threads of the player's own: a decoding thread (source, filters,
// FrameHook and AudioHook) and a display thread (the clock, VideoHook, the picture slot); SDL's
// audio thread pulls the sound. OnFileOpen runs inside Open; OnPosition, OnState and OnPicture
// reach the owner through its dispatcher. The player owns the source, the filter chains, the
// SDL device and every picture it hands out until the owner copies it.
#include "engine/EngineTypes.h"
#include "engine/FFHandles.h"
#include "engine/FilterChain.h"
#include "engine/OptionParser.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clivora::engine {

class TMediaSource;

enum class TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

enum TSeekFlag : uint8_t { sfBackward = 1, sfByte = 2, sfAny = 4, sfFrame = 8 };
using TSeekFlags = uint8_t;

struct TPlayRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

class TFFPlayer;

// duration µs, picture width and height; the handler may change the output size.
using TFileOpenEvent = std::function<void(TFFPlayer&, int64_t, int, int, int&, int&)>;
using TPositionEvent = std::function<void(TFFPlayer&, int64_t)>;
using TStateEvent = std::function<void(TFFPlayer&, TPlayState)>;
// The newest picture for the window (BGRA) and its time; an older undelivered one is dropped.
using TPictureEvent = std::function<void(TFFPlayer&, const TBitmap&, int64_t)>;
// Each picture as a bitmap before display; the handler may draw on it. update=false hides it.
using TPlayerVideoHook = std::function<void(TFFPlayer&, TBitmap&, int64_t, bool&)>;
// Each decoded picture in its own planes (the handler may change the pixels): frame, pixel
// format, width, height, µs.
using TPlayerFrameHook = std::function<void(TFFPlayer&, AVFrame*, int, int, int, int64_t)>;
// Each audio block: µs, interleaved signed 16-bit samples (change them in place), bytes, rate,
// channels.
using TPlayerAudioHook = std::function<void(TFFPlayer&, int64_t, uint8_t*, int, int, int)>;

class TFFPlayer {
public:
    explicit TFFPlayer(TDispatcher dispatcher = {});
    ~TFFPlayer(); // stops and waits; no events after it
    TFFPlayer(const TFFPlayer&) = delete;
    TFFPlayer& operator=(const TFFPlayer&) = delete;

    // Stops what plays, opens the file and starts playing (paused at its first picture when
    // paused is true). False with LastErrMsg when it cannot be opened.
    bool Open(const std::string& fileName, bool paused = false);
    void Stop(bool waitForStop = true);
    void Pause();
    void Resume();
    void TogglePause();
    // Playback goes on from pts (µs from the start), clamped to the media; beyond the end the
    // media ends at once.
    void Seek(int64_t pts, TSeekFlags flags = 0);

    TPlayState PlayState() const { return state_; }
    bool Opened() const { return state_ != TPlayState::psStop; }
    int64_t Duration() const { return duration_; }
    int64_t CurrentPTS() const;
    int FrameWidth() const { return frameWidth_; }
    int FrameHeight() const { return frameHeight_; }
    bool HasVideo() const { return videoIndex_ >= 0; }
    bool HasAudio() const { return audioIndex_ >= 0; }
    // Changes a parameter of the running video filter (target "hue", command "b", value "0.5")
    // before the next picture is filtered; what no filter takes is logged.
    void SendVideoFilterCommand(const std::string& target, const std::string& command,
                                const std::string& arg);
    // Whether the sound goes to a device (false: no device, it plays silently).
    bool SoundOn() const { return audioDevice_ != 0; }
    const std::string& LastErrMsg() const { return lastErrMsg_; }
    // Pictures dropped because they were late.
    int64_t DroppedFrames() const { return dropped_; }
    // A copy of the picture last shown (empty before the first).
    TBitmap CurrentFrame() const;

    // The output window's size and where the picture lies in it (the picture's shape kept).
    void SetScreenSize(int width, int height);
    TPlayRect DisplayRect() const;
    TPlayRect DisplayToActualRect(const TPlayRect& display) const;

    // Taken at the next open or seek.
    std::string InputOptions; // as the ffmpeg command takes them before -i ("-f lavfi")
    std::string VideoFilters; // "-vf" syntax
    bool VerticalFlip = false;
    bool Deinterlace = false;
    float AspectRatio = 0;                 // display aspect; 0 keeps the source's
    std::atomic<int> AudioStreamIndex{-1}; // index among the source's streams; -1 the first audio stream
    std::atomic<int> VideoStreamIndex{-1};
    // Any time.
    std::atomic<bool> Mute{false};
    std::atomic<bool> VideoHook{false}, FrameHook{false}, AudioHook{false};

    TFileOpenEvent OnFileOpen;
    TPositionEvent OnPosition;
    TStateEvent OnState;
    TPictureEvent OnPicture;
    TPlayerVideoHook OnVideoHook;
    TPlayerFrameHook OnFrameHook;
    TPlayerAudioHook OnAudioHook;

private:
    struct TAudioBlock {
        int64_t Pts = 0; // µs
        std::vector<uint8_t> Data;
        size_t Used = 0;
    };
    struct TVideoItem {
        FramePtr Frame;
        int64_t Pts = 0; // µs
    };

    bool OpenStreams(int64_t startAt, std::string* error);
    std::string FilterText() const;
    void StartThreads();
    void StopThreads();
    void DecodeLoop();
    void DisplayLoop();
    void HandleVideo(AVFrame* f);
    void HandleAudio(AVFrame* f);
    void Show(TVideoItem& item);
    static void AudioCallback(void* self, uint8_t* stream, int len);
    void FillAudio(uint8_t* stream, int len);
    int64_t Clock() const;
    void SetClock(int64_t pts);
    void Post(std::function<void()> fn);
    void SetState(TPlayState s);
    void Log(const std::string& text) const;

    TDispatcher dispatcher_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::string fileName_;
    std::string lastErrMsg_;
    std::unique_ptr<TMediaSource> source_;
    std::atomic<int> videoIndex_{-1}, audioIndex_{-1};
    AVRational sampleAspect_{0, 1};
    TInputSettings inputSettings_; // InputOptions as read at open
    std::string filters_;          // the video filter text taken at open or seek (decoding thread)
    std::vector<std::array<std::string, 3>> commands_; // filter commands for the decoding thread
    int64_t startTime_ = 0, duration_ = 0;
    int frameWidth_ = 0, frameHeight_ = 0;
    int screenWidth_ = 0, screenHeight_ = 0;
    std::atomic<TPlayState> state_{TPlayState::psStop};
    std::atomic<int64_t> dropped_{0};

    // Sound.
    uint32_t audioDevice_ = 0;
    bool sdlAudioInit_ = false;
    int audioRate_ = 0, audioChannels_ = 0;
    std::deque<TAudioBlock> audio_;
    size_t audioBytes_ = 0;

    // Pictures waiting for their time, and the slot that hands them to the owner.
    std::deque<TVideoItem> video_;
    SwsPtr sws_;
    TFilterChain videoChain_, audioChain_; // decoding thread
    mutable std::mutex frameMutex_;
    TBitmap current_;
    std::mutex slotMutex_;
    TBitmap slot_;
    int64_t slotPts_ = 0;
    bool slotPosted_ = false;

    // The clock: clockPts_ at the steady time clockAt_ (µs), frozen while paused.
    mutable std::mutex mutex_; // guards the queues, the clock and the requests below
    std::condition_variable cv_;
    int64_t clockPts_ = 0, clockAt_ = 0;
    bool clockSet_ = false;
    bool paused_ = false, quit_ = false, eof_ = false;
    bool seekPending_ = false, showFirst_ = false, endSignalled_ = false;
    int64_t seekTarget_ = 0;
    int64_t dropBefore_ = 0; // frames before this time (after a seek) are skipped
    int64_t lastPosition_ = 0;
    std::thread decodeThread_, displayThread_;
};

} // namespace clivora::engine
