/*
 * Draws each layer's subtitles onto a decoded picture in place. Draw walks the layers in order and
 * maps the picture's timeline time to the subtitle's time through SubtitleTimeAt. It skips layers
 * that have no source or no span at that time, and creates a layer's state the first time it is
 * drawn. Text layers run through a filter chain built for the picture's size and format, rebuilt
 * whenever either changes. Picture layers read their events once, scale the event on show to the
 * frame and alpha-blend it through the shared picture region. Later layers are drawn over earlier
 * ones.
 */
#include "engine/SubtitleDrawer.h"

#include "engine/SubtitlePictures.h"
#include "engine/script/FilterText.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace clivora::engine {

// A per-layer cache kept from picture to picture; each part is keyed by what it was made for, so a
// change of frame size, format or event makes it be rebuilt.
struct TSubtitleDrawer::TLayerState {
    // Text: the chain for the picture format it was built for.
    TFilterChain Chain;
    // The size and format the chain was last built for; they are only set after a build succeeds.
    int Width = 0, Height = 0, Format = -1;
    // Pictures: read when first drawn, and the pictures of the event on show scaled to the frame.
    std::shared_ptr<const TSubtitlePictures> Pictures;
    // Which event Placed was scaled for, compared by address; that works because Pictures is read
    // once and never replaced for this layer.
    const TSubtitlePictures::TEvent* ScaledFor = nullptr;
    int ScaledWidth = 0, ScaledHeight = 0;
    // One picture of the event, already at frame scale and in frame coordinates; pictures that
    // scale to nothing are left out.
    struct TPlaced {
        int X = 0, Y = 0, Width = 0, Height = 0;
        std::vector<uint8_t> Bgra;
    };
    std::vector<TPlaced> Placed;
};

namespace {

// The style without the frame size it names: the program's styles give sizes in the output's
// pixels, so the frame they are drawn on is their frame.
std::string StyleForFrame(const TSubtitleSource& src, int width, int height) {
    // Without StyleFromProgram the style goes through unchanged and no frame size is added.
    if (!src.StyleFromProgram) return src.ForceStyle;
    std::string out;
    size_t i = 0;
    // Splits on commas; the <= lets the item after the last comma (or the whole string when there
    // is none) be taken, and empty items are dropped. Example: "FontSize=40,PlayResX=1920" on a
    // 1280x720 frame gives "FontSize=40,PlayResX=1280,PlayResY=720".
    while (i <= src.ForceStyle.size()) {
        size_t end = src.ForceStyle.find(',', i);
        if (end == std::string::npos) end = src.ForceStyle.size();
        const std::string item = src.ForceStyle.substr(i, end - i);
        if (!item.empty() && item.rfind("PlayResX=", 0) != 0 && item.rfind("PlayResY=", 0) != 0)
            out += (out.empty() ? "" : ",") + item;
        i = end + 1;
    }
    return out + (out.empty() ? "" : ",") + "PlayResX=" + std::to_string(width) +
           ",PlayResY=" + std::to_string(height);
}

// v * to / from rounded to nearest, in 64 bits so the product cannot overflow. Example: Scale(100,
// 1280, 720) = (128000 + 360) / 720 = 178.
int Scale(int v, int to, int from) { return static_cast<int>((int64_t{v} * to + from / 2) / from); }

} // namespace

TSubtitleDrawer::TSubtitleDrawer(TSubtitleLayers layers) : layers_(std::move(layers)) {
    // One empty slot per layer; Draw creates a state only when its layer first shows something.
    states_.resize(layers_.size());
}
TSubtitleDrawer::TSubtitleDrawer() = default;
TSubtitleDrawer::TSubtitleDrawer(TSubtitleDrawer&&) noexcept = default;
TSubtitleDrawer& TSubtitleDrawer::operator=(TSubtitleDrawer&&) noexcept = default;
TSubtitleDrawer::~TSubtitleDrawer() = default;

