/*
 * Implements the script language's built-in functions: each entry of the table at the end pairs a
 * name, an owning plugin and a parameter spec with a handler that takes a TCallContext. Handlers
 * never decode media. Each one checks its arguments, copies the input clip, changes the copied
 * properties (size, rate, frame and sample counts, subtitles) and attaches a TStreamNode that
 * describes the FFmpeg filter making the new stream from the input nodes. Sources ask the
 * evaluator for a file's facts or for a nested script's clip. FindBuiltin and ParamsOf let the
 * evaluator look up and bind calls, Splice joins two clips, and a process-wide flag hides embedded
 * subtitles.
 */
#include "engine/script/ScriptFunctions.h"

#include "engine/BoundedFile.h"
#include "engine/script/FilterText.h"
#include "engine/SubtitlePictures.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptEvaluator.h"
#include "engine/script/ScriptSource.h"
#include "engine/script/SourceFacts.h"
#include "engine/script/SubtitleCharset.h"
#include "engine/script/SubtitleStyle.h"
#include "engine/script/TempTextFile.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <strings.h>
#include <sys/stat.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

namespace clivora::engine::script {

// Always throws: the message is prefixed with the function's name and carries the call's line and
// column, so a handler can use it as a guard and assume the next line runs only when the check
// passed.
void TCallContext::Fail(const std::string& message) const {
    throw TScriptError(Name + ": " + message, Line, Column);
}

namespace {

using TArgs = std::vector<std::pair<std::string, std::string>>;

// A filter node: the filter text runs on the given inputs in order; generators such as color or
// anullsrc get no inputs.
TStreamNodePtr Node(bool video, std::string filter, std::vector<TStreamNodePtr> inputs) {
    auto n = std::make_shared<TStreamNode>();
    n->Kind = TStreamNode::TKind::Filter;
    n->Video = video;
    n->Filter = std::move(filter);
    n->Inputs = std::move(inputs);
    return n;
}

// A leaf node that reads stream number `stream` of the file at `path`; startUs is the file's start
// time, which the clip's time zero is measured from.
TStreamNodePtr FileStream(bool video, const std::string& path, int stream, int64_t startUs) {
    auto n = std::make_shared<TStreamNode>();
    n->Kind = TStreamNode::TKind::File;
    n->Video = video;
    n->Path = path;
    n->StreamIndex = stream;
    n->StartUs = startUs;
    return n;
}

// Writes a rational the way filter options take it, e.g. {30000, 1001} becomes "30000/1001".
std::string Rate(AVRational r) {
    return Num(static_cast<long long>(r.num)) + "/" + Num(static_cast<long long>(r.den));
}

// A frame rate written as a decimal number: the NTSC rates (29.970, 23.976, 59.940) are the
// 1000/1001 fractions they stand for; anything else is taken as written.
AVRational RateOf(double fps) {
    // Multiplying by 1.001 turns an NTSC rate into a near-whole number, e.g. 29.97 gives 29.99997,
    // rounded to 30, so the result is 30000/1001. The last test keeps whole rates whole: 1 fps
    // gives 1.001, which is within 0.002 of 1, but fps itself is 1, so it becomes 1/1 and not
    // 1000/1001. A rate such as 30 fails the first test (30.03 is 0.03 from 30).
    const double ntsc = fps * 1.001;
    const double whole = std::round(ntsc);
    if (whole >= 1 && whole <= 1000000 && std::fabs(ntsc - whole) < 0.002 && std::fabs(fps - whole) > 0.01)
        return AVRational{static_cast<int>(whole) * 1000, 1001};
    return av_d2q(fps, 100000);
}

// FFmpeg's default layout name for a channel count (2 gives "stereo", 1 "mono"); it serves as the
// output layout of pan maps and as anullsrc's cl.
std::string LayoutName(int channels) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char text[64] = {};
    av_channel_layout_describe(&layout, text, sizeof text);
    av_channel_layout_uninit(&layout);
    return text;
}

// Both the limited and the full-range 4:2:0 planar formats count as YV12, so the even-size rules
// and ConvertToYV12's shortcut cover both.
bool IsYV12(const TClip& c) {
    return c.PixelFormat == AV_PIX_FMT_YUV420P || c.PixelFormat == AV_PIX_FMT_YUVJ420P;
}

// Sample counts of absurd rates stop here, far below where adding a few of them overflows.
constexpr int64_t kMaxSamples = INT64_MAX / 4;
// Clip lengths in frames are ints in the language, as FrameCount answers them.
constexpr int64_t kMaxFrames = INT32_MAX;
// Pictures wider or taller than this are no video anyone converts.
constexpr long long kMaxSide = 32768;
// FFmpeg takes a picture only while (width + 128) x (height + 128) stays below this.
constexpr long long kMaxArea = INT32_MAX / 8;

// A picture size the filters can make, or a failure that says which limit it passes.
void CheckSize(const TCallContext& ctx, long long w, long long h, const char* what) {
    // The sides are long long, so even 32768 + 128 squared fits without overflow. The area test
    // can still refuse sizes whose sides pass: 16384x16384 gives 16512 x 16512 = 272,646,144,
    // which is not below 268,435,455, so the message names 268 million pixels.
    if (w > kMaxSide || h > kMaxSide)
        ctx.Fail(std::string(what) + " must be at most " + std::to_string(kMaxSide) + " each way");
    if ((w + 128) * (h + 128) >= kMaxArea)
        ctx.Fail("a " + std::to_string(w) + "x" + std::to_string(h) + " picture is larger than the filters take (" +
                 std::to_string(kMaxArea / 1000000) + " million pixels, with a margin of 128 each way)");
}

// frames x rate x den / num, rounded to nearest: 240 frames at 24/1 and 44100 Hz give 441000
// samples, 100 frames at 30000/1001 and 48000 Hz give 160160. A non-positive numerator yields 0
// rather than dividing by it.
int64_t SamplesFor(int64_t frames, AVRational fps, int rate) {
    if (fps.num <= 0) return 0;
    const int64_t n = av_rescale_rnd(frames, int64_t(rate) * fps.den, fps.num, AV_ROUND_NEAR_INF);
    return n < 0 || n > kMaxSamples ? kMaxSamples : n; // INT64_MIN is av_rescale's overflow
}

// A frame count worked out from a rate and a duration, within what a clip may hold.
int64_t CheckedFrames(const TCallContext& ctx, int64_t frames) {
    // Also catches av_rescale's overflow result, which is negative.
    if (frames < 0 || frames > kMaxFrames)
        ctx.Fail("the clip would have more than " + std::to_string(kMaxFrames) + " frames");
    return frames;
}

// The handlers change this copy and leave the argument clip, which other variables may still hold,
// as it was.
std::shared_ptr<TClip> Copy(const TClip& c) {
    return std::make_shared<TClip>(c);
}

// A constant frame rate of exactly `frames` frames. A file source's end comes without the last
// frame's length, so the last frame is repeated once before fps fills or drops frames, and the
// count is then cut to what the script was told.
TStreamNodePtr ConvertRate(const TStreamNodePtr& in, AVRational rate, int64_t frames) {
    // tpad clones the last frame once, fps then fills or drops frames to the new rate, and trim
    // ends the stream at exactly `frames`, so the stream agrees with the FrameCount the caller
    // set.
    return Node(true,
                FilterText("tpad", {{"stop", "1"}, {"stop_mode", "clone"}}) + "," +
                    FilterText("fps", {{"", Rate(rate)}}) + "," +
                    FilterText("trim", {{"end_frame", Num(static_cast<long long>(frames))}}),
                {in});
}

// Guards for handlers that need a stream; both fail through ctx, so they never return on a clip
// without it.
void NeedVideo(const TCallContext& ctx, const TClip& c) {
    if (!c.HasVideo()) ctx.Fail("the clip has no video");
}
void NeedAudio(const TCallContext& ctx, const TClip& c) {
    if (!c.HasAudio()) ctx.Fail("the clip has no audio");
}

// ---- Sources --------------------------------------------------------------------------------

// A script given as a source: its clip, with the streams asked for.
std::shared_ptr<TClip> ScriptAsSource(TCallContext& ctx, const char* function, bool video, bool audio) {
    // ScriptClip hands back the clip kept for the script, so it is copied before streams are
    // dropped. Without video the subtitles go as well, since they are drawn on the picture.
    auto clip = Copy(*ctx.Ev.ScriptClip(ctx.String(0), ctx.Line, function));
    if (!video) {
        clip->Video = nullptr;
        clip->Width = clip->Height = 0;
        clip->FrameCount = 0;
        clip->Subtitles.clear();
    }
    if (!audio) {
        clip->Audio = nullptr;
        clip->Channels = clip->SampleRate = 0;
        clip->SampleCount = 0;
    }
    if (!clip->HasVideo() && !clip->HasAudio())
        ctx.Fail("the script \"" + ctx.String(0) + "\" has " + (video ? "no video" : "no audio") + " to give");
    return clip;
}

// Process-wide switch set by SetEmbeddedSubtitlesHidden; it is read only when a source is made, so
// a change affects clips made afterwards.
std::atomic<bool> gEmbeddedHidden{false};

// The subtitle stream of a source the renderer shows: the one flagged default, else the first.
void AddEmbeddedSubtitle(TClip& clip, const TSourceFacts& f, const std::string& path, const std::string& written) {
    // Only a format name containing "matroska" brings its own subtitles along.
    if (gEmbeddedHidden.load() || f.FormatName.find("matroska") == std::string::npos) return;
    const TStreamFacts* pick = nullptr;
    for (const TStreamFacts& st : f.Streams)
        if (st.Type == AVMEDIA_TYPE_SUBTITLE && (!pick || (st.Default && !pick->Default))) pick = &st;
    if (!pick) return;
    auto src = std::make_shared<TSubtitleSource>();
    src->Kind = pick->PictureSubtitle ? TSubtitleSource::TKind::Pictures : TSubtitleSource::TKind::Text;
    src->Path = path;
    // Picture subtitles are addressed by the file's stream number, text subtitles by their
    // SubtitleNumber fact.
    src->StreamIndex = pick->PictureSubtitle ? pick->Index : pick->SubtitleNumber;
    src->Embedded = true;
    // Plain text is drawn in the renderer's default style (the one the program sets for it).
    if (!pick->PictureSubtitle && !pick->StyledText)
        src->ForceStyle = "Fontname=Tahoma,Fontsize=22,Bold=1,Outline=2,Shadow=3,MarginL=20,MarginR=20,MarginV=20";
    // The canvas is the clip's picture size at the moment the source is made.
    src->CanvasWidth = clip.Width;
    src->CanvasHeight = clip.Height;
    src->Name = "stream " + std::to_string(pick->Index) + " of \"" + written + "\"";
    // The subtitle's times are the file's; the clip starts at the file's start.
    clip.Subtitles.push_back(WholeLayer(std::move(src), f.StartUs));
}

// The generic decoder: the file's best video and audio; fps with convertfps gives a constant rate.
// Like the system's media filters with the subtitle renderer, it shows a Matroska file's own
// subtitles unless the renderer is told to hide them.
TScriptValue DirectShowSource(TCallContext& ctx) {
    const std::string path = ctx.Ev.Resolve(ctx.String(0));
    // Positions follow the spec string in the table: 3 is audio, 4 is video, both on unless given
    // false.
    const bool wantAudio = ctx.Bool(3, true), wantVideo = ctx.Bool(4, true);
    if (TScriptEvaluator::IsScript(path)) {
        auto clip = ScriptAsSource(ctx, "DirectShowSource", wantVideo, wantAudio);
        // fps is only applied when the script's clip kept its video; with the same rate as the
        // clip nothing changes.
        if (clip->HasVideo() && ctx.Has(1)) {
            if (ctx.Float(1) <= 0) ctx.Fail("fps must be above 0");
            const AVRational rate = RateOf(ctx.Float(1));
            if (av_cmp_q(rate, clip->FrameRate) != 0) {
                // The new count comes from the duration: a clip of 10 s at fps 25 gives 250
                // frames, rounded to the nearest frame.
                clip->FrameCount = CheckedFrames(ctx, av_rescale_q_rnd(clip->DurationUs(), AVRational{1, 1000000},
                                                                       av_inv_q(rate), AV_ROUND_NEAR_INF));
                clip->FrameRate = rate;
                clip->Video = ConvertRate(clip->Video, rate, clip->FrameCount);
            }
        }
        return TScriptValue(TClipPtr(clip));
    }
    // Facts without counting frames (countFrames false), so FrameCount below is whatever the facts
    // give without a packet-by-packet read.
    const TSourceFacts& f = ctx.Ev.Facts(ctx.String(0), false, ctx.Line, "DirectShowSource");
    auto clip = std::make_shared<TClip>();
    // A negative BestVideo means the file has no video stream, and the clip then stays without
    // video.
    if (wantVideo && f.BestVideo >= 0) {
        const TStreamFacts& v = *f.Stream(f.BestVideo);
        clip->Width = v.Width;
        clip->Height = v.Height;
        clip->PixelFormat = v.PixelFormat;
        clip->SampleAspect = v.SampleAspect;
        clip->FrameRate = v.FrameRate;
        clip->FrameCount = v.FrameCount;
        clip->Video = FileStream(true, path, v.Index, f.StartUs);
        if (ctx.Has(1)) {
            if (ctx.Float(1) <= 0) ctx.Fail("fps must be above 0");
            const AVRational rate = RateOf(ctx.Float(1));
            // Only a rate that differs from the stream's rate inserts the conversion filters; an
            // equal rate keeps the file stream as it is.
            if (av_cmp_q(rate, v.FrameRate) != 0) {
                clip->FrameCount = CheckedFrames(ctx, av_rescale_q_rnd(v.DurationUs, AVRational{1, 1000000},
                                                                       av_inv_q(rate), AV_ROUND_NEAR_INF));
                clip->FrameRate = rate;
                clip->Video = ConvertRate(clip->Video, rate, clip->FrameCount);
            }
        }
        // Embedded subtitles are added only with the video, and after the rate change, so the
        // canvas is the clip's final size.
        AddEmbeddedSubtitle(*clip, f, path, ctx.String(0));
    }
    if (wantAudio && f.BestAudio >= 0) {
        const TStreamFacts& a = *f.Stream(f.BestAudio);
        clip->Channels = a.Channels;
        clip->SampleRate = a.SampleRate;
        clip->SampleCount = a.SampleCount;
        clip->Audio = FileStream(false, path, a.Index, f.StartUs);
    }
    // Fails when neither kind asked for was found, whether the file lacks it or the caller turned
    // it off.
    if (!clip->HasVideo() && !clip->HasAudio())
        ctx.Fail("\"" + ctx.String(0) + "\" has " + (wantVideo ? "no video" : "no audio") + " to give");
    return TScriptValue(TClipPtr(clip));
}

TScriptValue FFIndex(TCallContext& ctx) {
    // Only evaluates the script once or reads the file's facts with every video packet counted, so
    // a later source call in the same script finds them already read. Only the first argument is
    // used, and the result is always 0.
    if (TScriptEvaluator::IsScript(ctx.Ev.Resolve(ctx.String(0))))
        ctx.Ev.ScriptClip(ctx.String(0), ctx.Line, "FFIndex");
    else
        ctx.Ev.Facts(ctx.String(0), true, ctx.Line, "FFIndex");
    return TScriptValue(0);
}

// Tracks are the file's stream numbers; -1 takes the first of the kind.
const TStreamFacts& Track(TCallContext& ctx, const TSourceFacts& f, int track, AVMediaType type) {
    // Used to write "a video track" or "an audio track" in the failure below.
    const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
    // The default -1 takes the evaluator's best stream of the kind rather than the lowest stream
    // number.
    if (track < 0) {
        const int best = type == AVMEDIA_TYPE_VIDEO ? f.BestVideo : f.BestAudio;
        if (best < 0) ctx.Fail(std::string("no ") + kind + " track in \"" + ctx.String(0) + "\"");
        return *f.Stream(best);
    }
    const TStreamFacts* s = f.Stream(track);
    // A number that names no stream, or one of the other kind, fails the same way.
    if (!s || s->Type != type)
        ctx.Fail("track " + std::to_string(track) + " of \"" + ctx.String(0) + "\" is not a" +
                 (type == AVMEDIA_TYPE_AUDIO ? "n " : " ") + kind + " track");
    return *s;
}

TScriptValue FFVideoSource(TCallContext& ctx) {
    if (TScriptEvaluator::IsScript(ctx.Ev.Resolve(ctx.String(0)))) {
        auto clip = ScriptAsSource(ctx, "FFVideoSource", true, false);
        // fpsnum (4) and fpsden (5, default 1) take effect only when both are above 0; otherwise
        // the script's rate stands without any failure.
        if (ctx.Has(4) && ctx.Int(4) > 0 && ctx.Int(5, 1) > 0) {
            const AVRational rate{static_cast<int>(ctx.Int(4)), static_cast<int>(ctx.Int(5, 1))};
            clip->FrameCount = CheckedFrames(ctx, av_rescale_q_rnd(clip->DurationUs(), AVRational{1, 1000000},
                                                                   av_inv_q(rate), AV_ROUND_NEAR_INF));
            clip->FrameRate = rate;
            clip->Video = ConvertRate(clip->Video, rate, clip->FrameCount);
        }
        return TScriptValue(TClipPtr(clip));
    }
    // This source reads the file's facts with frames counted, for the exact FrameCount.
    const TSourceFacts& f = ctx.Ev.Facts(ctx.String(0), true, ctx.Line, "FFVideoSource");
    // Track is argument 1; left out, it is -1.
    const TStreamFacts& v = Track(ctx, f, static_cast<int>(ctx.Int(1, -1)), AVMEDIA_TYPE_VIDEO);
    auto clip = std::make_shared<TClip>();
    clip->Width = v.Width;
    clip->Height = v.Height;
    clip->PixelFormat = v.PixelFormat;
    clip->SampleAspect = v.SampleAspect;
    clip->FrameRate = v.FrameRate;
    clip->FrameCount = v.FrameCount;
    clip->Video = FileStream(true, ctx.Ev.Resolve(ctx.String(0)), v.Index, f.StartUs);
    // Same rate handling as for scripts, but the duration is the video stream's own.
    if (ctx.Has(4) && ctx.Int(4) > 0 && ctx.Int(5, 1) > 0) {
        const AVRational rate{static_cast<int>(ctx.Int(4)), static_cast<int>(ctx.Int(5, 1))};
        clip->FrameCount = CheckedFrames(
            ctx, av_rescale_q_rnd(v.DurationUs, AVRational{1, 1000000}, av_inv_q(rate), AV_ROUND_NEAR_INF));
        clip->FrameRate = rate;
        clip->Video = ConvertRate(clip->Video, rate, clip->FrameCount);
    }
    return TScriptValue(TClipPtr(clip));
}

TScriptValue FFAudioSource(TCallContext& ctx) {
    if (TScriptEvaluator::IsScript(ctx.Ev.Resolve(ctx.String(0))))
        return TScriptValue(TClipPtr(ScriptAsSource(ctx, "FFAudioSource", false, true)));
    // Audio only, so the video packets are not counted.
    const TSourceFacts& f = ctx.Ev.Facts(ctx.String(0), false, ctx.Line, "FFAudioSource");
    const TStreamFacts& a = Track(ctx, f, static_cast<int>(ctx.Int(1, -1)), AVMEDIA_TYPE_AUDIO);
    auto clip = std::make_shared<TClip>();
    clip->Channels = a.Channels;
    clip->SampleRate = a.SampleRate;
    clip->SampleCount = a.SampleCount;
    clip->Audio = FileStream(false, ctx.Ev.Resolve(ctx.String(0)), a.Index, f.StartUs);
    return TScriptValue(TClipPtr(clip));
}

// A clip of one colour and silence; without arguments 640x480 at 24 frames per second for 240
// frames, with mono 44.1 kHz sound.
TScriptValue Blackness(TCallContext& ctx) {
    // Without a clip to imitate, the defaults below; a later argument overrides each one.
    auto clip = std::make_shared<TClip>();
    if (ctx.Has(0)) {
        // The like clip's streams come along in the copy, but both are replaced or dropped below.
        const TClip& like = ctx.Clip(0);
        *clip = like;
        clip->Subtitles.clear(); // a clip like another, not its subtitles
    } else {
        clip->Width = 640;
        clip->Height = 480;
        clip->PixelFormat = AV_PIX_FMT_BGRA;
        clip->FrameRate = AVRational{24, 1};
        clip->FrameCount = 240;
        clip->SampleRate = 44100;
        clip->Channels = 1;
    }
    // Argument 1 is the length in frames; 2 and 3 are the size.
    if (ctx.Has(1)) clip->FrameCount = ctx.Int(1);
    if (ctx.Has(2)) clip->Width = static_cast<int>(ctx.Int(2));
    if (ctx.Has(3)) clip->Height = static_cast<int>(ctx.Int(3));
    if (ctx.Has(4)) {
        // The pixel type is matched case-insensitively; any other name fails.
        const std::string type = Lower(ctx.String(4));
        if (type == "yv12" || type == "i420")
            clip->PixelFormat = AV_PIX_FMT_YUV420P;
        else if (type == "rgb32")
            clip->PixelFormat = AV_PIX_FMT_BGRA;
        else if (type == "rgb24")
            clip->PixelFormat = AV_PIX_FMT_BGR24;
        else if (type == "yuy2")
            clip->PixelFormat = AV_PIX_FMT_YUYV422;
        else
            ctx.Fail("unknown pixel type \"" + ctx.String(4) + "\"");
    }
    // With fps_denominator both count as integers (e.g. 30000 and 1001); without it fps goes
    // through RateOf, so 29.97 becomes 30000/1001.
    if (ctx.Has(5))
        clip->FrameRate = ctx.Has(6) ? AVRational{static_cast<int>(ctx.Int(5)), static_cast<int>(ctx.Int(6))}
                                     : RateOf(ctx.Float(5));
    if (ctx.Has(7)) clip->SampleRate = static_cast<int>(ctx.Int(7));
    if (ctx.Has(8)) clip->Channels = static_cast<int>(ctx.Int(8));
    // stereo, when given, decides over channels: true gives 2, false 1.
    if (ctx.Has(10)) clip->Channels = ctx.Bool(10) ? 2 : 1;
    // All three must be positive before CheckSize and before the filter strings are built from
    // them.
    if (clip->Width <= 0 || clip->Height <= 0 || clip->FrameCount <= 0 || clip->FrameRate.num <= 0 ||
        clip->FrameRate.den <= 0)
        ctx.Fail("the size, length and rate must be above 0");
    CheckSize(ctx, clip->Width, clip->Height, "the size");
    // Zero channels are accepted and give a clip without audio below.
    if (clip->Channels < 0 || clip->Channels > 8 || clip->SampleRate <= 0)
        ctx.Fail("unusable sound settings");
    char colour[16];
    // Only the low 24 bits are used: 0x1FF0000 becomes "0xFF0000".
    std::snprintf(colour, sizeof colour, "0x%06llX", ctx.Int(9, 0) & 0xFFFFFF);
    clip->SampleAspect = AVRational{1, 1};
    // color generates frames at the rate, trim ends them after FrameCount frames and format gives
    // the pixel format chosen.
    clip->Video =
        Node(true,
             FilterText("color", {{"c", colour},
                                  {"s", Num(clip->Width) + "x" + Num(clip->Height)},
                                  {"r", Rate(clip->FrameRate)}}) +
                 "," + FilterText("trim", {{"end_frame", Num(static_cast<long long>(clip->FrameCount))}}) +
                 "," + FilterText("format", {{"", av_get_pix_fmt_name(clip->PixelFormat)}}),
             {});
    // The silence lasts as long as the picture: 240 frames at 24 fps and 44100 Hz are 441000
    // samples.
    clip->SampleCount = SamplesFor(clip->FrameCount, clip->FrameRate, clip->SampleRate);
    if (clip->Channels > 0)
        clip->Audio = Node(
            false,
            FilterText("anullsrc", {{"r", Num(clip->SampleRate)}, {"cl", LayoutName(clip->Channels)}}) + "," +
                FilterText("atrim", {{"end_sample", Num(static_cast<long long>(clip->SampleCount))}}) + "," +
                FilterText("aformat", {{"sample_fmts", "s16"}}),
            {});
    else
        clip->Audio = nullptr;
    return TScriptValue(TClipPtr(clip));
}

// ---- Audio ----------------------------------------------------------------------------------

TScriptValue AudioDub(TCallContext& ctx) {
    // The video clip's picture, size, rate and subtitles with the audio clip's sound; the sample
    // count is taken from the audio clip as it is.
    const TClip& v = ctx.Clip(0);
    const TClip& a = ctx.Clip(1);
    NeedVideo(ctx, v);
    NeedAudio(ctx, a);
    auto clip = Copy(v);
    clip->Audio = a.Audio;
    clip->Channels = a.Channels;
    clip->SampleRate = a.SampleRate;
    clip->SampleCount = a.SampleCount;
    return TScriptValue(TClipPtr(clip));
}

// Builds a pan map with 1-based picks: picking 2 of a stereo clip gives "mono|c0=c1", picks 2 and
// 1 give "stereo|c0=c1|c1=c0".
TClipPtr Channels(const TCallContext& ctx, const TClip& c, const std::vector<int>& picks) {
    NeedAudio(ctx, c);
    std::string map = LayoutName(static_cast<int>(picks.size()));
    for (size_t i = 0; i < picks.size(); ++i) {
        // Each pick is checked before the clip is copied, so a bad pick fails with the clip's
        // channel count in the message.
        if (picks[i] < 1 || picks[i] > c.Channels)
            ctx.Fail("the clip has no channel " + std::to_string(picks[i]) + " (it has " +
                     std::to_string(c.Channels) + ")");
        map += "|c" + std::to_string(i) + "=c" + std::to_string(picks[i] - 1);
    }
    auto clip = Copy(c);
    clip->Channels = static_cast<int>(picks.size());
    clip->Audio = Node(false, FilterText("pan", {{"", map}}), {c.Audio});
    return clip;
}

TScriptValue GetChannel(TCallContext& ctx) {
    std::vector<int> picks;
    // Starts after the clip; optional channels left out are skipped, so the picks keep the order
    // they were given in.
    for (size_t i = 1; i < ctx.Args.size(); ++i)
        if (ctx.Has(i)) picks.push_back(static_cast<int>(ctx.Int(i)));
    return TScriptValue(Channels(ctx, ctx.Clip(0), picks));
}

TScriptValue GetLeftChannel(TCallContext& ctx) {
    return TScriptValue(Channels(ctx, ctx.Clip(0), {1}));
}

// The right channel of a mono clip is its only channel, so a mono source makes a stereo pair of
// itself instead of failing.
TScriptValue GetRightChannel(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    return TScriptValue(Channels(ctx, c, {c.Channels == 1 ? 1 : 2}));
}

TScriptValue MixAudio(TCallContext& ctx) {
    // Both clips must agree in channels and rate, since the merged inputs are mixed channel by
    // channel.
    const TClip& a = ctx.Clip(0);
    const TClip& b = ctx.Clip(1);
    NeedAudio(ctx, a);
    NeedAudio(ctx, b);
    if (a.Channels != b.Channels) ctx.Fail("the clips must have the same number of channels");
    if (a.SampleRate != b.SampleRate) ctx.Fail("the clips must have the same sample rate");
    const double f1 = ctx.Float(2, 0.5);
    // clip2_factor defaults to what is left of 1 after clip1_factor, so 0.7 gives 0.3.
    const double f2 = ctx.Float(3, 1.0 - f1);
    std::string map = LayoutName(a.Channels);
    // amerge puts the second clip's channels after the first's, so output channel i mixes input
    // channels i and Channels + i; for stereo, c0 takes c0 and c2, c1 takes c1 and c3.
    for (int i = 0; i < a.Channels; ++i)
        map += "|c" + std::to_string(i) + "=" + Num(f1) + "*c" + std::to_string(i) + "+" + Num(f2) + "*c" +
               std::to_string(a.Channels + i);
    auto clip = Copy(a);
    // The mix is counted as long as the shorter of the two sounds.
    clip->SampleCount = std::min(a.SampleCount, b.SampleCount);
    clip->Audio = Node(false, FilterText("amerge", {{"inputs", "2"}}) + "," + FilterText("pan", {{"", map}}),
                       {a.Audio, b.Audio});
    return TScriptValue(TClipPtr(clip));
}

TScriptValue MergeChannels(TCallContext& ctx) {
    std::vector<TStreamNodePtr> inputs;
    int total = 0;
    const TClip& first = ctx.Clip(0);
    NeedAudio(ctx, first);
    int64_t samples = first.SampleCount;
    // The loop starts at the first clip as well, so it is the first input and its channels come
    // first in the merge.
    for (size_t i = 0; i < ctx.Args.size(); ++i) {
        if (!ctx.Has(i)) continue;
        const TClip& c = ctx.Clip(i);
        NeedAudio(ctx, c);
        if (c.SampleRate != first.SampleRate) ctx.Fail("the clips must have the same sample rate");
        inputs.push_back(c.Audio);
        total += c.Channels;
        samples = std::min(samples, c.SampleCount);
    }
    auto clip = Copy(first);
    clip->Channels = total;
    clip->SampleCount = samples;
    // A single clip needs no filter: only its counts were copied.
    if (inputs.size() == 1) return TScriptValue(TClipPtr(clip));
    std::string map = LayoutName(total);
    // pan only names the combined layout here and passes every channel through in place: mono plus
    // stereo makes three channels.
    for (int i = 0; i < total; ++i)
        map += "|c" + std::to_string(i) + "=c" + std::to_string(i);
    clip->Audio = Node(false,
                       FilterText("amerge", {{"inputs", Num(static_cast<long long>(inputs.size()))}}) + "," +
                           FilterText("pan", {{"", map}}),
                       inputs);
    return TScriptValue(TClipPtr(clip));
}

TScriptValue Amplify(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    NeedAudio(ctx, c);
    auto clip = Copy(c);
    clip->Audio =
        Node(false, FilterText("volume", {{"volume", Num(ctx.Float(1))}, {"precision", "float"}}), {c.Audio});
    return TScriptValue(TClipPtr(clip));
}

TScriptValue ResampleAudio(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    // The new rate is num / den in integer division, so 88200 over 2 gives 44100.
    const long long num = ctx.Int(1), den = ctx.Int(2, 1);
    if (num <= 0 || den <= 0) ctx.Fail("the sample rate must be above 0");
    const int rate = static_cast<int>(num / den);
    // With no audio or no change the argument itself is returned, with no new node.
    if (!c.HasAudio() || rate == c.SampleRate) return ctx.Args[0];
    auto clip = Copy(c);
    // The count follows the rate: 441000 samples at 44100 Hz become 480000 at 48000 Hz.
    clip->SampleCount = av_rescale_rnd(c.SampleCount, rate, c.SampleRate, AV_ROUND_NEAR_INF);
    if (clip->SampleCount < 0 || clip->SampleCount > kMaxSamples) ctx.Fail("the clip would be too long");
    clip->SampleRate = rate;
    clip->Audio = Node(false, FilterText("aresample", {{"", Num(rate)}}), {c.Audio});
    return TScriptValue(TClipPtr(clip));
}

// ---- Picture --------------------------------------------------------------------------------

void NeedEven(const TCallContext& ctx, const TClip& c, std::initializer_list<long long> values,
              const char* what) {
    // Only 4:2:0 clips have half-size colour planes, so other formats take odd values.
    if (!IsYV12(c)) return;
    for (long long v : values)
        if (v % 2 != 0) ctx.Fail(std::string("YV12 images can only be ") + what + " by even numbers");
}

// A width or height of 0 or less counts from the right or bottom edge: 720 wide, left 8, width -8
// gives 720 - 8 - 8 = 704.
TScriptValue Crop(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    NeedVideo(ctx, c);
    const long long left = ctx.Int(1), top = ctx.Int(2);
    long long width = ctx.Int(3), height = ctx.Int(4);
    if (width <= 0) width = c.Width - left + width;
    if (height <= 0) height = c.Height - top + height;
    // Each bound is checked on the converted values, so a negative result or a window past the
    // edge fails before the evenness check.
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > c.Width || top + height > c.Height)
        ctx.Fail("you cannot use crop to enlarge or 'shift' a clip");
    NeedEven(ctx, c, {left, top, width, height}, "cropped");
    auto clip = Copy(c);
    clip->Width = static_cast<int>(width);
    clip->Height = static_cast<int>(height);
    // exact=1 keeps the offsets and size as given instead of letting crop round them to the colour
    // subsampling.
    clip->Video =
        Node(true,
             FilterText(
                 "crop",
                 {{"w", Num(width)}, {"h", Num(height)}, {"x", Num(left)}, {"y", Num(top)}, {"exact", "1"}}),
             {c.Video});
    return TScriptValue(TClipPtr(clip));
}

