// The conversion's overlays and channel filter: what the hooks draw into a frame and silence in
// a sound block, and the pixels and samples of real outputs converted by the batch.
#include "BatchFixture.h"
#include "conversion/ConversionHooks.h"
#include "BitmapUtil.h"

#include <QProcess>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

using namespace clivora;
using clivora::testing::BatchFixture;
using engine::TBitmap;

namespace {

constexpr int64_t kSec = 1000000;

using test::Filled;

// The colour of a pixel, without its fourth byte.
uint32_t At(const TBitmap& b, int x, int y) { return test::At(b, x, y) & 0xFFFFFF; }

// A task with a 20×20 red picture overlay at (10, 10) from 5 s to 10 s and a white "XX" text
// overlay over the same place from 0 to 20 s.
engine::TOutputOptions Overlays() {
    engine::TOutputOptions o;
    o.AddImgEnabled = true;
    o.FBitmapImg = Filled(20, 20, 0xFFFF0000);
    o.AddImageLeft = o.AddImageTop = 10;
    o.AlphaBlendValue = 255;
    o.TransparentColor = 0x00FFFFFF;
    o.AddImgStartTime = 5 * kSec;
    o.AddImgEndTime = 10 * kSec;
    o.AddTxetEnabled = true;
    o.AddTxet = "XX";
    o.AddTextLeft = 10;
    o.AddTextTop = 10;
    o.AddTextFontDalogName = "DejaVu Sans";
    o.AddTextFontDalogSize = 14;
    o.AddTextFontDalogColor = 0x00FFFFFF;
    o.AddTextStartTime = 0;
    o.AddTextEndTime = 20 * kSec;
    return o;
}

int CountColour(const TBitmap& b, uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < b.Height; ++y)
        for (int x = 0; x < b.Width; ++x)
            n += At(b, x, y) == rgb;
    return n;
}

} // namespace

// The picture overlay only strictly inside its window; the text over it whenever its own window
// is open; a window that ends at 0 or before it starts draws nothing.
TEST(ConversionHooks, OverlayWindowsAndOrder) {
    const struct {
        int64_t pts;
        bool red, text;
    } cases[] = {{4 * kSec, false, true}, {5 * kSec, false, true}, {7 * kSec, true, true},
                 {10 * kSec, false, true}, {20 * kSec, false, false}};
    for (const auto& c : cases) {
        TBitmap b = Filled(64, 48, 0xFF202020);
        DrawTaskOverlays(Overlays(), b, c.pts);
        EXPECT_EQ(CountColour(b, 0xFF0000) > 0, c.red) << c.pts;
        EXPECT_EQ(CountColour(b, 0xFFFFFF) > 0, c.text) << c.pts;
        if (c.red && c.text) {
            // The text lies on the picture overlay: white pixels inside the red square.
            int whiteInside = 0;
            for (int y = 10; y < 30; ++y)
                for (int x = 10; x < 30; ++x)
                    whiteInside += At(b, x, y) == 0xFFFFFF;
            EXPECT_GT(whiteInside, 0);
        }
    }
    engine::TOutputOptions o = Overlays();
    o.AddImgEndTime = 0;
    o.AddTxetEnabled = false;
    TBitmap b = Filled(64, 48, 0xFF202020);
    DrawTaskOverlays(o, b, 7 * kSec);
    EXPECT_EQ(CountColour(b, 0x202020), 64 * 48);
    // Characters no font has, and positions off the picture, draw what fits and never fail.
    o = Overlays();
    o.AddTxet = "\xF0\x9F\x98\x80 \xE6\xBC\xA2 \xCE\xA9";
    o.AddImageLeft = -15;
    o.AddTextLeft = 60;
    DrawTaskOverlays(o, b, 7 * kSec);
    EXPECT_EQ(At(b, 0, 15), 0xFF0000u);
    EXPECT_EQ(At(b, 5, 15), 0x202020u);
}

// The rows the overlays draw on: one band each (a logo at the top and a title at the bottom
// leave the picture between them alone), clipped to the picture, none outside the windows.
TEST(ConversionHooks, OverlayRowsAreOneBandEach) {
    engine::TOutputOptions o = Overlays();
    o.AddTextTop = 200;
    engine::THookRows r = TaskOverlayRows(o, 7 * kSec, 320, 240);
    ASSERT_EQ(r.Count, 2);
    EXPECT_EQ(r.Bands[0].First, 10);
    EXPECT_EQ(r.Bands[0].Last, 30);
    EXPECT_EQ(r.Bands[1].First, 200);
    EXPECT_GT(r.Bands[1].Last, 210); // the text's height
    EXPECT_LE(r.Bands[1].Last, 240);
    r = TaskOverlayRows(o, 12 * kSec, 320, 240);
    ASSERT_EQ(r.Count, 1); // the picture overlay's window has closed
    EXPECT_EQ(r.Bands[0].First, 200);
    EXPECT_EQ(TaskOverlayRows(o, 25 * kSec, 320, 240).Count, 0);
    o.AddImageLeft = 400; // right of the picture: nothing of it to draw, the text only
    r = TaskOverlayRows(o, 7 * kSec, 320, 240);
    ASSERT_EQ(r.Count, 1);
    EXPECT_EQ(r.Bands[0].First, 200);
}

