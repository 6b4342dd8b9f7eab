/*
 * Plays a file on three threads. The decoding thread reads the source and pushes frames through
 * filter chains into bounded queues. SDL's audio callback drains the sound queue and sets the
 * playback clock from what it hands the device. The display thread converts pictures to BGRA ahead
 * of their time and hands each to the owner when the clock reaches it. mutex_ guards the queues,
 * flags and clock, frameMutex_ the last shown picture and slotMutex_ the picture waiting for the
 * owner. A seek bumps epoch_ and sets seekPending_; the decoding thread then reopens the source at
 * the target and drops earlier frames.
 */
#include "engine/Player.h"

#include "engine/EngineError.h"
#include "engine/Logger.h"
#include "engine/MediaSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <sched.h>

namespace clivora::engine {

namespace {

// A steady clock, so changes to the system time do not move playback.
int64_t NowMicro() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The decoding thread waits while this many pictures are queued.
constexpr size_t kVideoQueue = 8;             // decoded pictures waiting for their time
constexpr size_t kConvertedAhead = 2;         // of them, converted for the window already
constexpr int64_t kPositionInterval = 100000; // µs between two position events
constexpr int64_t kSettle = 1000000;          // µs after an open, seek or resume before lateness counts

// Falls back to the decoder's best-effort timestamp when the frame carries no pts.
int64_t FramePts(const AVFrame* f) {
    return f->pts != AV_NOPTS_VALUE ? f->pts : f->best_effort_timestamp;
}

} // namespace

TFFPlayer::TFFPlayer(TDispatcher dispatcher) : dispatcher_(std::move(dispatcher)) {
    TFFLogger::Instance().Install();
}

TFFPlayer::~TFFPlayer() {
    // The threads first: they copy life_ in Post, and a shared_ptr reset while another thread
    // copies it corrupts its count. Then events still queued for the owner are skipped.
    StopThreads();
    life_.reset();
}

void TFFPlayer::Log(const std::string& text) const {
    TFFLogger::Instance().Log(TLogLevel::llWarning, "Player: " + text);
}

// The closure holds only a weak reference to life_. Once the destructor has reset it, lock() fails
// and fn is skipped. Without a dispatcher, fn runs at once on the calling thread, which may be the
// decoding or display thread.
void TFFPlayer::Post(std::function<void()> fn) {
    std::weak_ptr<int> alive = life_;
    auto run = [alive, fn = std::move(fn)] {
        if (alive.lock()) fn();
    };
    if (dispatcher_)
        dispatcher_(std::move(run));
    else
        run();
}

// state_ changes at once on the caller's thread, while OnState reaches the owner through Post.
void TFFPlayer::SetState(TPlayState s) {
    state_ = s;
    Post([this, s] {
        if (OnState) OnState(*this, s);
    });
}

// Order is deinterlace, the user's filters, then flip; Deinterlace and VerticalFlip with empty
// VideoFilters give "yadif=deint=interlaced,vflip".
std::string TFFPlayer::FilterText() const {
    std::string filters;
    if (Deinterlace) filters = "yadif=deint=interlaced";
    if (!VideoFilters.empty()) filters += (filters.empty() ? "" : ",") + VideoFilters;
    if (VerticalFlip) filters += (filters.empty() ? "" : ",") + std::string("vflip");
    return filters;
}

// Only queued here; the decoding thread sends the queued commands to the video chain before it
// pushes the next frame.
void TFFPlayer::SendVideoFilterCommand(const std::string& target, const std::string& command,
                                       const std::string& arg) {
    std::lock_guard lock(mutex_);
    commands_.push_back({target, command, arg});
}

TPreparedSource::TPreparedSource() = default;
TPreparedSource::~TPreparedSource() = default;
TPreparedSource::TPreparedSource(TPreparedSource&&) noexcept = default;
TPreparedSource& TPreparedSource::operator=(TPreparedSource&&) noexcept = default;

// Does the slow open without touching the player's state. Failures come back in Error and are
// never thrown; a null source with no message becomes "cannot open NAME".
TPreparedSource TFFPlayer::PrepareOpen(const std::string& fileName, const std::string& inputOptions) {
    TPreparedSource p;
    p.FileName = fileName;
    p.Error = ParseInputOptions(inputOptions, p.Settings);
    if (!p.Error.empty()) return p;
    try {
        p.Source = OpenSource(fileName, p.Settings);
    } catch (const std::exception& e) {
        p.Source.reset();
        p.Error = e.what();
    }
    if (!p.Source && p.Error.empty()) p.Error = "cannot open " + fileName;
    return p;
}

// The wanted index is used only if it is in range and of the right type, else the first stream of
// that type, else -1. Example: VideoStreamIndex 3 naming an audio stream picks the first video
// stream.
void TFFPlayer::PickStreams() {
    auto& streams = source_->Streams();
    auto pick = [&](int wanted, AVMediaType type) {
        if (wanted >= 0 && wanted < static_cast<int>(streams.size()) && streams[wanted].Type == type)
            return wanted;
        for (size_t i = 0; i < streams.size(); ++i)
            if (streams[i].Type == type) return static_cast<int>(i);
        return -1;
    };
    videoIndex_ = pick(VideoStreamIndex, AVMEDIA_TYPE_VIDEO);
    audioIndex_ = pick(AudioStreamIndex, AVMEDIA_TYPE_AUDIO);
    // A seek opens the source again: what was read of the same subtitles is kept (a film's own
    // subtitle stream is read from the whole file).
    if (TSubtitleLayers layers = source_->Subtitles(); !SameSubtitles(layers, subtitles_.Layers()))
        subtitles_ = TSubtitleDrawer(std::move(layers));
    if (videoIndex_ >= 0) streams[videoIndex_].Used = true;
    if (audioIndex_ >= 0) streams[audioIndex_].Used = true;
}

// Reopens the file with StartTime moved to the seek target; a startAt of 0 keeps the settings' own
// start time.
bool TFFPlayer::OpenStreams(int64_t startAt, std::string* error) {
    TInputSettings settings = inputSettings_;
    if (startAt > 0) settings.StartTime = startAt;
    try {
        source_ = OpenSource(fileName_, settings);
    } catch (const std::exception& e) {
        source_.reset();
        *error = e.what();
        return false;
    }
    PickStreams();
    return true;
}

bool TFFPlayer::Open(const std::string& fileName, bool paused) {
    return Open(PrepareOpen(fileName, InputOptions), paused);
}

bool TFFPlayer::Open(TPreparedSource prepared, bool paused) {
    // Ends any previous playback and its threads before the new file's state is set.
    Stop(true);
    lastErrMsg_.clear();
    fileName_ = prepared.FileName;
    inputSettings_ = std::move(prepared.Settings);
    const std::string& fileName = fileName_;
    if (!prepared.Ok()) {
        lastErrMsg_ = prepared.Error;
        Log(fileName + ": " + lastErrMsg_);
        return false;
    }
    source_ = std::move(prepared.Source);
    PickStreams();
    if (videoIndex_ < 0 && audioIndex_ < 0) {
        lastErrMsg_ = fileName + ": neither pictures nor sound to play";
        Log(lastErrMsg_);
        source_.reset();
        return false;
    }
    startTime_ = source_->StartTime();
    duration_ = source_->Duration();
    frameWidth_ = frameHeight_ = 0;
    sampleAspect_ = {0, 1};
    int64_t interval = 0;
    if (videoIndex_ >= 0) {
        const AVCodecParameters* p = source_->Streams()[videoIndex_].Params;
        if (p) {
            frameWidth_ = p->width;
            frameHeight_ = p->height;
        }
        sampleAspect_ = source_->Streams()[videoIndex_].SampleAspect;
        const AVRational rate = source_->Streams()[videoIndex_].FrameRate;
        // One frame's duration in µs (25/1 gives 40000); it later serves as the threshold for
        // counting a picture late.
        if (rate.num > 0 && rate.den > 0) interval = av_rescale(1000000, rate.den, rate.num);
    }
    aspect_ = AspectRatio;
    int sw = frameWidth_, sh = frameHeight_;
    // The owner may change sw and sh, which become the screen size used to place the picture.
    if (OnFileOpen) OnFileOpen(*this, duration_, frameWidth_, frameHeight_, sw, sh);
    SetScreenSize(sw, sh);

    audioRate_ = audioChannels_ = 0;
    if (audioIndex_ >= 0) {
        const AVCodecParameters* p = source_->Streams()[audioIndex_].Params;
        // 48000 Hz when the rate is unknown; mono only for exactly one channel, otherwise stereo.
        // The audio chain converts to this.
        audioRate_ = p && p->sample_rate > 0 ? p->sample_rate : 48000;
        audioChannels_ = p && p->ch_layout.nb_channels == 1 ? 1 : 2;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log(std::string("no sound device (") + SDL_GetError() + "): playing without sound");
        } else {
            sdlAudioInit_ = true;
            SDL_AudioSpec want{}, have{};
            want.freq = audioRate_;
            want.format = AUDIO_S16SYS;
            want.channels = static_cast<Uint8>(audioChannels_);
            // About 30 device callbacks a second: fewer wake-ups than small buffers, still well
            // inside a picture's time for the clock.
            want.samples = 512;
            // Example at 48000 Hz: the target is 1600 samples, so 512 doubles to 2048, about 43 ms
            // and 23 callbacks a second.
            while (want.samples < audioRate_ / 30)
                want.samples *= 2;
            want.callback = &TFFPlayer::AudioCallback;
            want.userdata = this;
            audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            // A failed open leaves audioDevice_ at 0, and playback goes on silent, paced by the
            // wall clock.
            if (audioDevice_ == 0)
                Log(std::string("no sound device (") + SDL_GetError() + "): playing without sound");
        }
    }

    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
        // Every flag a previous run or seek may have left is reset before the threads start and
        // read them.
        quit_ = eof_ = seekPending_ = endSignalled_ = clockSet_ = false;
        showFirst_ = true;
        lastPosition_ = dropBefore_ = shownPts_ = 0;
        stats_ = {};
        stats_.FrameInterval = interval;
        settleAt_ = NowMicro() + kSettle;
        filters_ = FilterText();
        commands_.clear();
        video_.clear();
        audio_.clear();
        audioBytes_ = 0;
    }
    dropped_ = 0;
    superseded_ = 0;
    StartThreads();
    // The device starts only after the threads do; until blocks arrive, FillAudio hands out
    // silence.
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, paused ? 1 : 0);
    SetState(paused ? TPlayState::psPause : TPlayState::psPlay);
    return true;
}