TScriptValue AddBorders(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    NeedVideo(ctx, c);
    long long l = ctx.Int(1), t = ctx.Int(2), r = ctx.Int(3), b = ctx.Int(4);
    if (l < 0 || t < 0 || r < 0 || b < 0) ctx.Fail("borders cannot be negative");
    if (IsYV12(c)) {
        // Half-size colour planes take even borders: left and top round down, right and bottom up.
        l &= ~1LL;
        t &= ~1LL;
        r = (r + 1) & ~1LL;
        b = (b + 1) & ~1LL;
    }
    // No border at all, after rounding, returns the argument unchanged.
    if (l + t + r + b == 0) return ctx.Args[0];
    // The new size is checked before it is cast to int for the clip.
    CheckSize(ctx, c.Width + l + r, c.Height + t + b, "the size");
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%06llX", ctx.Int(5, 0) & 0xFFFFFF);
    auto clip = Copy(c);
    clip->Width = static_cast<int>(c.Width + l + r);
    clip->Height = static_cast<int>(c.Height + t + b);
    clip->Video = Node(true,
                       FilterText("pad", {{"w", Num(static_cast<long long>(clip->Width))},
                                          {"h", Num(static_cast<long long>(clip->Height))},
                                          {"x", Num(l)},
                                          {"y", Num(t)},
                                          {"color", colour}}),
                       {c.Video});
    return TScriptValue(TClipPtr(clip));
}