// Each overlay's part holds every pixel it draws, columns as well as rows (glyphs that lean past
// their box included), and drawing into a part through its origin gives the whole frame's pixels.
TEST(ConversionHooks, OverlayPartsHoldWhatTheyDraw) {
    const struct {
        const char* text;
        int size;
        uint8_t style;
        int left, top;
    } cases[] = {{"XX", 14, 0, 10, 10},
                 {"Wolf jumps", 40, engine::fsItalic | engine::fsBold, 30, 60},
                 {"fff", 40, engine::fsItalic, 0, 0}};
    for (const auto& c : cases) {
        engine::TOutputOptions o = Overlays();
        o.AddTxet = c.text;
        o.AddTextFontDalogSize = c.size;
        o.AddTextFontDalogStyle = c.style;
        o.AddTextLeft = c.left;
        o.AddTextTop = c.top;
        o.AddImageLeft = 200;
        o.AddImageTop = 150;
        const TBitmap empty = Filled(320, 240, 0xFF202020);
        TBitmap whole = Filled(320, 240, 0xFF202020);
        DrawTaskOverlays(o, whole, 7 * kSec);
        const engine::THookRows r = TaskOverlayRows(o, 7 * kSec, 320, 240);
        ASSERT_EQ(r.Count, 2) << c.text;
        EXPECT_EQ(r.Bands[0].Left, 200);
        EXPECT_EQ(r.Bands[0].Right, 220);
        TBitmap parts = Filled(320, 240, 0xFF202020);
        for (int i = 0; i < r.Count; ++i) {
            const auto& p = r.Bands[i];
            ASSERT_LE(p.Right, 320);
            TBitmap part = Filled(p.Right - p.Left, p.Last - p.First, 0xFF202020);
            DrawTaskOverlays(o, part, 7 * kSec, p.Left, p.First);
            for (int y = 0; y < part.Height; ++y)
                for (int x = 0; x < part.Width; ++x)
                    if (At(part, x, y) != 0x202020)
                        test::Set(parts, p.Left + x, p.First + y, test::At(part, x, y));
        }
        int drawn = 0, differ = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                drawn += At(whole, x, y) != At(empty, x, y);
                differ += At(whole, x, y) != At(parts, x, y);
            }
        EXPECT_GT(drawn, 400) << c.text;
        EXPECT_EQ(differ, 0) << c.text;
    }
}

// The channel filter silences one side of a stereo block in its own sample format, packed or
// planar, and leaves blocks of other channel counts alone.
TEST(ConversionHooks, ChannelFilterInEverySampleFormat) {
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT,
                                      AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_U8};
    for (AVSampleFormat fmt : formats) {
        for (int channels : {1, 2, 6}) {
            for (uint8_t item : {1, 2}) {
                AVFrame* f = av_frame_alloc();
                f->format = fmt;
                f->nb_samples = 64;
                av_channel_layout_default(&f->ch_layout, channels);
                ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
                const int bytes = av_get_bytes_per_sample(fmt);
                const bool planar = av_sample_fmt_is_planar(fmt);
                for (int c = 0; c < (planar ? channels : 1); ++c)
                    std::memset(f->extended_data[c], 0x55, static_cast<size_t>(f->nb_samples) * bytes * (planar ? 1 : channels));
                engine::TOutputOptions o;
                o.AudioFilterChennls = item;
                SilenceTaskChannel(o, f);
                auto sample = [&](int ch, int i) {
                    const uint8_t* p = planar ? f->extended_data[ch] + i * bytes
                                              : f->extended_data[0] + (i * channels + ch) * bytes;
                    return p[0];
                };
                const uint8_t silent = fmt == AV_SAMPLE_FMT_U8 ? 0x80 : 0;
                for (int ch = 0; ch < channels; ++ch) {
                    const bool silenced = channels == 2 && ch == (item == 2 ? 0 : 1);
                    for (int i : {0, 31, 63})
                        EXPECT_EQ(sample(ch, i), silenced ? silent : 0x55)
                            << av_get_sample_fmt_name(fmt) << " " << channels << "ch item " << int(item) << " ch " << ch;
                }
                av_frame_free(&f);
            }
        }
    }
}

