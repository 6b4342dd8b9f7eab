#pragma once
// A media player: plays a file, a lavfi graph or a script (anything OpenSource opens) with its
// sound through SDL2 audio and its pictures handed to the owner as BGRA bitmaps to paint.
//
// Threads and ownership: the owner calls every public operation from its own thread (the UI
// thread), except PrepareOpen, which runs anywhere (a worker opens slow files). Open starts two threads of the player's own: a decoding thread (source, filters,
// FrameHook and AudioHook) and a display thread (the clock, VideoHook, the picture slot); SDL's
// audio thread pulls the sound. OnFileOpen runs inside Open; OnPosition, OnState and OnPicture
// reach the owner through its dispatcher. The player owns the source, the filter chains, the
// SDL device and every picture it hands out until the owner copies it. Without a video hook the
// window's pictures come at the display rectangle's size; the hooks and CurrentFrame see the
// picture at its own size.
#include "engine/EngineTypes.h"
#include "engine/FFHandles.h"
#include "engine/FilterChain.h"
#include "engine/OptionParser.h"
#include "engine/SubtitleDrawer.h"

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

// A picture handed over later than one frame interval.
struct TLatePicture {
    int64_t At = 0;       // steady-clock µs (CLOCK_MONOTONIC) when it was handed over
    int64_t Lateness = 0; // µs
    int Cpu = -1;         // the processor the display thread ran on then
    // How much later than it had asked the display thread's last wait for this picture ended: a
    // delay of the system's (timer, run queue, the processor held by a host), not the player's.
    int64_t WokeLate = 0; // µs
    // How far past its time the picture already was when the display thread took it from the
    // queue (0 if before): the decoding had fallen behind.
    int64_t OverdueWhenTaken = 0; // µs
    // How far past its time it was once converted for the window (0 if before).
    int64_t ConvertedLate = 0; // µs
};

// What the display thread measured since the last open. Lateness is the clock at the moment a
// picture was handed to the owner minus its time; it counts once playing has settled, from one
// second after an open, a seek or a resume.
struct TPlayStats {
    static constexpr size_t kLateKept = 256;
    int64_t Shown = 0;         // pictures handed to the owner
    int64_t Dropped = 0;       // pictures skipped because they were late
    int64_t MaxLateness = 0;   // µs
    int64_t LatePictures = 0;  // handed over later than one frame interval
    int64_t Superseded = 0;    // handed over, then replaced by a newer one before the owner took it
    int64_t FrameInterval = 0; // µs between two pictures of the source; 0 when unknown
    // The first kLateKept pictures later than one interval, so that a benchmark can tell them
    // from moments the whole machine stood still.
    std::vector<TLatePicture> Late;
};

class TFFPlayer;

// The slow half of an open: the input options read and the source opened, on any thread and
// without a player, so that a slow or large file never holds up the owner's thread. Open takes
// it on the owner's thread. Owns the source until then.
struct TPreparedSource {
    TPreparedSource();
    ~TPreparedSource();
    TPreparedSource(TPreparedSource&&) noexcept;
    TPreparedSource& operator=(TPreparedSource&&) noexcept;
    bool Ok() const { return Source != nullptr; }