void TFFPlayer::StartThreads() {
    decodeThread_ = std::thread([this] { DecodeLoop(); });
    displayThread_ = std::thread([this] { DisplayLoop(); });
}

// quit_ is set under the lock, and all waiters are woken so both loops see it. The threads are
// joined before the device, source and chains they use are torn down. quit_ stays true until the
// next Open clears it.
void TFFPlayer::StopThreads() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
    if (decodeThread_.joinable()) decodeThread_.join();
    if (displayThread_.joinable()) displayThread_.join();
    // After the threads, which read it; closing waits for a running callback.
    if (audioDevice_) {
        SDL_CloseAudioDevice(audioDevice_);
        audioDevice_ = 0;
    }
    if (sdlAudioInit_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudioInit_ = false;
    }
    source_.reset();
    videoChain_.Reset();
    audioChain_.Reset();
    std::lock_guard lock(mutex_);
    video_.clear();
    audio_.clear();
    audioBytes_ = 0;
}

void TFFPlayer::Stop(bool waitForStop) {
    // The threads end within a picture's time, so not waiting gains nothing worth a race.
    (void)waitForStop;
    // psStop is reported only when threads were running, so stopping an idle player posts nothing.
    const bool wasOpen = decodeThread_.joinable();
    StopThreads();
    if (wasOpen) SetState(TPlayState::psStop);
}