namespace {

// One picture (RGB24) of file at t seconds.
QByteArray PictureAt(const QString& file, double t) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-ss", QString::number(t), "-i", file, "-frames:v", "1", "-f", "rawvideo",
                       "-pix_fmt", "rgb24", "-"});
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// The peaks of the left and right channels of file's sound (16-bit stereo).
std::pair<int, int> ChannelPeaks(const QString& file) {
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", file, "-vn", "-f", "s16le", "-ac", "2", "-"});
    p.waitForFinished(60000);
    const QByteArray raw = p.readAllStandardOutput();
    const auto* s = reinterpret_cast<const int16_t*>(raw.constData());
    int left = 0, right = 0;
    for (qsizetype i = 0; i + 1 < raw.size() / 2; i += 2) {
        left = std::max(left, std::abs(int(s[i])));
        right = std::max(right, std::abs(int(s[i + 1])));
    }
    return {left, right};
}

} // namespace

// A batch task with a picture overlay from 1 s to 2 s, a text overlay and "Left Channel": the
// red square is in the output inside its window only, the text is there, the right channel is
// silent and the left one is not.
TEST_F(BatchFixture, OverlaysAndChannelFilterReachTheOutput) {
    const QString src = dir.filePath("grey.mp4");
    ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "color=c=0x404040:size=320x240:rate=25:duration=3", "-f", "lavfi",
                                 "-i", "sine=frequency=440:duration=3", "-ac", "2", "-c:v", "libx264", "-preset",
                                 "ultrafast", "-c:a", "aac", "-shortest", src}));
    TTaskNode* n = Add(src);
    TOutFileSet& S = *n->Rec.OutFileSet;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    const QString png = dir.filePath("red.png");
    ASSERT_TRUE(red.save(png));
    S.chkAddImageChecked = true;
    S.edtImageFileText = png;
    S.sEdAddImageLeftValue = 100;
    S.sEdAddImageTopValue = 60;
    S.edtAlphaBlendValue = 255;
    S.btnTransparentColorColorValue = 0x00FFFFFF;
    S.AddImgStartTimeValue = 1 * kSec;
    S.AddImgEndTimeValue = 2 * kSec;
    S.chkAddTextChecked = true;
    S.edtAddTextText = "Clivora";
    S.sEdAddTextLeftValue = 20;
    S.sEdAddTextTopValue = 180;
    S.TextFontDalog = {"DejaVu Sans", 20, 0x00FFFFFF, engine::fsBold};
    S.AddTextStartTimeValue = 0;
    S.AddTextEndTimeValue = 10 * kSec;
    S.AudioFilterChennls = 1;
    ASSERT_TRUE(RunBatch());
    ASSERT_TRUE(scheduler->Failures.isEmpty()) << scheduler->Failures.join('\n').toStdString();
    const QString out = n->Rec.OutputFileName;
    auto pixel = [](const QByteArray& rgb, int x, int y) {
        const int i = (y * 320 + x) * 3;
        return std::array<int, 3>{uchar(rgb[i]), uchar(rgb[i + 1]), uchar(rgb[i + 2])};
    };
    auto whiteIn = [&](const QByteArray& rgb, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += pixel(rgb, x, y)[0] > 200 && pixel(rgb, x, y)[1] > 200;
        return n;
    };
    const QByteArray before = PictureAt(out, 0.5), inside = PictureAt(out, 1.5), after = PictureAt(out, 2.5);
    ASSERT_EQ(inside.size(), 320 * 240 * 3);
    ASSERT_EQ(before.size(), inside.size());
    const auto redInside = pixel(inside, 120, 80);
    EXPECT_GT(redInside[0], 200);
    EXPECT_LT(redInside[1], 50);
    for (const QByteArray* outside : {&before, &after}) {
        const auto grey = pixel(*outside, 120, 80);
        EXPECT_NEAR(grey[0], 0x40, 12);
        EXPECT_NEAR(grey[1], 0x40, 12);
    }
    EXPECT_NEAR(pixel(inside, 95, 80)[0], 0x40, 12); // left of the square
    for (const QByteArray* pic : {&before, &inside, &after}) {
        EXPECT_GT(whiteIn(*pic, 20, 180, 140, 215), 40); // the text
        EXPECT_EQ(whiteIn(*pic, 200, 0, 320, 60), 0);
    }
    const auto [left, right] = ChannelPeaks(out);
    EXPECT_GT(left, 2000); // the tone peaks near 4096
    EXPECT_LT(right, 40);
}
