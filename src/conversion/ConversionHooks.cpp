#include "conversion/ConversionHooks.h"

#include "editing/PreviewHooks.h"
#include "engine/Encoder.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace clivora {

namespace {

// The text overlay's font for one thread, made again only when the task's font changes.
const QFont& TaskFont(const engine::TOutputOptions& o) {
    thread_local std::string name;
    thread_local int size = -1;
    thread_local uint8_t style = 0xFF;
    thread_local QFont font;
    if (name != o.AddTextFontDalogName || size != o.AddTextFontDalogSize || style != o.AddTextFontDalogStyle) {
        name = o.AddTextFontDalogName;
        size = o.AddTextFontDalogSize;
        style = o.AddTextFontDalogStyle;
        TFontSpec spec;
        spec.Name = QString::fromStdString(name);
        spec.Size = size;
        spec.Style = style;
        font = OverlayFont(spec);
        font.setStyleStrategy(QFont::PreferAntialias);
    }
    return font;
}

// The size the task's text takes, measured again only when the text or its font changes: it
// is asked for every picture.
QSize TaskTextSize(const engine::TOutputOptions& o) {
    thread_local std::string text;
    thread_local QFont font;
    thread_local QSize size(-1, -1);
    const QFont& f = TaskFont(o);
    if (size.height() < 0 || text != o.AddTxet || font != f) {
        text = o.AddTxet;
        font = f;
        size = OverlayTextSize(QString::fromStdString(text), font);
    }
    return size;
}

bool ImageShown(const engine::TOutputOptions& o, int64_t pts) {
    return o.AddImgEnabled && o.FBitmapImg.Bits && OverlayShownAt(o.AddImgStartTime, o.AddImgEndTime, pts);
}

bool TextShown(const engine::TOutputOptions& o, int64_t pts) {
    return o.AddTxetEnabled && !o.AddTxet.empty() && OverlayShownAt(o.AddTextStartTime, o.AddTextEndTime, pts);
}

} // namespace

void DrawTaskOverlays(const engine::TOutputOptions& o, engine::TBitmap& frame, int64_t pts, int originX,
                      int originY) {
    if (!frame.Bits)
        return;
    if (ImageShown(o, pts)) {
        // The overlay is read where it lies: no copy.
        const engine::TBitmap& img = o.FBitmapImg;
        const QImage overlay(img.Bits, img.Width, img.Height, img.Stride, QImage::Format_RGB32);
        BlendOverlay(frame, overlay, o.AddImageLeft - originX, o.AddImageTop - originY, o.TransparentColor, o.AlphaBlendValue);
    }
    if (TextShown(o, pts)) {
        const uint32_t c = o.AddTextFontDalogColor; // 0x00BBGGRR
        DrawOverlayText(frame, QString::fromStdString(o.AddTxet), TaskFont(o),
                        QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), o.AddTextLeft - originX,
                        o.AddTextTop - originY);
    }
}

engine::THookRows TaskOverlayRows(const engine::TOutputOptions& o, int64_t pts, int w, int h) {
    engine::THookRows rows;
    // Each overlay its own part: a logo in a corner and a title at the bottom convert the pixels
    // under them, not the picture around them.
    if (ImageShown(o, pts) && o.AddImageLeft < w)
        rows.Add(std::max(o.AddImageTop, 0), std::min(o.AddImageTop + o.FBitmapImg.Height, h),
                 std::max(o.AddImageLeft, 0), std::min(o.AddImageLeft + o.FBitmapImg.Width, w));
    if (TextShown(o, pts) && o.AddTextLeft < w) {
        const QSize size = TaskTextSize(o);
        // Glyphs may reach a little past the measured box (italics, antialiased edges).
        const int margin = size.height() / 2;
        rows.Add(std::max(o.AddTextTop, 0), std::min(o.AddTextTop + size.height(), h),
                 std::max(o.AddTextLeft - margin, 0), std::min(o.AddTextLeft + size.width() + margin, w));
    }
    return rows;
}

void SilenceTaskChannel(const engine::TOutputOptions& o, AVFrame* f) {
    if (!f || f->ch_layout.nb_channels != 2 || o.AudioFilterChennls == 0)
        return;
    const int silenced = o.AudioFilterChennls == 2 ? 0 : 1; // "Right Channel" keeps the right side
    const auto fmt = static_cast<AVSampleFormat>(f->format);
    const int bytes = av_get_bytes_per_sample(fmt);
    if (bytes <= 0)
        return;
    // Unsigned 8-bit silence is the middle value, every other format's is zero.
    const uint8_t zero = av_get_packed_sample_fmt(fmt) == AV_SAMPLE_FMT_U8 ? 0x80 : 0;
    if (av_sample_fmt_is_planar(fmt)) {
        if (f->extended_data[silenced])
            std::memset(f->extended_data[silenced], zero, static_cast<size_t>(f->nb_samples) * bytes);
        return;
    }
    uint8_t* p = f->extended_data[0] + silenced * bytes;
    for (int i = 0; i < f->nb_samples; ++i, p += 2 * bytes)
        std::memset(p, zero, bytes);
}

void FFVCLVideoInputHook(engine::TFFEncoder& engine, engine::THookInfo& info) {
    if (const engine::TTaskObject* t = engine.Task(info.TaskIndex))
        DrawTaskOverlays(t->Output, info.Bitmap, info.PTS, info.OriginX, info.OriginY);
}

engine::THookRows FFVCLVideoHookRows(engine::TFFEncoder& engine, int taskIndex, int64_t pts, int w, int h) {
    if (const engine::TTaskObject* t = engine.Task(taskIndex))
        return TaskOverlayRows(t->Output, pts, w, h);
    engine::THookRows all;
    all.Add(0, h);
    return all;
}

void FFVCLAudioHook(engine::TFFEncoder& engine, int taskIndex, int64_t, AVFrame* frame, int, int, int channels,
                    int) {
    if (channels != 2)
        return;
    if (const engine::TTaskObject* t = engine.Task(taskIndex))
        SilenceTaskChannel(t->Output, frame);
}

} // namespace clivora