// Freezes the clock at its current value, since Clock returns clockPts_ unchanged while paused.
void TFFPlayer::Pause() {
    if (state_ == TPlayState::psStop) return;
    {
        std::lock_guard lock(mutex_);
        if (paused_) return;
        if (clockSet_) {
            clockPts_ = Clock();
            clockAt_ = NowMicro();
        }
        paused_ = true;
    }
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 1);
    SetState(TPlayState::psPause);
}

// Restarting clockAt_ keeps the paused time out of the clock, and the settle period starts again.
void TFFPlayer::Resume() {
    if (state_ == TPlayState::psStop) return;
    {
        std::lock_guard lock(mutex_);
        if (!paused_) return;
        clockAt_ = NowMicro();
        settleAt_ = clockAt_ + kSettle;
        paused_ = false;
    }
    cv_.notify_all();
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 0);
    SetState(TPlayState::psResume);
}

void TFFPlayer::TogglePause() {
    if (state_ == TPlayState::psPause)
        Resume();
    else
        Pause();
}

// The flags are ignored, and a negative target becomes 0. Everything queued is cleared, and the
// filters and aspect are read again, so changes apply from the seek on. Bumping epoch_ makes the
// display thread discard pictures it had already converted. With clockSet_ cleared and showFirst_
// set, the first picture after the target sets the clock and shows even while paused.
void TFFPlayer::Seek(int64_t pts, TSeekFlags) {
    if (state_ == TPlayState::psStop) return;
    {
        std::lock_guard lock(mutex_);
        seekPending_ = true;
        seekTarget_ = std::max<int64_t>(pts, 0);
        ++epoch_;
        filters_ = FilterText();
        aspect_ = AspectRatio;
        settleAt_ = NowMicro() + kSettle;
        lastPosition_ = shownPts_ = seekTarget_;
        clockSet_ = false;
        showFirst_ = true;
        endSignalled_ = false;
        video_.clear();
        audio_.clear();
        audioBytes_ = 0;
    }
    // Changed without an event; the owner hears of the state only through a later SetState.
    if (state_ == TPlayState::psEnd) state_ = TPlayState::psPlay; // playing again unless the owner pauses
    cv_.notify_all();
}

// Seeks to the picture now shown, so it is decoded again through the current filters and hooks.
void TFFPlayer::Refresh() {
    if (state_ == TPlayState::psStop) return;
    int64_t at;
    {
        std::lock_guard lock(mutex_);
        at = shownPts_;
    }
    // The picture is decoded again from there, through filters and hooks built anew.
    Seek(at);
}

// Callers hold mutex_. Until set, it reports lastPosition_. Example: clockPts_ 2,000,000 set
// 300,000 µs ago gives 2,300,000 while playing, and 2,000,000 while paused.
int64_t TFFPlayer::Clock() const {
    if (!clockSet_) return lastPosition_;
    return paused_ ? clockPts_ : clockPts_ + (NowMicro() - clockAt_);
}