TScriptValue LanczosResize(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    NeedVideo(ctx, c);
    const long long w = ctx.Int(1), h = ctx.Int(2);
    // The target size is checked and must be even for 4:2:0 before the same-size shortcut below.
    if (w <= 0 || h <= 0) ctx.Fail("the target size must be above 0");
    CheckSize(ctx, w, h, "the target size");
    NeedEven(ctx, c, {w, h}, "resized");
    if (w == c.Width && h == c.Height) return ctx.Args[0];
    auto clip = Copy(c);
    clip->Width = static_cast<int>(w);
    clip->Height = static_cast<int>(h);
    // The scaler keeps the display shape by changing the pixel shape, as FFmpeg's scale does.
    av_reduce(&clip->SampleAspect.num, &clip->SampleAspect.den, int64_t(c.SampleAspect.num) * h * c.Width,
              int64_t(c.SampleAspect.den) * w * c.Height, INT_MAX);
    clip->Video =
        Node(true, FilterText("scale", {{"w", Num(w)}, {"h", Num(h)}, {"flags", "lanczos"}}), {c.Video});
    return TScriptValue(TClipPtr(clip));
}

TScriptValue ChangeFPS(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    NeedVideo(ctx, c);
    // An integer numerator with a denominator is read as a fraction, anything else as a decimal
    // rate through RateOf.
    AVRational rate = ctx.Has(2) && ctx[1].IsInt()
                          ? AVRational{static_cast<int>(ctx.Int(1)), static_cast<int>(ctx.Int(2))}
                          : RateOf(ctx.Float(1));
    if (rate.num <= 0 || rate.den <= 0) ctx.Fail("the frame rate must be above 0");
    // Reducing first makes 60/2 equal 30/1, so asking for the clip's own rate returns it
    // unchanged.
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT_MAX);
    if (av_cmp_q(rate, c.FrameRate) == 0) return ctx.Args[0];
    auto clip = Copy(c);
    clip->FrameRate = rate;
    // The count scales with the rate: 100 frames at 25 fps become 200 at 50 fps.
    clip->FrameCount =
        CheckedFrames(ctx, av_rescale_rnd(c.FrameCount, int64_t(rate.num) * c.FrameRate.den,
                                          int64_t(rate.den) * c.FrameRate.num, AV_ROUND_NEAR_INF));
    clip->Video = ConvertRate(c.Video, rate, clip->FrameCount);
    return TScriptValue(TClipPtr(clip));
}