void TSubtitleDrawer::Draw(AVFrame* f, int64_t timelineUs) {
    for (size_t i = 0; i < layers_.size(); ++i) {
        int64_t at = 0;
        // A layer without a source, or outside all its spans, is skipped and its cached state is
        // left as it was.
        if (!layers_[i].Source || !SubtitleTimeAt(layers_[i], timelineUs, &at)) continue;
        if (!states_[i]) states_[i] = std::make_unique<TLayerState>();
        if (layers_[i].Source->Kind == TSubtitleSource::TKind::Text)
            DrawText(*states_[i], *layers_[i].Source, f, at);
        else
            DrawPictures(*states_[i], *layers_[i].Source, f, at);
    }
}

void TSubtitleDrawer::DrawText(TLayerState& s, const TSubtitleSource& source, AVFrame* f, int64_t subtitleUs) {
    const TSubtitleSource* src = &source;
    // The chain depends on the picture's size and format (the style also carries the size), so a
    // change of either rebuilds it.
    if (!s.Chain.Built() || s.Width != f->width || s.Height != f->height || s.Format != f->format) {
        TFilterInput in;
        in.Type = AVMEDIA_TYPE_VIDEO;
        // A microsecond time base, to match subtitleUs, which is pushed as the picture's pts.
        in.TimeBase = AVRational{1, 1000000};
        in.Width = f->width;
        in.Height = f->height;
        in.PixelFormat = f->format;
        // A missing or invalid sample aspect is given to the chain as square pixels.
        in.SampleAspect = f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio : AVRational{1, 1};
        std::vector<std::pair<std::string, std::string>> args = {{"filename", src->Path}};
        if (src->StreamIndex >= 0) args.push_back({"si", std::to_string(src->StreamIndex)});
        const std::string style = StyleForFrame(*src, f->width, f->height);
        if (!style.empty()) args.push_back({"force_style", style});
        const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format));
        std::string text = script::FilterText("subtitles", args);
        // The trailing format filter returns the picture to its own pixel format, so the caller
        // gets back the format it gave; it is left off when the format has no name.
        if (format) text += "," + script::FilterText("format", {{"pix_fmts", format}});
        try {
            s.Chain.Build(in, text);
        } catch (const std::exception& e) {
            // The size and format are stored only after this succeeds, so a failed build is tried
            // again on the next picture.
            ThrowEngineError(TEngineError::Filter, "Cannot draw the subtitle " + src->Name + ": " + e.what());
        }
        s.Width = f->width;
        s.Height = f->height;
        s.Format = f->format;
    }
    // The chain sees the subtitle's own time as pts so that the right lines are shown; the
    // picture's times are saved here and restored after the pull.
    const int64_t pts = f->pts, duration = f->pkt_duration, effort = f->best_effort_timestamp;
    f->pts = subtitleUs;
    // The frame is pushed with true (the chain may take over its reference), and the drawn picture
    // is pulled back into the same frame.
    s.Chain.Push(f, true);
    const int r = s.Chain.Pull(f);
    // One picture pushed must give one back; any failure to pull is an error.
    if (r < 0) ThrowEngineError(TEngineError::Filter, "The subtitle " + src->Name + " gave no picture back");
    f->pts = pts;
    f->pkt_duration = duration;
    f->best_effort_timestamp = effort;
}