void TFFPlayer::SetClock(int64_t pts) {
    clockPts_ = pts;
    clockAt_ = NowMicro();
    clockSet_ = true;
}

int64_t TFFPlayer::CurrentPTS() const {
    std::lock_guard lock(mutex_);
    // Kept within 0 and duration_; not capped when the duration is unknown.
    int64_t pts = std::max<int64_t>(Clock(), 0);
    return duration_ > 0 ? std::min(pts, duration_) : pts;
}

TPlayStats TFFPlayer::Stats() const {
    std::lock_guard lock(mutex_);
    TPlayStats s = stats_;
    s.Dropped = dropped_;
    s.Superseded = superseded_;
    return s;
}

// A hooked picture is kept as a bitmap at picture size and copied row by row. Otherwise the
// decoded frame is kept and converted here at its own size. An empty bitmap comes back when there
// is nothing or the format cannot be converted.
TBitmap TFFPlayer::CurrentFrame() const {
    FramePtr frame;
    {
        std::lock_guard lock(frameMutex_);
        if (current_.Bits) {
            TBitmap copy = TBitmap::Make(current_.Width, current_.Height);
            for (int y = 0; y < copy.Height; ++y)
                std::memcpy(copy.Bits + static_cast<ptrdiff_t>(y) * copy.Stride,
                            current_.Bits + static_cast<ptrdiff_t>(y) * current_.Stride,
                            static_cast<size_t>(copy.Width) * 4);
            return copy;
        }
        if (!currentFrame_) return {};
        frame.reset(av_frame_clone(currentFrame_.get())); // a new reference: converted outside the lock
    }
    if (!frame) return {};
    SwsPtr sws(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                              frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                              nullptr));
    if (!sws) return {};
    TBitmap bmp = TBitmap::Make(frame->width, frame->height);
    uint8_t* dst[4] = {bmp.Bits, nullptr, nullptr, nullptr};
    int stride[4] = {bmp.Stride, 0, 0, 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, stride);
    return bmp;
}

void TFFPlayer::SetScreenSize(int width, int height) {
    // Width in the high 32 bits and height in the low 32, so one read gets both; negative sizes
    // become 0.
    screen_ = static_cast<uint64_t>(std::max(width, 0)) << 32 | static_cast<uint32_t>(std::max(height, 0));
}

// Letterboxes the picture in the screen. Example: a 1920x1080 screen and a 720x576 frame with
// sample aspect 16/15 give aspect 1.333. The height 1440 exceeds 1080, so the rectangle is
// 1440x1080 at left 240, i.e. {240, 0, 1680, 1080}. A positive AspectRatio replaces both the
// frame's shape and its sample aspect.
TPlayRect TFFPlayer::DisplayRect() const {
    const uint64_t screen = screen_;
    const int screenWidth = static_cast<int>(screen >> 32),
              screenHeight = static_cast<int>(screen & 0xffffffffu);
    // With any size unknown, the whole screen is returned.
    if (frameWidth_ <= 0 || frameHeight_ <= 0 || screenWidth <= 0 || screenHeight <= 0)
        return {0, 0, screenWidth, screenHeight};
    const float wanted = aspect_;
    double aspect = wanted > 0 ? wanted : static_cast<double>(frameWidth_) / frameHeight_;
    if (wanted <= 0 && sampleAspect_.num > 0 && sampleAspect_.den > 0) aspect *= av_q2d(sampleAspect_);
    int w = screenWidth, h = static_cast<int>(screenWidth / aspect + 0.5);
    if (h > screenHeight) {
        h = screenHeight;
        w = static_cast<int>(screenHeight * aspect + 0.5);
    }
    const int left = (screenWidth - w) / 2, top = (screenHeight - h) / 2;
    return {left, top, left + w, top + h};
}

// Maps window coordinates to picture pixels through the shown rectangle, truncating. With the
// rectangle above, x 960 maps to (960 - 240) * 720 / 1440 = 360. The 64-bit product keeps large
// coordinates from overflowing.
TPlayRect TFFPlayer::DisplayToActualRect(const TPlayRect& display) const {
    const TPlayRect d = DisplayRect();
    if (d.Width() <= 0 || d.Height() <= 0) return display;
    auto x = [&](int v) {
        return static_cast<int>(static_cast<int64_t>(v - d.Left) * frameWidth_ / d.Width());
    };
    auto y = [&](int v) {
        return static_cast<int>(static_cast<int64_t>(v - d.Top) * frameHeight_ / d.Height());
    };
    return {x(display.Left), y(display.Top), x(display.Right), y(display.Bottom)};
}

// ---- decoding thread ----