TScriptValue ConvertToYV12(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    NeedVideo(ctx, c);
    // Any 4:2:0 clip, full range included, is returned as it is.
    if (IsYV12(c)) return ctx.Args[0];
    // 4:2:0 halves the colour planes both ways, so odd sizes cannot be converted.
    if (c.Width % 2 || c.Height % 2) ctx.Fail("a YV12 image must have an even width and height");
    auto clip = Copy(c);
    clip->PixelFormat = AV_PIX_FMT_YUV420P;
    clip->Video = Node(true, FilterText("format", {{"", "yuv420p"}}), {c.Video});
    return TScriptValue(TClipPtr(clip));
}

TScriptValue FlipVertical(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    NeedVideo(ctx, c);
    auto clip = Copy(c);
    // The picture is mirrored top to bottom; size, rate and counts are unchanged.
    clip->Video = Node(true, "vflip", {c.Video});
    return TScriptValue(TClipPtr(clip));
}

// The display shape of a clip, which the encoder writes as the output's aspect.
TScriptValue AssumeDisplayRatio(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    NeedVideo(ctx, c);
    const double ratio = ctx.Float(1);
    // The negated test also refuses NaN, which fails every comparison.
    if (!(ratio > 0) || ratio > 100) ctx.Fail("the display ratio must be a positive number");
    // The ratio becomes a fraction with a denominator of at most 10000: 1.7777… gives 16/9.
    const AVRational dar = av_d2q(ratio, 10000);
    auto clip = Copy(c);
    // Pixel shape = display ratio x height / width: 16/9 on 720x480 gives 7680/6480, reduced to
    // 32/27.
    av_reduce(&clip->SampleAspect.num, &clip->SampleAspect.den, int64_t(dar.num) * c.Height,
              int64_t(dar.den) * c.Width, INT_MAX);
    clip->Video = Node(true, FilterText("setdar", {{"", Rate(dar)}}), {c.Video});
    return TScriptValue(TClipPtr(clip));
}

