#include "engine/FrameRateSync.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/common.h>
#include <libavutil/mathematics.h>
}

namespace clivora::engine {

TSyncStep TFrameRateSync::Next(double time, double duration) {
    double delta0 = time - static_cast<double>(next_); // how early (<0) or late the picture comes
    double delta = delta0 + duration;
    int64_t count = 1, repeats = 0;
    // A picture that starts a little early is moved to the next slot and shortened by as much.
    if (delta0 < 0 && delta > 0 && mode_ != TVsync::Passthrough) {
        time = static_cast<double>(next_);
        duration += delta0;
        delta0 = 0;
    }
    switch (mode_) {
    case TVsync::VSCFR:
        if (sent_ == 0 && delta0 >= 0.5) {
            // The first picture keeps its own time: nothing is filled in before it.
            delta = duration;
            delta0 = 0;
            next_ = std::llrint(time);
        }
        [[fallthrough]];
    case TVsync::CFR:
        if (delta < -1.1)
            count = 0;
        else if (delta > 1.1) {
            count = std::llrint(delta);
            if (delta0 > 1.1)
                repeats = std::llrint(delta0 - 0.6);
        }
        break;
    case TVsync::VFR:
        if (delta <= -0.6)
            count = 0;
        else if (delta > 0.6)
            next_ = std::llrint(time);
        break;
    case TVsync::Passthrough:
        next_ = std::llrint(time);
        break;
    }
    TSyncStep step;
    step.Count = count;
    step.Repeats = std::min(repeats, count);
    step.FirstPts = next_;
    next_ += count;
    sent_ += count;
    return step;
}

TVsync TFrameRateSync::ModeFor(const char* muxerName, int muxerFlags, int inputStreams) {
    if (muxerName && !std::strcmp(muxerName, "avi"))
        return TVsync::VFR;
    if (muxerFlags & AVFMT_VARIABLE_FPS)
        return (muxerFlags & AVFMT_NOTIMESTAMPS) ? TVsync::Passthrough : TVsync::VFR;
    return inputStreams == 1 ? TVsync::VSCFR : TVsync::CFR;
}

double TFrameRateSync::PictureTime(int64_t pts, AVRational timeBase, AVRational outTimeBase) {
    // Extra bits below the output unit keep the fraction without overflowing.
    AVRational fine = outTimeBase;
    const int extra = av_clip(29 - av_log2(static_cast<unsigned>(fine.den)), 0, 16);
    fine.den <<= extra;
    double time = static_cast<double>(av_rescale_q(pts, timeBase, fine)) / (1 << extra);
    time += (time > 0 ? 1.0 : time < 0 ? -1.0 : 0.0) / (1 << 17);
    return time;
}

} // namespace clivora::engine