void TFFPlayer::DecodeLoop() {
    // sf is reused for every read.
    TSourceFrame sf;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] {
                // Up to a second of sound ahead of the device.
                const bool room =
                    video_.size() < kVideoQueue &&
                    (!audioDevice_ || audioBytes_ < static_cast<size_t>(audioRate_ * audioChannels_ * 2));
                // Quit and seek wake the thread even after the end. Otherwise it reads only before
                // the end, while fewer than 8 pictures wait and the sound waiting is under
                // rate*channels*2 bytes (192000 at 48000 Hz stereo).
                return quit_ || seekPending_ || (!eof_ && room);
            });
            if (quit_) return;
            if (seekPending_) {
                seekPending_ = false;
                const int64_t target = seekTarget_;
                eof_ = false;
                dropBefore_ = target;
                // Unlocked during the reopen, so the display thread and the audio callback are not
                // held up by it.
                lock.unlock();
                // The chains are rebuilt from the next frame, picking up the filters_ that Seek
                // read.
                videoChain_.Reset();
                audioChain_.Reset();
                source_.reset();
                const int keepVideo = videoIndex_, keepAudio = audioIndex_;
                std::string error;
                if (!OpenStreams(target, &error)) {
                    Log("cannot seek in " + fileName_ + ": " + error);
                    videoIndex_ = keepVideo;
                    audioIndex_ = keepAudio;
                    std::lock_guard again(mutex_);
                    // With the reopen failed, source_ stays null, so later reads see the end. eof_
                    // lets the display thread report the end.
                    eof_ = true;
                    cv_.notify_all();
                }
                continue;
            }
        }
        int ret;
        try {
            ret = source_ ? source_->Read(sf) : AVERROR_EOF;
            if (ret == 0 && sf.Stream == videoIndex_)
                HandleVideo(sf.Frame.get());
            else if (ret == 0 && sf.Stream == audioIndex_)
                HandleAudio(sf.Frame.get());
        } catch (const std::exception& e) {
            Log(fileName_ + ": " + e.what());
            ret = AVERROR_EOF;
        }
        // At the end, Close tells each chain no more input comes, and a null frame makes the
        // handler only pull what remains.
        if (ret == AVERROR_EOF) {
            // The filters give out what they still hold.
            try {
                if (videoChain_.Built()) {
                    videoChain_.Close(AV_NOPTS_VALUE);
                    HandleVideo(nullptr);
                }
                if (audioChain_.Built()) {
                    audioChain_.Close(AV_NOPTS_VALUE);
                    HandleAudio(nullptr);
                }
            } catch (const std::exception& e) {
                Log(fileName_ + ": " + e.what());
            }
            std::lock_guard lock(mutex_);
            eof_ = true;
            cv_.notify_all();
        } else if (ret < 0 && ret != AVERROR(EAGAIN)) {
            Log(fileName_ + ": " + AvError(ret));
        }
    }
}

void TFFPlayer::HandleVideo(AVFrame* f) {
    if (f) {
        // The chain is built from the first frame, so its input matches what the decoder gives; 25
        // fps stands in for an unknown rate.
        if (!videoChain_.Built()) {
            const TSourceStream& ss = source_->Streams()[videoIndex_];
            std::string filters;
            {
                std::lock_guard lock(mutex_);
                filters = filters_;
            }
            videoChain_.Build(TFilterInput::Video(f, ss.TimeBase,
                                                  ss.FrameRate.num > 0 ? ss.FrameRate : AVRational{25, 1},
                                                  ss.SampleAspect),
                              filters);
        }
        std::vector<std::array<std::string, 3>> commands;
        {
            std::lock_guard lock(mutex_);
            // Swapped out under the lock and sent outside it, so SendVideoFilterCommand never
            // waits on filtering.
            commands.swap(commands_);
        }
        for (const auto& c : commands) {
            const int ret = videoChain_.SendCommand(c[0], c[1], c[2]);
            if (ret < 0) Log("filter command " + c[0] + " " + c[1] + " " + c[2] + ": " + AvError(ret));
        }
        videoChain_.Push(f, true); // the frame is not needed after: filters may work in place
    }
    for (;;) {
        FramePtr out = MakeFrame();
        if (videoChain_.Pull(out.get()) < 0) return;
        // In µs, counted from the source's start time.
        const int64_t pts = ToMicro(FramePts(out.get()), videoChain_.OutTimeBase()) - startTime_;
        int64_t dropBefore;
        {
            std::lock_guard lock(mutex_);
            dropBefore = dropBefore_;
        }
        // Frames before the seek target are decoded only to reach it and are dropped here.
        if (pts < dropBefore) continue;
        if (!subtitles_.Empty()) {
            try {
                subtitles_.Draw(out.get(), pts);
            } catch (const std::exception& e) {
                // The picture still plays; the subtitle that cannot be drawn is said once.
                Log(fileName_ + ": " + e.what());
                // An empty drawer replaces the failing one, so later pictures skip subtitles.
                subtitles_ = TSubtitleDrawer();
            }
        }
        if (FrameHook && OnFrameHook) {
            // The hook runs only on a frame it may write; when making it writable fails, that
            // frame goes out unhooked.
            if (av_frame_make_writable(out.get()) >= 0)
                OnFrameHook(*this, out.get(), out->format, out->width, out->height, pts);
        }
        std::unique_lock lock(mutex_);
        // A seek or quit that came in while filtering discards this frame and the rest of the
        // chain's output.
        if (seekPending_ || quit_) return;
        video_.push_back({std::move(out), pts});
        cv_.notify_all();
    }
}

