#pragma once
// How a stream of filtered pictures becomes output frames, the way the ffmpeg command keeps the
// frame rate (its -vsync modes): each picture is dropped, sent once or sent several times, and a
// gap before it may be filled with the previous picture. Pure arithmetic on picture times; no
// FFmpeg handle. One instance per video output; used on the thread that encodes it.
#include <cstdint>

extern "C" {
#include <libavutil/rational.h>
}

namespace clivora::engine {

enum class TVsync {
    CFR,        // constant rate: drop and duplicate to keep the rate
    VSCFR,      // constant rate, the first picture keeps its time (a later start is not filled)
    VFR,        // variable rate: drop what comes too early, keep the times of the rest
    Passthrough // every picture once, with its own time
};

// What to do with one picture.
struct TSyncStep {
    int64_t Count = 1;    // how many frames to send for it (0 drops it)
    int64_t Repeats = 0;  // of those, how many at the start send the previous picture instead
    int64_t FirstPts = 0; // output time of the first frame sent; the others follow one apart
};

class TFrameRateSync {
public:
    explicit TFrameRateSync(TVsync mode = TVsync::CFR) : mode_(mode) {}
    TVsync Mode() const { return mode_; }
    // time: when the picture is shown, duration: how long it lasts; both in output frame units,
    // fractions kept.
    TSyncStep Next(double time, double duration);
    int64_t NextPts() const { return next_; }
    int64_t FramesSent() const { return sent_; }

    // The mode the ffmpeg command picks: AVI and variable-rate muxers keep the times (without
    // timestamps: passthrough), the others keep a constant rate, strictly from the first picture's
    // time when the input holds this one stream.
    static TVsync ModeFor(const char* muxerName, int muxerFlags, int inputStreams);
    // A picture's pts in output frame units with the fraction kept, as the command computes it.
    static double PictureTime(int64_t pts, AVRational timeBase, AVRational outTimeBase);

private:
    TVsync mode_;
    int64_t next_ = 0; // output time of the next frame sent
    int64_t sent_ = 0;
};

} // namespace clivora::engine