    std::string FileName;
    std::string Error; // why it cannot be played, when not Ok
    TInputSettings Settings;
    std::unique_ptr<TMediaSource> Source;
};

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
    // The same with the source opened beforehand (PrepareOpen, with this player's InputOptions):
    // nothing here waits on the file.
    bool Open(TPreparedSource prepared, bool paused = false);
    // Opens the source as Open would; any thread, touches no player.
    static TPreparedSource PrepareOpen(const std::string& fileName, const std::string& inputOptions);
    void Stop(bool waitForStop = true);
    void Pause();
    void Resume();
    void TogglePause();
    // Playback goes on from pts (µs from the start), clamped to the media; beyond the end the
    // media ends at once.
    void Seek(int64_t pts, TSeekFlags flags = 0);
    // Shows the picture on screen again with the settings as they are now (filter text, flip,
    // aspect ratio, hooks): a paused player shows the changed picture and stays paused, a
    // playing one goes on from there. Nothing while stopped.
    void Refresh();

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
    TPlayStats Stats() const;
    // A copy of the picture last shown, at the picture's own size (empty before the first).
    TBitmap CurrentFrame() const;

    // The output window's size and where the picture lies in it (the picture's shape kept).
    // Any thread; the display thread scales the pictures to the rectangle.
    void SetScreenSize(int width, int height);
    TPlayRect DisplayRect() const;
    TPlayRect DisplayToActualRect(const TPlayRect& display) const;

    // Taken at the next open, seek or refresh (InputOptions at the next open).
    std::string InputOptions; // as the ffmpeg command takes them before -i ("-f lavfi")
    std::string VideoFilters; // "-vf" syntax
    bool VerticalFlip = false;
    bool Deinterlace = false;
    float AspectRatio = 0;                 // display aspect; 0 keeps the source's (taken at open or seek)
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
        FramePtr Frame;  // the filtered block itself: interleaved 16-bit samples in data[0]
        size_t Size = 0; // bytes
        size_t Used = 0;
    };
    struct TVideoItem {
        FramePtr Frame;
        int64_t Pts = 0; // µs
    };
    // A picture converted for the window, waiting for its time on the display thread.
    struct TReadyPicture {
        TVideoItem Item;
        TBitmap Bitmap;
        bool Visible = false, Hooked = false;
        int64_t OverdueWhenTaken = 0, ConvertedLate = 0, WokeLate = 0; // µs, for the statistics
    };
    // Pixel buffers for the pictures handed out: a buffer comes back when the last bitmap using
    // it goes, on whichever thread that is; at most kKeep wait to be reused.
    struct TPicturePool {
        static constexpr size_t kKeep = 4;
        std::mutex Mutex;
        std::vector<std::unique_ptr<std::vector<uint8_t>>> Free;
        static TBitmap Take(const std::shared_ptr<TPicturePool>& pool, int width, int height);
    };

    bool OpenStreams(int64_t startAt, std::string* error);
    void PickStreams();
    std::string FilterText() const;
    void StartThreads();
    void StopThreads();
    void DecodeLoop();
    void DisplayLoop();
    void HandleVideo(AVFrame* f);
    void HandleAudio(AVFrame* f);
    // Converts a picture for the owner (through the video hook); false when the hook hides it.
    bool Render(const TVideoItem& item, TBitmap& bitmap, bool& hooked);
    void HandOver(TVideoItem& item, TBitmap bitmap, bool hooked);
    void ShowReady(std::unique_lock<std::mutex>& lock, TReadyPicture picture);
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
    AVRational sampleAspect_{0, 1}; // of the video stream, at open
    std::atomic<float> aspect_{0};  // AspectRatio as taken at open or seek
    TInputSettings inputSettings_;  // InputOptions as read at open
    std::string filters_;           // the video filter text taken at open or seek (decoding thread)
    std::vector<std::array<std::string, 3>> commands_; // filter commands for the decoding thread
    int64_t startTime_ = 0, duration_ = 0;
    int frameWidth_ = 0, frameHeight_ = 0;
    std::atomic<uint64_t> screen_{0}; // width << 32 | height, set by the owner, read by the display thread
    std::atomic<TPlayState> state_{TPlayState::psStop};
    std::atomic<int64_t> dropped_{0};
    TPlayStats stats_;     // guarded by mutex_
    int64_t settleAt_ = 0; // steady µs from which lateness counts (mutex_)

    // Sound.
    uint32_t audioDevice_ = 0;
    bool sdlAudioInit_ = false;
    int audioRate_ = 0, audioChannels_ = 0;
    std::deque<TAudioBlock> audio_;
    size_t audioBytes_ = 0;

    // Pictures waiting for their time, and the slot that hands them to the owner.
    std::deque<TVideoItem> video_;
    SwsPtr sws_;          // display thread
    TFilterChain videoChain_, audioChain_; // decoding thread
    TSubtitleDrawer subtitles_;            // the source's burnt-in subtitles; decoding thread
    std::shared_ptr<TPicturePool> pool_ = std::make_shared<TPicturePool>();
    // The picture last shown: the hook's bitmap when a video hook drew on it, else the decoded
    // frame, converted when asked for.
    mutable std::mutex frameMutex_;
    TBitmap current_;
    FramePtr currentFrame_;
    std::mutex slotMutex_;
    TBitmap slot_;
    int64_t slotPts_ = 0;
    bool slotPosted_ = false;
    std::atomic<int64_t> superseded_{0};

    // The clock: clockPts_ at the steady time clockAt_ (µs), frozen while paused.
    mutable std::mutex mutex_; // guards the queues, the clock and the requests below
    std::condition_variable cv_;
    int64_t clockPts_ = 0, clockAt_ = 0;
    bool clockSet_ = false;
    bool paused_ = false, quit_ = false, eof_ = false;
    bool seekPending_ = false, showFirst_ = false, endSignalled_ = false;
    int64_t seekTarget_ = 0;
    uint64_t epoch_ = 0;     // counts seeks, so the display thread knows a picture it holds is stale
    int64_t dropBefore_ = 0; // frames before this time (after a seek) are skipped
    int64_t lastPosition_ = 0;
    int64_t shownPts_ = 0; // the picture on screen (or the place a seek goes to)
    std::thread decodeThread_, displayThread_;
};

} // namespace clivora::engine