void TFFPlayer::HandleAudio(AVFrame* f) {
    if (f) {
        if (!audioChain_.Built()) {
            const TSourceStream& ss = source_->Streams()[audioIndex_];
            // The chain converts to interleaved s16 at the device's rate and layout, so block
            // bytes can be copied straight into SDL's buffer.
            audioChain_.Build(TFilterInput::Audio(f, ss.TimeBase),
                              "aformat=sample_fmts=s16:sample_rates=" + std::to_string(audioRate_) +
                                  ":channel_layouts=" + (audioChannels_ == 1 ? "mono" : "stereo"));
        }
        audioChain_.Push(f, true);
    }
    for (;;) {
        FramePtr out = MakeFrame();
        if (audioChain_.Pull(out.get()) < 0) return;
        const int64_t pts = ToMicro(FramePts(out.get()), audioChain_.OutTimeBase()) - startTime_;
        // Example: 1024 samples at 48000 Hz last 21333 µs.
        const int64_t length = static_cast<int64_t>(out->nb_samples) * 1000000 / audioRate_;
        {
            std::lock_guard lock(mutex_);
            // Dropped only when the block ends at or before the target; a block straddling it
            // plays whole.
            if (pts + length <= dropBefore_) continue;
        }
        const int bytes = out->nb_samples * audioChannels_ * 2;
        if (AudioHook && OnAudioHook && av_frame_make_writable(out.get()) >= 0)
            OnAudioHook(*this, pts, out->data[0], bytes, audioRate_, audioChannels_);
        if (!audioDevice_) continue; // silent: the wall clock paces the pictures
        std::lock_guard lock(mutex_);
        if (seekPending_ || quit_) return;
        TAudioBlock block;
        block.Pts = pts;
        block.Size = static_cast<size_t>(bytes);
        block.Frame = std::move(out);
        // audioBytes_ counts bytes not yet given to the device and feeds the decoding thread's
        // wait.
        audioBytes_ += block.Size;
        audio_.push_back(std::move(block));
        cv_.notify_all();
    }
}

// ---- SDL's audio thread ----

void TFFPlayer::AudioCallback(void* self, uint8_t* stream, int len) {
    static_cast<TFFPlayer*>(self)->FillAudio(stream, len);
}

void TFFPlayer::FillAudio(uint8_t* stream, int len) {
    // Silence first, so a paused, seeking, empty or short queue still yields a valid buffer. Mute
    // leaves it silent, yet blocks are consumed and the clock moves.
    std::memset(stream, 0, static_cast<size_t>(len));
    std::lock_guard lock(mutex_);
    if (paused_ || seekPending_ || audio_.empty()) return;
    const int bytesPerSecond = audioRate_ * audioChannels_ * 2;
    const TAudioBlock& first = audio_.front();
    // The time of the first byte handed over. Example: Pts 1,000,000 with 96,000 bytes used at
    // 192,000 B/s gives 1,500,000.
    const int64_t startPts = first.Pts + static_cast<int64_t>(first.Used) * 1000000 / bytesPerSecond;
    int done = 0;
    while (done < len && !audio_.empty()) {
        TAudioBlock& b = audio_.front();
        // A block may span callbacks; Used marks where the next call resumes.
        const size_t n = std::min(static_cast<size_t>(len - done), b.Size - b.Used);
        if (!Mute) std::memcpy(stream + done, b.Frame->data[0] + b.Used, n);
        b.Used += n;
        done += static_cast<int>(n);
        audioBytes_ -= n;
        if (b.Used == b.Size) audio_.pop_front();
    }
    // What is handed over now is heard after the buffer the device is playing.
    SetClock(startPts - static_cast<int64_t>(len) * 1000000 / bytesPerSecond);
    // Wakes the decoding thread, which may now have room for more sound.
    cv_.notify_all();
}

// ---- display thread ----