// first and last frame, both kept; last 0 is the clip's end, a negative last a frame count.
TScriptValue Trim(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    // A negative first frame is taken as 0 below.
    long long first = ctx.Int(1), last = ctx.Int(2);
    const long long frames = c.HasVideo() ? c.FrameCount : 0;
    if (first < 0) first = 0;
    // last 0 means the last frame; a negative last counts frames from first: first 10 and last -5
    // give last 14, 5 frames.
    if (last == 0)
        last = frames - 1;
    else if (last < 0)
        last = first - last - 1;
    // A last frame past the end is cut to the clip's last frame rather than failing.
    last = std::min(last, frames - 1);
    // A clip without video has 0 frames, so every trim of it fails; the message quotes the values
    // as given.
    if (!c.HasVideo() || first > last)
        ctx.Fail("the frames " + std::to_string(ctx.Int(1)) + " to " + std::to_string(ctx.Int(2)) +
                 " are not in the clip (it has " + std::to_string(frames) + ")");
    auto clip = Copy(c);
    clip->FrameCount = last - first + 1;
    // Frame numbers become microseconds for the subtitle layers: frame 50 at 25 fps is 2,000,000
    // µs.
    clip->Subtitles = TrimLayers(c.Subtitles, av_rescale_q(first, av_inv_q(c.FrameRate), AVRational{1, 1000000}),
                                 av_rescale_q(last + 1, av_inv_q(c.FrameRate), AVRational{1, 1000000}));
    clip->Video = Node(true,
                       FilterText("trim", {{"start_frame", Num(first)}, {"end_frame", Num(last + 1)}}) + "," +
                           FilterText("setpts", {{"", "PTS-STARTPTS"}}),
                       {c.Video});
    if (c.HasAudio()) {
        // The sound is cut at the samples matching the frames' times and never past the clip's own
        // sample count.
        const int64_t from = SamplesFor(first, c.FrameRate, c.SampleRate);
        const int64_t to = std::min<int64_t>(SamplesFor(last + 1, c.FrameRate, c.SampleRate), c.SampleCount);
        clip->SampleCount = std::max<int64_t>(0, to - from);
        clip->Audio = Node(false,
                           FilterText("atrim", {{"start_sample", Num(static_cast<long long>(from))},
                                                {"end_sample", Num(static_cast<long long>(to))}}) +
                               "," + FilterText("asetpts", {{"", "PTS-STARTPTS"}}),
                           {c.Audio});
    }
    return TScriptValue(TClipPtr(clip));
}

// ---- Text and subtitles ---------------------------------------------------------------------

