#include "engine/FrameGrab.h"

#include "engine/Logger.h"
#include "engine/MediaSource.h"
#include "engine/SubtitleDrawer.h"

#include <algorithm>
#include <cmath>

namespace clivora::engine {
namespace {

// The display size of a w x h picture with the given sample aspect, fitted into the box.
void FitSize(int w, int h, AVRational sar, int maxW, int maxH, int& outW, int& outH) {
    double dw = w, dh = h;
    if (sar.num > 0 && sar.den > 0) dw = dw * sar.num / sar.den;
    const double scale = std::min({1.0, maxW / dw, maxH / dh});
    outW = std::max(2, static_cast<int>(std::lround(dw * scale)));
    outH = std::max(2, static_cast<int>(std::lround(dh * scale)));
}

} // namespace

bool GrabStillPicture(const std::string& fileName, int64_t t, int maxWidth, int maxHeight, TStillPicture& out,
                      std::string* error) {
    TFFLogger::Instance().Install(); // FFmpeg's talk goes to the log
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (maxWidth <= 0 || maxHeight <= 0) return fail("No room for a picture");
    try {
        TInputSettings settings;
        if (t > 0)
            settings.StartTime = t; // lands on the key frame before t; the frames up to t are skipped below
        std::unique_ptr<TMediaSource> source = OpenSource(fileName, settings);
        auto& streams = source->Streams();
        int video = -1;
        for (size_t i = 0; i < streams.size(); ++i)
            if (streams[i].Type == AVMEDIA_TYPE_VIDEO) {
                video = static_cast<int>(i);
                break;
            }
        if (video < 0) return fail(fileName + ": no picture");
        streams[video].Used = true;
        const AVRational tb = streams[video].TimeBase;
        const AVRational sar = streams[video].SampleAspect;

        // The picture on screen at t is the last one that starts at or before t.
        FramePtr shown;
        int64_t shownTime = 0;
        TSourceFrame f;
        while (source->Read(f) == 0) {
            if (f.Stream != video || !f.Frame) continue;
            const int64_t pts = f.Frame->pts == AV_NOPTS_VALUE ? 0 : f.Frame->pts;
            const int64_t at = ToMicro(pts, tb) - source->StartTime();
            if (shown && at > t) break;
            shown = std::move(f.Frame);
            shownTime = at;
            if (at > t) break; // the first picture already lies after t: it is the nearest there is
        }
        if (!shown) return fail(fileName + ": no picture could be decoded");
        if (TSubtitleDrawer subtitles(source->Subtitles()); !subtitles.Empty()) {
            try {
                subtitles.Draw(shown.get(), shownTime);
            } catch (const std::exception& e) {
                TFFLogger::Instance().Log(TLogLevel::llWarning, fileName + ": " + e.what()); // the picture without it
            }
        }

        const AVFrame* src = shown.get();
        int w = 0, h = 0;
        FitSize(src->width, src->height, src->sample_aspect_ratio.num > 0 ? src->sample_aspect_ratio : sar,
                maxWidth, maxHeight, w, h);
        SwsPtr sws(sws_getContext(src->width, src->height, static_cast<AVPixelFormat>(src->format), w, h,
                                  AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!sws) return fail(fileName + ": the picture cannot be converted");
        out.Width = w;
        out.Height = h;
        out.Time = std::max<int64_t>(0, shownTime);
        out.Rgba.assign(static_cast<size_t>(w) * h * 4, 0);
        uint8_t* dst[4] = {out.Rgba.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {w * 4, 0, 0, 0};
        if (sws_scale(sws.get(), src->data, src->linesize, 0, src->height, dst, dstStride) <= 0)
            return fail(fileName + ": the picture cannot be converted");
        return true;
    } catch (const TEngineException& e) {
        return fail(e.what());
    }
}

} // namespace clivora::engine