void TFFPlayer::DisplayLoop() {
    // Pictures leave the queue and are converted for the window ahead of their time, up to
    // kConvertedAhead of them, so that handing one over when it is due costs next to nothing and
    // a conversion held up by a busy machine still has more than a frame's time to finish.
    std::deque<TReadyPicture> ready;
    // The epoch the converted pictures belong to.
    uint64_t readyEpoch = 0;
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (seekPending_) {
            // During a seek nothing is shown or converted until the decoding thread has reopened.
            cv_.wait(lock);
            continue;
        }
        if (readyEpoch != epoch_) { // a seek came in between: the pictures are stale
            ready.clear();
            readyEpoch = epoch_;
        }
        // While paused, only the first picture after an open or seek is shown.
        const bool running = !paused_ || showFirst_;
        if (!ready.empty() && running) {
            // Without sound to set it, the first picture due sets the clock.
            if (!clockSet_) SetClock(ready.front().Item.Pts);
            const int64_t now = Clock();
            // The first picture shows at once, whatever its time.
            if (showFirst_ || ready.front().Item.Pts <= now) {
                // Late: when the picture after it is due as well, this one is skipped.
                if (!showFirst_ && ready.size() > 1 && ready[1].Item.Pts <= now) {
                    ready.pop_front();
                    ++dropped_;
                    continue;
                }
                // ShowReady releases the lock while handing the picture over, and takes it back
                // before returning.
                ShowReady(lock, std::move(ready.front()));
                ready.pop_front();
                continue;
            }
        }
        // The next picture is taken and converted while fewer than kConvertedAhead are ready.
        if (ready.size() < kConvertedAhead && !video_.empty()) {
            TReadyPicture r;
            r.Item = std::move(video_.front());
            video_.pop_front();
            // A queue place is now free for the decoding thread.
            cv_.notify_all();
            if (clockSet_ && running && !showFirst_) {
                const int64_t now = Clock();
                r.OverdueWhenTaken = std::max<int64_t>(0, now - r.Item.Pts);
                // Behind: a picture whose successor is due as well is not worth converting.
                if (ready.empty() && r.Item.Pts <= now && !video_.empty() && video_.front().Pts <= now) {
                    ++dropped_;
                    continue;
                }
            }
            const uint64_t epoch = epoch_;
            lock.unlock();
            // Converted without the lock; a seek meanwhile makes the result stale, so it is
            // dropped.
            r.Visible = Render(r.Item, r.Bitmap, r.Hooked);
            lock.lock();
            if (epoch != epoch_) continue; // seeked meanwhile
            // How far past due the picture already was when its conversion finished, kept for the
            // lateness record.
            r.ConvertedLate = clockSet_ ? std::max<int64_t>(0, Clock() - r.Item.Pts) : 0;
            ready.push_back(std::move(r));
            continue;
        }
        if (!ready.empty()) {
            if (!running) {
                cv_.wait(lock);
                continue;
            }
            // Sleeps toward the picture's time, but at most 20 ms, so a pause, seek or clock set
            // by the audio callback is noticed. A picture already due gives a negative wait, which
            // returns at once. WokeLate records the oversleep.
            const int64_t asked = std::min<int64_t>(ready.front().Item.Pts - Clock(), 20000);
            const int64_t until = NowMicro() + asked;
            cv_.wait_for(lock, std::chrono::microseconds(asked));
            ready.front().WokeLate = std::max<int64_t>(0, NowMicro() - until);
            continue;
        }
        // Reached only with no picture ready or queued, so the end is reported once, when decoding
        // has ended and the sound queue has drained. The cleared clock keeps the position at
        // lastPosition_.
        if (eof_ && audio_.empty() && !endSignalled_) {
            endSignalled_ = true;
            lastPosition_ = clockSet_ ? Clock() : lastPosition_;
            clockSet_ = false;
            lock.unlock();
            SetState(TPlayState::psEnd);
            lock.lock();
            continue;
        }
        if (videoIndex_ < 0 && !paused_ && !endSignalled_) {
            // Sound only: the position still moves.
            if (!clockSet_ && !audioDevice_) SetClock(lastPosition_);
            const int64_t now = Clock();
            // Posts at most every 100 ms, and at once when the clock went backwards.
            if (now - lastPosition_ >= kPositionInterval || now < lastPosition_) {
                lastPosition_ = now;
                lock.unlock();
                Post([this, now] {
                    if (OnPosition) OnPosition(*this, now);
                });
                lock.lock();
            }
        }
        // Polls every 20 ms while there is nothing else to do.
        cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

// Called and returns with the lock held. A position event goes out only after 100 ms of progress
// or a jump back. A picture counts as late only when it exceeds one frame interval after the
// settle period, while playing with the clock set. Example: interval 40000, clock 1,050,000, pts
// 1,000,000 gives late 50000, which is counted.
void TFFPlayer::ShowReady(std::unique_lock<std::mutex>& lock, TReadyPicture r) {
    showFirst_ = false;
    shownPts_ = r.Item.Pts;
    const bool post = r.Item.Pts - lastPosition_ >= kPositionInterval || r.Item.Pts < lastPosition_;
    if (post) lastPosition_ = r.Item.Pts;
    lock.unlock();
    if (r.Visible) HandOver(r.Item, std::move(r.Bitmap), r.Hooked);
    lock.lock();
    if (r.Visible) {
        ++stats_.Shown;
        // Measured against the clock as it stands once the owner has the picture.
        if (!paused_ && clockSet_ && !seekPending_ && NowMicro() >= settleAt_) {
            const int64_t late = Clock() - r.Item.Pts;
            stats_.MaxLateness = std::max(stats_.MaxLateness, late);
            if (stats_.FrameInterval > 0 && late > stats_.FrameInterval) {
                ++stats_.LatePictures;
                if (stats_.Late.size() < TPlayStats::kLateKept)
                    stats_.Late.push_back(
                        {NowMicro(), late, sched_getcpu(), r.WokeLate, r.OverdueWhenTaken, r.ConvertedLate});
            }
        }
    }
    if (post) {
        const int64_t pts = r.Item.Pts;
        lock.unlock();
        Post([this, pts] {
            if (OnPosition) OnPosition(*this, pts);
        });
        lock.lock();
    }
}

// Reuses a free buffer when there is one. The bitmap's deleter returns the buffer to the pool
// while the pool lives and holds fewer than kKeep, and frees it otherwise. The weak reference lets
// bitmaps outlive the player.
TBitmap TFFPlayer::TPicturePool::Take(const std::shared_ptr<TPicturePool>& pool, int width, int height) {
    std::unique_ptr<std::vector<uint8_t>> buffer;
    {
        std::lock_guard lock(pool->Mutex);
        if (!pool->Free.empty()) {
            buffer = std::move(pool->Free.back());
            pool->Free.pop_back();
        }
    }
    if (!buffer) buffer = std::make_unique<std::vector<uint8_t>>();
    const size_t bytes = static_cast<size_t>(width) * 4 * height;
    if (buffer->capacity() > 2 * bytes) buffer->shrink_to_fit(); // the window got much smaller
    buffer->resize(bytes);
    TBitmap b;
    b.Width = width;
    b.Height = height;
    b.Stride = width * 4;
    b.Bits = buffer->data();
    std::weak_ptr<TPicturePool> home = pool;
    b.Storage = std::shared_ptr<std::vector<uint8_t>>(buffer.release(), [home](std::vector<uint8_t>* v) {
        std::unique_ptr<std::vector<uint8_t>> owned(v);
        if (auto p = home.lock()) {
            std::lock_guard lock(p->Mutex);
            if (p->Free.size() < kKeep) p->Free.push_back(std::move(owned));
        }
    });
    return b;
}

// Returns whether the picture should be handed over: false when it cannot be converted, or when
// the hook clears update.
bool TFFPlayer::Render(const TVideoItem& item, TBitmap& bmp, bool& hooked) {
    AVFrame* f = item.Frame.get();
    // A hook draws in picture coordinates, so it gets the picture at its own size; otherwise the
    // picture is scaled once, straight to where the window shows it.
    const bool hook = VideoHook && OnVideoHook;
    int width = f->width, height = f->height;
    if (!hook) {
        const TPlayRect r = DisplayRect();
        if (r.Width() > 0 && r.Height() > 0) {
            width = r.Width();
            height = r.Height();
        }
    }
    // Reused while the sizes and format stay the same; a window resize changes the target size and
    // makes a new one.
    sws_.reset(sws_getCachedContext(sws_.release(), f->width, f->height,
                                    static_cast<AVPixelFormat>(f->format), width, height, AV_PIX_FMT_BGRA,
                                    SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_) {
        Log("cannot convert the picture");
        return false;
    }
    bmp = TPicturePool::Take(pool_, width, height);
    uint8_t* dst[4] = {bmp.Bits, nullptr, nullptr, nullptr};
    int stride[4] = {bmp.Stride, 0, 0, 0};
    sws_scale(sws_.get(), f->data, f->linesize, 0, f->height, dst, stride);
    bool update = true;
    if (hook) OnVideoHook(*this, bmp, item.Pts, update);
    hooked = hook;
    return update;
}

// Keeps the last shown picture for CurrentFrame: the hooked bitmap, or the decoded frame moved out
// of item. There is one slot and at most one Post in flight. A picture arriving before the owner
// took the previous one replaces it, and is counted as superseded.
void TFFPlayer::HandOver(TVideoItem& item, TBitmap bmp, bool hook) {
    {
        std::lock_guard lock(frameMutex_);
        if (hook) {
            current_ = bmp;
            currentFrame_.reset();
        } else {
            current_ = {};
            currentFrame_ = std::move(item.Frame);
        }
    }
    std::lock_guard lock(slotMutex_);
    slot_ = std::move(bmp);
    slotPts_ = item.Pts;
    if (slotPosted_) { // the owner has not taken the last one yet: this one replaces it
        ++superseded_;
        return;
    }
    slotPosted_ = true;
    Post([this] {
        TBitmap picture;
        int64_t pts;
        {
            std::lock_guard lock(slotMutex_);
            // Taken under slotMutex_ and slotPosted_ cleared, so the next HandOver posts again.
            picture = std::move(slot_);
            slot_ = {};
            pts = slotPts_;
            slotPosted_ = false;
        }
        if (OnPicture && picture.Bits) OnPicture(*this, picture, pts);
    });
}

} // namespace clivora::engine