TScriptValue Subtitle(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    NeedVideo(ctx, c);
    // Positions: text 1, x 2, y 3, first and last frame 4 and 5, font 6, size 7, colours 8 and 9.
    const double size = ctx.Float(7, 18);
    if (!(size > 0)) ctx.Fail("the size must be above 0");
    const double x = ctx.Float(2, 8);
    // y is the baseline, so drawtext's y subtracts the font's ascent to place the top.
    const double y = ctx.Float(3, size); // the text's baseline
    char colour[16], halo[16];
    // Text colour defaults to 0xFFFF00 and the halo to black, each cut to 24 bits.
    std::snprintf(colour, sizeof colour, "0x%06llX", ctx.Int(8, 0xFFFF00) & 0xFFFFFF);
    std::snprintf(halo, sizeof halo, "0x%06llX", ctx.Int(9, 0) & 0xFFFFFF);
    // expansion none makes drawtext show % sequences literally instead of expanding them.
    TArgs args = {{"text", ctx.String(1)}, {"expansion", "none"}, {"font", ctx.String(6, "Arial")},
                  {"fontsize", Num(size)}, {"fontcolor", colour}, {"bordercolor", halo},
                  {"borderw", "1"},        {"x", Num(x)},         {"y", Num(y) + "-ascent"}};
    // Only when a frame range is given; an open end defaults to 0 or to the last frame, and
    // between includes both ends.
    if (ctx.Has(4) || ctx.Has(5))
        args.push_back(
            {"enable", "between(n," + Num(ctx.Int(4, 0)) + "," + Num(ctx.Int(5, c.FrameCount - 1)) + ")"});
    auto clip = Copy(c);
    clip->Video = Node(true, FilterText("drawtext", args), {c.Video});
    return TScriptValue(TClipPtr(clip));
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // Only a regular file counts; a folder or a device of that name does not.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The clip with one more subtitle to burn in. A file the user chose replaces the subtitles the
// source brings along: two subtitles over each other could not be read.
std::shared_ptr<TClip> WithSubtitle(const TClip& c, std::shared_ptr<const TSubtitleSource> src) {
    auto clip = Copy(c);
    // Only layers whose source is flagged Embedded are removed; subtitles added earlier by TextSub
    // or VobSub stay.
    std::erase_if(clip->Subtitles, [](const TSubtitleLayer& l) { return l.Source && l.Source->Embedded; });
    clip->Subtitles.push_back(WholeLayer(std::move(src)));
    return clip;
}

TScriptValue TextSub(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    NeedVideo(ctx, c);
    const std::string path = ctx.Ev.Resolve(ctx.String(1));
    const std::string named = "the subtitle file \"" + ctx.String(1) + "\"";
    // Opened without waiting and read within a subtitle's limit: a pipe or a device named here
    // would hold the script, or fill the memory.
    TRegularFile file(path);
    if (!file.Check().Ok()) ctx.Fail("cannot open " + named + ": " + file.Check().Reason);
    // The size is refused first, so a large file is never read into memory.
    const uint64_t most = MaxBytesOf(TFileKind::Subtitle);
    if (file.Size() > most)
        ctx.Fail(named + " is too large for a text subtitle (" + Num(static_cast<long long>(file.Size() >> 20)) +
                 " MB; at most " + SizeText(most) + ")");
    std::string bytes;
    if (const TFileCheck read = file.ReadAll(TFileKind::Subtitle, bytes); !read.Ok())
        ctx.Fail("cannot read " + named + ": " + read.Reason);
    // The style, character set included, comes from ReadSubtitleStyle for the file's path.
    const TSubtitleStyle style = ReadSubtitleStyle(path);
    const TSubtitleText text = DecodeSubtitle(bytes, style.Charset);
    // Any problem the decoder reports fails the call with the file named.
    if (!text.Problem.empty()) ctx.Fail(named + " " + text.Problem);
    // libass reads UTF-8 only; anything else goes to it as a private UTF-8 copy, so that
    // the renderer's own character set support and stray bytes cannot lose the text.
    std::shared_ptr<TTempTextFile> copy;
    // The file is used as it stands only when it is UTF-8 already, nothing was replaced and it has
    // no byte-order mark at its start.
    const bool asIs = text.Charset == "UTF-8" && text.Replaced == 0 && bytes.rfind("\xEF\xBB\xBF", 0) != 0;
    if (!asIs) {
        // The suffix is taken only when the last dot comes after the last slash, so "dir.v2/subs"
        // gets ".srt" rather than ".v2/subs".
        const size_t dot = path.find_last_of("./");
        const std::string suffix = dot != std::string::npos && path[dot] == '.' ? path.substr(dot) : ".srt";
        try {
            // The copy goes into the script's folder; its constructor's exception becomes a script
            // error.
            copy = std::make_shared<TTempTextFile>(ctx.Ev.ScriptFolder(), "subtitle-utf8", suffix, text.Utf8);
        } catch (const std::exception& e) {
            ctx.Fail(e.what());
        }
    }
    // What the renderer will read must open as a subtitle now, with FFmpeg's reason if it does
    // not: found only while converting, it would fail the task midway with vaguer words.
    {
        const std::string opened = copy ? copy->Path() : path;
        std::string why;
        InputFormatPtr probe = OpenInput(opened, {}, &why);
        if (!probe) {
            // FFmpeg's reason starts with the path; it is cut off since the message already names
            // the file.
            if (why.rfind(opened + ": ", 0) == 0) why.erase(0, opened.size() + 2);
            ctx.Fail(named + " cannot be read as a subtitle: " + why);
        }
        // This text shadows the decoded text above; it only records whether some stream is a
        // subtitle stream.
        bool text = false;
        for (unsigned i = 0; i < probe->nb_streams && !text; ++i)
            text = probe->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
        if (!text) ctx.Fail(named + " holds no subtitle stream");
    }
    auto src = std::make_shared<TSubtitleSource>();
    src->Kind = TSubtitleSource::TKind::Text;
    src->Path = copy ? copy->Path() : path;
    src->ForceStyle = style.ForceStyle;
    src->StyleFromProgram = style.FromStyleFile;
    src->CanvasWidth = c.Width;
    src->CanvasHeight = c.Height;
    src->Name = "\"" + ctx.String(1) + "\"";
    // The source holds the temporary copy, so it lasts as long as the clip's subtitle does.
    src->Keep = copy;
    return TScriptValue(TClipPtr(WithSubtitle(c, std::move(src))));
}

TScriptValue VobSub(TCallContext& ctx) {
    const TClip& c = ctx.Clip(0);
    NeedVideo(ctx, c);
    // The pair's index, named in either case (the pictures' name follows the index's).
    std::string idx = ctx.Ev.Resolve(ctx.String(1)) + ".idx";
    // The name gets ".idx", or ".IDX" when only that one exists: "movie" tries "movie.idx" and
    // then "movie.IDX".
    if (!FileExists(idx) && FileExists(idx.substr(0, idx.size() - 4) + ".IDX")) idx = idx.substr(0, idx.size() - 4) + ".IDX";
    if (const TFileCheck check = CheckRegularFile(idx); !check.Ok())
        ctx.Fail("cannot open the subtitle index \"" + ctx.String(1) + ".idx\": " + check.Reason);
    try {
        TSubtitlePictures::CheckVobSub(idx); // a missing or unreadable .sub fails here, not in silence
    } catch (const std::exception& e) {
        ctx.Fail(e.what());
    }
    auto src = std::make_shared<TSubtitleSource>();
    src->Kind = TSubtitleSource::TKind::Pictures;
    src->Path = idx;
    src->CanvasWidth = c.Width;
    src->CanvasHeight = c.Height;
    src->Name = "\"" + ctx.String(1) + ".idx\"";
    return TScriptValue(TClipPtr(WithSubtitle(c, std::move(src))));
}

// ---- Properties -----------------------------------------------------------------------------

TScriptValue Width(TCallContext& ctx) {
    return TScriptValue(ctx.Clip(0).Width);
}
TScriptValue Height(TCallContext& ctx) {
    return TScriptValue(ctx.Clip(0).Height);
}
TScriptValue FrameCount(TCallContext& ctx) {
    return TScriptValue(static_cast<long long>(ctx.Clip(0).FrameCount));
}
TScriptValue FrameRate(TCallContext& ctx) {
    // A double, so 30000/1001 answers 29.97002997…
    return TScriptValue(av_q2d(ctx.Clip(0).FrameRate));
}
TScriptValue AudioChannels(TCallContext& ctx) {
    return TScriptValue(ctx.Clip(0).Channels);
}
TScriptValue AudioRate(TCallContext& ctx) {
    return TScriptValue(ctx.Clip(0).SampleRate);
}
TScriptValue IsYV12Fn(TCallContext& ctx) {
    return TScriptValue(IsYV12(ctx.Clip(0)));
}
TScriptValue IsRGB32(TCallContext& ctx) {
    return TScriptValue(ctx.Clip(0).PixelFormat == AV_PIX_FMT_BGRA);
}
TScriptValue HasVideo(TCallContext& ctx) {
    return TScriptValue(ctx.Clip(0).HasVideo());
}
TScriptValue HasAudio(TCallContext& ctx) {
    return TScriptValue(ctx.Clip(0).HasAudio());
}

// ---- Script and values ----------------------------------------------------------------------

TScriptValue SetMemoryMax(TCallContext& ctx) {
    // Changes nothing; it answers the amount given, or 0.
    return TScriptValue(ctx.Int(0, 0));
}

TScriptValue SetWorkingDir(TCallContext& ctx) {
    ctx.Ev.SetWorkingDir(ctx.String(0), ctx.Line);
    return TScriptValue(0);
}

TScriptValue Import(TCallContext& ctx) {
    return ctx.Ev.Import(ctx.String(0), ctx.Line);
}

TScriptValue LoadPlugin(TCallContext& ctx) {
    ctx.Ev.LoadPlugin(ctx.String(0), ctx.Line);
    // The answer is an empty string, not a clip.
    return TScriptValue(std::string());
}

TScriptValue Eval(TCallContext& ctx) {
    // The text is evaluated in the caller's variables, starting at the line where the argument
    // stands.
    return ctx.Ev.EvalText(ctx.String(0), ctx.ArgLines[0]);
}

TScriptValue IsStringFn(TCallContext& ctx) {
    return TScriptValue(ctx[0].IsString());
}
TScriptValue IsIntFn(TCallContext& ctx) {
    return TScriptValue(ctx[0].IsInt());
}
TScriptValue IsFloatFn(TCallContext& ctx) {
    return TScriptValue(ctx[0].IsFloat());
}
TScriptValue IsBoolFn(TCallContext& ctx) {
    return TScriptValue(ctx[0].IsBool());
}
TScriptValue IsClipFn(TCallContext& ctx) {
    return TScriptValue(ctx[0].IsClip());
}
TScriptValue DefinedFn(TCallContext& ctx) {
    return TScriptValue(ctx[0].Defined());
}
TScriptValue DefaultFn(TCallContext& ctx) {
    // The second argument is returned only when the first is undefined.
    return ctx[0].Defined() ? ctx[0] : ctx[1];
}
TScriptValue FloatFn(TCallContext& ctx) {
    return TScriptValue(ctx.Float(0));
}
// A float outside the 32-bit range (or no number at all) has no int to become.
long long WholeNumber(const TCallContext& ctx, double v) {
    // The open bounds let every value that rounds or truncates into the 32-bit range through:
    // Int(2147483647.6) truncates to 2147483647 and passes, Round of it gives 2147483648 and
    // fails. NaN fails both comparisons and is refused as well.
    if (!(v > -2147483649.0 && v < 2147483648.0)) ctx.Fail("the value " + Num(v) + " does not fit an int");
    return static_cast<long long>(v);
}
TScriptValue IntFn(TCallContext& ctx) {
    return TScriptValue(WholeNumber(ctx, std::trunc(ctx.Float(0))));
}
TScriptValue RoundFn(TCallContext& ctx) {
    return TScriptValue(WholeNumber(ctx, std::round(ctx.Float(0))));
}

// A number read from the start of a text ("1.778", " 16"); 0 when there is none.
TScriptValue Value(TCallContext& ctx) {
    const std::string& t = ctx.String(0);
    size_t i = 0;
    // Leading spaces and tabs are skipped, since from_chars accepts neither them nor a '+'.
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    double v = 0;
    const char* begin = t.data() + i;
    if (i < t.size() && t[i] == '+') ++begin;
    // Parsing stops at the first character that is not part of the number: " 16abc" gives 16. When
    // nothing parses, v stays 0.
    std::from_chars(begin, t.data() + t.size(), v);
    return TScriptValue(v);
}

TScriptValue StringFn(TCallContext& ctx) {
    const TScriptValue& v = ctx[0];
    if (v.IsString()) return v;
    if (v.IsInt()) return TScriptValue(Num(v.AsInt()));
    if (v.IsFloat()) return TScriptValue(Num(v.AsFloat()));
    if (v.IsBool()) return TScriptValue(std::string(v.AsBool() ? "true" : "false"));
    // Fail throws, so a clip or an undefined value never reaches the end of the function.
    ctx.Fail("cannot write a " + std::string(v.TypeName()) + " as text");
}

TScriptValue StrLen(TCallContext& ctx) {
    // The length is in bytes, not characters.
    return TScriptValue(static_cast<long long>(ctx.String(0).size()));
}

// 1-based position of the first occurrence, 0 when absent.
TScriptValue FindStr(TCallContext& ctx) {
    // memmem runs in linear time; std::string::find can take the product of both lengths.
    const std::string& text = ctx.String(0);
    const std::string& find = ctx.String(1);
    // An empty search text is found at position 1.
    if (find.empty()) return TScriptValue(1LL);
    const void* at = memmem(text.data(), text.size(), find.data(), find.size());
    // The offset becomes 1-based: FindStr("abcabc", "ca") gives 3.
    return TScriptValue(at ? static_cast<long long>(static_cast<const char*>(at) - text.data()) + 1 : 0LL);
}

TScriptValue LeftStr(TCallContext& ctx) {
    // A negative length gives an empty text; substr cuts a length past the end.
    const long long n = std::max(0LL, ctx.Int(1));
    return TScriptValue(ctx.String(0).substr(0, static_cast<size_t>(n)));
}

TScriptValue MidStr(TCallContext& ctx) {
    const std::string& t = ctx.String(0);
    // A start below 1 counts as 1, one past the end gives an empty text, and a length left out
    // takes the rest: MidStr("hello", 2, 3) gives "ell".
    const long long start = std::max(1LL, ctx.Int(1));
    if (static_cast<size_t>(start) > t.size()) return TScriptValue(std::string());
    const long long n = ctx.Has(2) ? std::max(0LL, ctx.Int(2)) : static_cast<long long>(t.size());
    return TScriptValue(t.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

TScriptValue LCase(TCallContext& ctx) {
    return TScriptValue(Lower(ctx.String(0)));
}

// Each entry is name, owning plugin (empty for the core), parameters and handler. A parameter is
// type:name with '?' when optional, and its place in the string is the index the handler reads.
// Parameters a handler never reads are accepted and have no effect. Two names may share one
// handler.
const TFunctionEntry kFunctions[] = {
    // Script and values.
    {"SetMemoryMax", "", "i:amount?", SetMemoryMax},
    {"SetWorkingDir", "", "s:path", SetWorkingDir},
    {"Import", "", "s:path", Import},
    {"LoadPlugin", "", "s:path", LoadPlugin},
    {"Eval", "", "s:expression s:name?", Eval},
    {"IsString", "", ".:value", IsStringFn},
    {"IsInt", "", ".:value", IsIntFn},
    {"IsFloat", "", ".:value", IsFloatFn},
    {"IsBool", "", ".:value", IsBoolFn},
    {"IsClip", "", ".:value", IsClipFn},
    {"Defined", "", ".:value", DefinedFn},
    {"Default", "", ".:value .:default", DefaultFn},
    {"Float", "", "f:value", FloatFn},
    {"Int", "", "f:value", IntFn},
    {"Round", "", "f:value", RoundFn},
    {"Value", "", "s:text", Value},
    {"String", "", ".:value", StringFn},
    {"StrLen", "", "s:text", StrLen},
    {"FindStr", "", "s:text s:find", FindStr},
    {"LeftStr", "", "s:text i:length", LeftStr},
    {"MidStr", "", "s:text i:start i:length?", MidStr},
    {"LCase", "", "s:text", LCase},
    // Sources.
    {"DirectShowSource", "",
     "s:filename f:fps? b:seek? b:audio? b:video? b:convertfps? b:seekzero? i:timeout? s:pixel_type? "
     "i:framecount? "
     "s:logfile? i:logmask?",
     DirectShowSource},
    {"Blackness", "",
     "c:clip? i:length? i:width? i:height? s:pixel_type? f:fps? i:fps_denominator? i:audio_rate? i:channels? "
     "i:color? b:stereo? s:sample_type?",
     Blackness},
    {"BlankClip", "",
     "c:clip? i:length? i:width? i:height? s:pixel_type? f:fps? i:fps_denominator? i:audio_rate? i:channels? "
     "i:color? b:stereo? s:sample_type?",
     Blackness},
    {"FFIndex", "ffms2",
     "s:source s:cachefile? i:indexmask? i:dumpmask? s:audiofile? i:errorhandling? b:overwrite? b:utf8? "
     "s:demuxer?",
     FFIndex},
    {"FFVideoSource", "ffms2",
     "s:source i:track? b:cache? s:cachefile? i:fpsnum? i:fpsden? i:threads? s:timecodes? i:seekmode? "
     "i:rffmode? "
     "i:width? i:height? s:resizer? s:colorspace? b:utf8? s:varprefix?",
     FFVideoSource},
    {"FFAudioSource", "ffms2", "s:source i:track? b:cache? s:cachefile? i:adjustdelay? b:utf8? s:varprefix?",
     FFAudioSource},
    // Audio.
    {"AudioDub", "", "c:video c:audio", AudioDub},
    {"GetChannel", "", "c:clip i:channel i:channel2? i:channel3? i:channel4? i:channel5? i:channel6?",
     GetChannel},
    {"GetChannels", "", "c:clip i:channel i:channel2? i:channel3? i:channel4? i:channel5? i:channel6?",
     GetChannel},
    {"GetLeftChannel", "", "c:clip", GetLeftChannel},
    {"GetRightChannel", "", "c:clip", GetRightChannel},
    {"MixAudio", "", "c:clip1 c:clip2 f:clip1_factor? f:clip2_factor?", MixAudio},
    {"MergeChannels", "", "c:clip1 c:clip2? c:clip3? c:clip4? c:clip5? c:clip6? c:clip7? c:clip8?",
     MergeChannels},
    {"Amplify", "", "c:clip f:amount", Amplify},
    {"ResampleAudio", "", "c:clip i:new_rate_numerator i:new_rate_denominator?", ResampleAudio},
    // Picture.
    {"Crop", "", "c:clip i:left i:top i:width i:height b:align?", Crop},
    {"AddBorders", "", "c:clip i:left i:top i:right i:bottom i:color?", AddBorders},
    {"LanczosResize", "",
     "c:clip i:target_width i:target_height f:src_left? f:src_top? f:src_width? f:src_height?",
     LanczosResize},
    {"ChangeFPS", "", "c:clip f:numerator i:denominator? b:linear?", ChangeFPS},
    {"ConvertToYV12", "", "c:clip b:interlaced? s:matrix?", ConvertToYV12},
    {"FlipVertical", "", "c:clip", FlipVertical},
    {"AssumeDisplayRatio", "", "c:clip f:ratio", AssumeDisplayRatio},
    {"Trim", "", "c:clip i:first_frame i:last_frame b:pad?", Trim},
    // Text and subtitles.
    {"Subtitle", "",
     "c:clip s:text f:x? f:y? i:first_frame? i:last_frame? s:font? f:size? i:text_color? i:halo_color? "
     "i:align? "
     "i:spc? i:lsp? f:font_width? f:font_angle? b:interlaced?",
     Subtitle},
    {"TextSub", "vsfilter", "c:clip s:file i:charset? f:fps? s:vfr?", TextSub},
    {"VobSub", "vsfilter", "c:clip s:file", VobSub},
    // Properties.
    {"Width", "", "c:clip", Width},
    {"Height", "", "c:clip", Height},
    {"FrameCount", "", "c:clip", FrameCount},
    {"FrameRate", "", "c:clip", FrameRate},
    {"AudioChannels", "", "c:clip", AudioChannels},
    {"AudioRate", "", "c:clip", AudioRate},
    {"IsYV12", "", "c:clip", IsYV12Fn},
    {"IsRGB32", "", "c:clip", IsRGB32},
    {"HasVideo", "", "c:clip", HasVideo},
    {"HasAudio", "", "c:clip", HasAudio},
};

} // namespace

const TFunctionEntry* FindBuiltin(const std::string& name) {
    // Searched in order and case-insensitively; the first entry with the name wins.
    for (const TFunctionEntry& e : kFunctions)
        if (strcasecmp(e.Name, name.c_str()) == 0) return &e;
    return nullptr;
}

std::vector<TParamSpec> ParamsOf(const TFunctionEntry& entry) {
    std::vector<TParamSpec> out;
    const std::string spec = entry.Params;
    size_t i = 0;
    while (i < spec.size()) {
        size_t end = spec.find(' ', i);
        if (end == std::string::npos) end = spec.size();
        const std::string item = spec.substr(i, end - i);
        // Items without a type letter and colon are skipped: "i:channel2?" gives type 'i',
        // optional, name "channel2", while the empty item between two spaces gives nothing.
        if (item.size() >= 3 && item[1] == ':') {
            TParamSpec p;
            p.Type = item[0];
            p.Optional = item.back() == '?';
            p.Name = Lower(item.substr(2, item.size() - 2 - (p.Optional ? 1 : 0)));
            out.push_back(p);
        }
        i = end + 1;
    }
    return out;
}

bool IsKnownPlugin(const std::string& baseName) {
    const std::string b = Lower(baseName);
    // Base names match case-insensitively; these are the two owners named in the table.
    return b == "ffms2" || b == "vsfilter";
}

TClipPtr Splice(const TClip& a, const TClip& b, int line, int column) {
    // Failures carry the '+' operator's position, since Splice is not a table function with a
    // TCallContext.
    auto fail = [&](const std::string& m) { throw TScriptError("Splice: " + m, line, column); };
    // The clips must match in which streams they have, and then in size, rate and format.
    if (a.HasVideo() != b.HasVideo()) fail("one clip has video and the other has not");
    if (a.HasAudio() != b.HasAudio()) fail("one clip has audio and the other has not");
    if (a.HasVideo()) {
        if (a.Width != b.Width || a.Height != b.Height)
            fail("the frame sizes do not match (" + std::to_string(a.Width) + "x" + std::to_string(a.Height) +
                 " and " + std::to_string(b.Width) + "x" + std::to_string(b.Height) + ")");
        if (av_cmp_q(a.FrameRate, b.FrameRate) != 0) fail("the frame rates do not match");
        if (a.PixelFormat != b.PixelFormat) fail("the colour formats do not match");
    }
    if (a.HasAudio() && (a.Channels != b.Channels || a.SampleRate != b.SampleRate))
        fail("the sound formats do not match");
    auto clip = std::make_shared<TClip>(a);
    if (a.HasVideo()) {
        // Each count is at most kMaxFrames, so the sum cannot overflow int64 before the check.
        clip->FrameCount = a.FrameCount + b.FrameCount; // both at most kMaxFrames
        if (clip->FrameCount > kMaxFrames)
            fail("the clip would have more than " + std::to_string(kMaxFrames) + " frames");
        TStreamNodePtr second = b.Video;
        // concat needs equal pixel shapes, so the second part is relabelled with the first's
        // shape.
        if (av_cmp_q(a.SampleAspect, b.SampleAspect) != 0)
            second = Node(true, FilterText("setsar", {{"", Rate(a.SampleAspect)}}), {b.Video});
        clip->Video =
            Node(true, FilterText("concat", {{"n", "2"}, {"v", "1"}, {"a", "0"}}), {a.Video, second});
        // The second part's subtitles are moved to start after the first part's duration.
        clip->Subtitles = SpliceLayers(a.Subtitles, a.DurationUs(), b.Subtitles, b.DurationUs());
    }
    if (a.HasAudio()) {
        // Each part's sound is made exactly as long as its picture, so the second part's sound
        // starts with its first frame.
        auto fit = [&](const TClip& c) -> std::pair<TStreamNodePtr, int64_t> {
            // A clip without video keeps its sound as it is; otherwise the sound is padded with
            // silence or cut to the picture's length: 250 frames at 25 fps and 48000 Hz make
            // 480000 samples.
            if (!c.HasVideo()) return {c.Audio, c.SampleCount};
            const int64_t n = SamplesFor(c.FrameCount, c.FrameRate, c.SampleRate);
            return {Node(false,
                         FilterText("apad", {{"whole_len", Num(static_cast<long long>(n))}}) + "," +
                             FilterText("atrim", {{"end_sample", Num(static_cast<long long>(n))}}),
                         {c.Audio}),
                    n};
        };
        auto [first, n1] = fit(a);
        auto [second, n2] = fit(b);
        // The sum is checked for overflow and against the sample limit before the sound is joined.
        if (__builtin_add_overflow(n1, n2, &clip->SampleCount) || clip->SampleCount > kMaxSamples)
            fail("the clip would be too long");
        clip->Audio =
            Node(false, FilterText("concat", {{"n", "2"}, {"v", "0"}, {"a", "1"}}), {first, second});
    }
    return clip;
}

void SetEmbeddedSubtitlesHidden(bool hidden) {
    // Affects sources made after the call; clips that already carry embedded subtitles keep them.
    gEmbeddedHidden.store(hidden);
}

bool EmbeddedSubtitlesHidden() {
    return gEmbeddedHidden.load();
}

} // namespace clivora::engine::script