void TSubtitleDrawer::DrawPictures(TLayerState& s, const TSubtitleSource& source, AVFrame* f,
                                   int64_t subtitleUs) {
    const TSubtitleSource* src = &source;
    // Read on the first draw; a failed read throws and leaves Pictures null, so the next picture
    // tries again.
    if (!s.Pictures) {
        try {
            s.Pictures = TSubtitlePictures::Read(src->Path, src->StreamIndex, src->CanvasWidth, src->CanvasHeight);
        } catch (const std::exception& e) {
            ThrowEngineError(TEngineError::Filter, "Cannot draw the subtitle " + src->Name + ": " + e.what());
        }
    }
    // The pictures are timed in milliseconds.
    const TSubtitlePictures::TEvent* e = s.Pictures->At(subtitleUs / 1000);
    if (!e) return;
    const int cw = s.Pictures->Width(), ch = s.Pictures->Height();
    // Rescaling happens only when the event or the frame size changes; otherwise the cached Placed
    // pictures are blended as they are.
    if (e != s.ScaledFor || s.ScaledWidth != f->width || s.ScaledHeight != f->height) {
        // The canvas is the whole picture, whatever the chain made of it: a subtitle at the
        // bottom of the source stays at the bottom of the output.
        s.Placed.clear();
        for (const TSubtitlePictures::TPicture& p : e->Pictures) {
            TLayerState::TPlaced q;
            q.X = Scale(p.X, f->width, cw);
            q.Y = Scale(p.Y, f->height, ch);
            // Sizes come from the scaled far edge less the scaled origin, so pictures that touch
            // on the canvas still touch after rounding. Example: X 10, Width 5 on a 720 canvas
            // drawn at 1440 gives X 20 and Width 30 - 20 = 10.
            q.Width = Scale(p.X + p.Width, f->width, cw) - q.X;
            q.Height = Scale(p.Y + p.Height, f->height, ch) - q.Y;
            if (q.Width <= 0 || q.Height <= 0) continue;
            q.Bgra.resize(static_cast<size_t>(q.Width) * q.Height * 4);
            SwsPtr sws(sws_getContext(p.Width, p.Height, AV_PIX_FMT_BGRA, q.Width, q.Height, AV_PIX_FMT_BGRA,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!sws) ThrowEngineError(TEngineError::Filter, "Cannot scale the subtitle " + src->Name);
            const uint8_t* in[4] = {p.Bgra.data(), nullptr, nullptr, nullptr};
            const int inStride[4] = {p.Width * 4, 0, 0, 0};
            uint8_t* out[4] = {q.Bgra.data(), nullptr, nullptr, nullptr};
            const int outStride[4] = {q.Width * 4, 0, 0, 0};
            // All p.Height source rows are scaled into q's buffer in one call.
            sws_scale(sws.get(), in, inStride, 0, p.Height, out, outStride);
            s.Placed.push_back(std::move(q));
        }
        s.ScaledFor = e;
        s.ScaledWidth = f->width;
        s.ScaledHeight = f->height;
    }
    // The frame is made writable at most once, and only when some picture has a band to draw in.
    bool writable = false;
    for (const TLayerState::TPlaced& q : s.Placed) {
        // The picture's box as the region works on it; an empty band is skipped.
        const TPictureRegion::TBand band =
            TPictureRegion::Aligned(f, {q.Y, q.Y + q.Height, q.X, q.X + q.Width});
        if (band.First >= band.Last) continue;
        if (!writable) {
            CheckFFmpeg(av_frame_make_writable(f), TEngineError::Internal, "Subtitle picture");
            writable = true;
        }
        TBitmap& b = region_.Load(f, band);
        for (int y = 0; y < q.Height; ++y) {
            const int by = q.Y + y - band.First;
            // Rows and columns of the picture outside the band are skipped, since the band need
            // not match the picture's box.
            if (by < 0 || by >= band.Last - band.First) continue;
            for (int x = 0; x < q.Width; ++x) {
                const int bx = q.X + x - band.Left;
                if (bx < 0 || bx >= band.Right - band.Left) continue;
                const uint8_t* sp = &q.Bgra[(static_cast<size_t>(y) * q.Width + x) * 4];
                const int a = sp[3];
                if (a == 0) continue;
                uint8_t* dp = b.Bits + static_cast<ptrdiff_t>(by) * b.Stride + bx * 4;
                // A straight-alpha blend per colour channel, with rounding: source 255 at alpha
                // 128 over 0 gives (32640 + 127) / 255 = 128. Fully transparent pixels are
                // skipped, and the frame's alpha byte is left unchanged.
                for (int c = 0; c < 3; ++c)
                    dp[c] = static_cast<uint8_t>((sp[c] * a + dp[c] * (255 - a) + 127) / 255);
            }
        }
        // The band is stored back after each picture, so pictures that overlap blend over one
        // another in order.
        region_.Store(f);
    }
}

} // namespace clivora::engine
