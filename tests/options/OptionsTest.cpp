// The option builders, the filter chain, the size estimate and the optimisation, from settings
// objects made here.
#include "editing/EditDefaults.h"
#include "options/AutoOptimize.h"
#include "options/OutputOptions.h"
#include "profiles/ProfileStr.h"
#include "tasks/TaskTreeModel.h"
#include "conversion/ListOptimize.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

// Builds a profile string of the form Cat||Key||Key||container||1&formats@size&video encoder&frame
// rate&video rate&sample rate&audio encoder&channels&audio rate+. The five-argument arg fills %1
// to %5, and each later single arg fills the lowest remaining placeholder, %6 to %9 in turn. The
// audio rate is appended as text before the closing +.
QString Profile(const QString& ff, const QString& formats, const QString& res, const QString& venc, const QString& fps,
                int vbr, int rate, const QString& aenc, int ch, const QString& abr) {
    return QStringLiteral("Cat||Key||Key||%1||1&%2@%3&%4&%5&%6&%7&%8&%9&")
               .arg(ff, formats, res, venc, fps)
               .arg(vbr)
               .arg(rate)
               .arg(aenc)
               .arg(ch) +
           abr + u'+';
}

// The base profile: 640*480 x264 at 1000 kbit/s, the source's own frame rate, AAC stereo at 44100
// Hz and 128 kbit/s.
const QString kWorked = Profile("mp4", "MP4", "640*480", "x264", "Original", 1000, 44100, "aac", 2, "128");
// Has no size, video encoder or frame rate and a video rate of 0; the build marks it video-less
// with -vn.
const QString kAudioOnly = Profile("mp3", "MP3", "", "", "", 0, 44100, "mp3", 2, "192");

// One task's settings S and its build context. The file hooks are fakes: FileExists looks in
// files, and RemoveFile records each path in removed before dropping it from files.
struct BuildFixture : ::testing::Test {
    TOutFileSet S;
    TBuildContext ctx;
    QSet<QString> files;
    QStringList removed;

    // EditDefaults is a global, so it is reset here; otherwise one test's changes would reach the
    // next. Tests also call SetUp themselves to go back to this base between scenarios.
    void SetUp() override {
        EditDefaults() = TEditDefaults{};
        S = TOutFileSet{};
        S.ProfileStr = kWorked;
        S.IFP_InputChannels = 2;
        S.IFP_VideoFrameRate = 25;
        // Source and target aspect are both 1.778, which WorkedExample expects back as -aspect
        // 1.778.
        S.IFP_DisplayAspectRatio = S.ChangeToDisplayAspectRatio = "1.778";
        // Index 0 means the source has video; -1 means it has none, as
        // PictureFiltersAndAudioOnlySources uses.
        S.IFP_FirstVideoStreamIndex = 0;
        S.IFP_VideoWidth = 1280;
        S.IFP_VideoHeight = 720;
        ctx = TBuildContext{};
        ctx.OutPath = "/out/";
        ctx.CPUThreadsCount = 4;
        ctx.MultiThreadingEncoding = true;
        // No library encoder exists by default, so the native encoder names are chosen.
        ctx.EncoderExists = [](const QString&) { return false; };
        ctx.FileExists = [this](const QString& p) { return files.contains(p); };
        ctx.RemoveFile = [this](const QString& p) {
            removed << p;
            return files.remove(p);
        };
    }
    // S is passed by reference and the build writes to it (the output name, the pad fields), so
    // repeated calls see earlier changes unless SetUp runs between them.
    QString Build(engine::TOutputOptions* out = nullptr) {
        engine::TOutputOptions OO;
        SetOutputOptions(OO, S, ctx);
        if (out)
            *out = OO;
        return QString::fromStdString(OO.Options);
    }
    // The text of the -vf chain, empty when there is none.
    QString Chain() {
        const QString o = Build();
        const qsizetype i = o.indexOf("-vf \"");
        // i + 5 skips the five characters of -vf " and section stops at the next quote, so ... -vf
        // "hue=s=1" -threads gives hue=s=1. Every call builds the options again.
        return i < 0 ? QString() : o.mid(i + 5).section('"', 0, 0);
    }
};

} // namespace

TEST_F(BuildFixture, WorkedExample) {
    engine::TOutputOptions OO;
    // The bit rates go to the engine in bits per second (1000k becomes 1000000). The output is
    // ~temp plus the container's extension inside OutPath, and it is written back into S as well.
    // -threads 4 comes from CPUThreadsCount with multithreaded encoding on.
    EXPECT_EQ(Build(&OO), " -b:v 1000k -b:a 128k -s 640x480 -filter:v yadif -f mp4 -ac 2 -ar 44100 -r 25.000 -c:a aac "
                          "-astrict experimental -c:v libx264 -vf \"hue=s=1\" -threads 4  -aspect 1.778 -sn");
    EXPECT_EQ(OO.mVideoBitrate, 1000000);
    EXPECT_EQ(OO.mAudioBitrate, 128000);
    EXPECT_EQ(OO.FileName, "/out/~temp.mp4");
    EXPECT_EQ(S.OutputFileName, "/out/~temp.mp4");
    // A library AAC encoder replaces the native one and needs no experimental switch.
    ctx.EncoderExists = [](const QString& n) { return n == "libvo_aacenc"; };
    const QString lib = Build();
    EXPECT_TRUE(lib.contains("-c:a libvo_aacenc -c:v"));
    EXPECT_FALSE(lib.contains("-astrict"));
}

TEST_F(BuildFixture, ProfileAndSourceRules) {
    // The profile asks for two channels, but a single source channel leaves -ac out.
    S.IFP_InputChannels = 1;
    EXPECT_FALSE(Build().contains("-ac ")); // a mono source never gets more channels

    SetUp();
    S.ProfileStr = kAudioOnly;
    engine::TOutputOptions OO;
    const QString audio = Build(&OO);
    // The size and rate come from the source (1280x720 at 25 fps), yet -vn turns video off, and
    // mDisableVideo carries the same choice to the engine.
    EXPECT_TRUE(audio.contains("-s 1280x720"));
    EXPECT_TRUE(audio.contains("-r 25.000"));
    EXPECT_TRUE(audio.contains("-vn"));
    EXPECT_TRUE(OO.mDisableVideo);

    SetUp();
    // The fix container with a RealVideo source: the source's 23.976 fps replaces the profile's
    // 30.
    S.ProfileStr = Profile("fix", "RM", "320*240", "realvideo", "30", 300, 44100, "rmaudio", 2, "64");
    S.IFP_IsRealVideo = true;
    S.IFP_VideoFrameRate = 23.976;
    EXPECT_TRUE(Build().contains("-r 23.976"));

    const struct {
        int rate;
        const char* expect;
    } flv[] = {{48000, "-ar 22050"}, {44100, "-ar 44100"}, {11025, "-ar 11025"}, {32000, "-ar 22050"}};
    for (const auto& c : flv) {
        SetUp();
        S.ProfileStr = Profile("flv", "FLV", "480*360", "flv video", "25", 600, c.rate, "mp3", 2, "96");
        EXPECT_TRUE(Build().contains(c.expect)) << c.rate;
    }
}

TEST_F(BuildFixture, DiscAndDeviceRules) {
    // dvd takes PAL for norm 1 and NTSC for norms 0 and 2. ndvd is NTSC whatever the norm; at norm
    // 1 it also caps rate and buffer at 6000k, and at norm 0 it uses 29.97 fps in place of the
    // profile's 25. pdvd is PAL with no cap. -target takes the place of -f, and every case gets
    // two B-frames.
    const struct {
        const char* ff;
        int norm;
        const char* has;
        const char* hasNot;
    } cases[] = {
        {"dvd", 0, "-target ntsc-dvd", "-f "},  {"dvd", 2, "-target ntsc-dvd", "-f "},
        {"dvd", 1, "-target pal-dvd", "-f "},   {"ndvd", 1, "-target ntsc-dvd -maxrate 6000k -bufsize 6000k", "-f "},
        {"pdvd", 0, "-target pal-dvd", "-maxrate"}, {"ndvd", 0, "-r 29.97", "-r 25"},
    };
    for (const auto& c : cases) {
        SetUp();
        S.ProfileStr = Profile(c.ff, "MPG", "720*576", "mpeg2video", "25", 6000, 48000, "ac3", 2, "192");
        S.grpNormItemIndex = c.norm;
        const QString o = Build();
        EXPECT_TRUE(o.contains(c.has)) << c.ff << c.norm << " " << o.toStdString();
        EXPECT_FALSE(o.contains(c.hasNot)) << c.ff << c.norm << " " << o.toStdString();
        EXPECT_TRUE(o.contains("-bf 2"));
    }
    SetUp();
    // The ipad2 container gets the high profile at level 31 and the ipod muxer.
    S.ProfileStr = Profile("ipad2", "MP4", "1280*720", "x264", "Original", 2500, 44100, "aac", 2, "160");
    const QString ipad = Build();
    EXPECT_TRUE(ipad.contains("-vprofile high -level 31"));
    EXPECT_TRUE(ipad.contains("-f ipod"));
}

TEST_F(BuildFixture, CutConstantRateThreadsAndFormats) {
    // Cut from 5 s to 15 s in microseconds: the 10 s length goes out as -t 00:00:10.000 followed
    // by -async 1, and as 10000000 in mTimeLength.
    S.chkCutClipChecked = true;
    S.trcPreviewSelStart = 5000000;
    S.trcPreviewSelEnd = 15000000;
    engine::TOutputOptions OO;
    EXPECT_TRUE(Build(&OO).contains("-t 00:00:10.000 -async 1"));
    EXPECT_EQ(OO.mTimeLength, 10000000);
    EXPECT_TRUE(OO.EnableCliped);

    SetUp();
    // Constant bit rate pins the minimum and maximum to the profile's 1000k, with a 459k buffer.
    S.EnabledCBR = true;
    EXPECT_TRUE(Build().contains("-minrate 1000k -maxrate 1000k -bufsize 459k"));

    // -threads is left out when only one CPU thread is counted, when multithreaded encoding is
    // off, and when the context is a join.
    for (int variant = 0; variant < 3; ++variant) {
        SetUp();
        if (variant == 0)
            ctx.CPUThreadsCount = 1;
        if (variant == 1)
            ctx.MultiThreadingEncoding = false;
        if (variant == 2)
            ctx.Join = true;
        EXPECT_FALSE(Build().contains("-threads")) << variant;
    }

    SetUp();
    // An RGB source adds -pix_fmt rgb32, and copy timestamps adds -async 1. The extra options land
    // after -threads 4 and before -aspect; their own leading blank makes the double spaces.
    S.IFP_Format = "RGB";
    S.chkCopyTimestampChecked = true;
    S.MyExtOptions = " -map 0:v -map 0:a:1";
    const QString o = Build();
    EXPECT_TRUE(o.contains("  -pix_fmt rgb32")); // the option's own blank makes two
    EXPECT_TRUE(o.contains("-async 1  -s"));
    EXPECT_TRUE(o.contains("-threads 4  -map 0:v -map 0:a:1 -aspect")) << o.toStdString();
    // The deinterlacer comes first; a later -vf takes its place in the engine.
    EXPECT_LT(o.indexOf("-filter:v yadif"), o.indexOf("-vf \""));

    SetUp();
    // A single audio channel with an AVI/MP3 profile adds -sample_fmt s16p and turns on the
    // engine's AudioOutputHook.
    S.AudioFilterChennls = 1;
    S.ProfileStr = Profile("avi", "AVI", "640*480", "xvid", "Original", 1200, 44100, "mp3", 2, "128");
    engine::TOutputOptions hooked;
    EXPECT_TRUE(Build(&hooked).contains("-sample_fmt s16p"));
    EXPECT_TRUE(hooked.AudioOutputHook);
}

TEST_F(BuildFixture, OutputNames) {
    // The old folder is dropped and the name moves into OutPath. Since clip.mp4 and clip_1.mp4 are
    // in the fake file set, the first free suffix is _2.
    S.OutputFileName = "/old/place/clip.mp4";
    files << "/out/clip.mp4" << "/out/clip_1.mp4";
    engine::TOutputOptions OO;
    Build(&OO);
    EXPECT_EQ(S.OutputFileName, "/out/clip_2.mp4"); // always the current folder; taken names avoided
    EXPECT_EQ(OO.FileName, "/out/clip_2.mp4");

    S.OutputFileName = "/out/clip.mp4";
    // When existing output may be replaced, the old file is removed through RemoveFile and its
    // name is kept.
    ctx.ReplaceExistingOutput = true;
    Build(&OO);
    EXPECT_EQ(removed, QStringList({"/out/clip.mp4"}));
    EXPECT_EQ(OO.FileName, "/out/clip.mp4");
}

TEST_F(BuildFixture, OverlayWithoutItsPictureIsTurnedOff) {
    // A checked overlay whose picture file is missing and which has no loaded bitmap.
    S.chkAddImageChecked = true;
    S.edtImageFileText = "/no/such/picture.png";
    QStringList warnings;
    // Warn collects the messages so the test can count them.
    ctx.Warn = [&](const QString& w) { warnings << w; };
    engine::TOutputOptions OO;
    Build(&OO);
    EXPECT_FALSE(OO.AddImgEnabled);
    EXPECT_FALSE(OO.VideoInputHook);
    // Said, and the task's own settings stay for the next time.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("/no/such/picture.png"));
    EXPECT_TRUE(S.chkAddImageChecked);
    EXPECT_EQ(S.edtImageFileText, "/no/such/picture.png");

    S.chkAddImageChecked = true;
    // An 8x4 ARGB picture filled with red 10, green 20, blue 30. The engine copy keeps the width,
    // with blue in byte 0 and red in byte 2.
    S.AddBitmap = QImage(8, 4, QImage::Format_ARGB32);
    S.AddBitmap.fill(QColor(10, 20, 30));
    S.edtAlphaBlendValue = 128;
    Build(&OO);
    ASSERT_TRUE(OO.AddImgEnabled);
    EXPECT_TRUE(OO.VideoInputHook);
    EXPECT_EQ(OO.FBitmapImg.Width, 8);
    EXPECT_EQ(OO.FBitmapImg.Bits[0], 30); // blue first
    EXPECT_EQ(OO.FBitmapImg.Bits[2], 10);
    EXPECT_EQ(OO.AlphaBlendValue, 128);
}

TEST_F(BuildFixture, FilterChain) {
    // Each case gives the source size, the crop as top,bottom,left,right, whether crop and bars
    // are on, the automatic mode, the profile size, the expected -vf text and the expected -aspect
    // (empty means no -aspect). Every chain ends with hue=s=1.
    const struct {
        const char* name;
        int sw, sh;
        const char* crop; // top, bottom, left, right
        bool cropOn, bars;
        int mode;
        const char* profileRes;
        const char* chain;
        const char* aspect;
    } cases[] = {
        {"crop with bars", 720, 576, "10,10,20,20", true, true, 0, "640*480", "crop=680:556:20:10,pad=720:576:20:10:black,hue=s=1", ""},
        {"crop without bars", 720, 576, "10,10,20,20", true, false, 0, "640*480", "crop=680:556:20:10,hue=s=1", ""},
        {"odd crop", 720, 576, "11,0,0,0", true, true, 0, "640*480", "crop=720:565:0:11,pad=720:573:0:4:black,hue=s=1", ""},
        {"auto pad, no room", 1440, 1080, "0,0,0,0", false, true, 1, "1280*720", "hue=s=1", ""},
        {"auto pad", 1920, 800, "0,0,0,0", false, true, 1, "1280*720", "pad=1920:1080:0:140:black,hue=s=1", "1.778"},
        {"auto crop", 1920, 1080, "0,0,0,0", false, true, 2, "640*480", "crop=1440:1080:240:0,hue=s=1", "1.333"},
        {"auto crop, narrow", 1440, 1080, "0,0,0,0", false, true, 2, "1280*720", "hue=s=1", "1.778"},
        {"auto crop, narrow, bars", 1440, 1080, "0,0,0,0", true, true, 2, "1280*720", "pad=1920:1080:240:0:black,hue=s=1", "1.778"},
        {"source size kept", 1920, 1080, "0,0,0,0", false, true, 2, "Original", "hue=s=1", ""},
    };
    // Worked crops: 720x576 less 10 top and bottom and 20 left and right gives crop=680:556:20:10,
    // padded back to 720x576 when bars are on. In pad mode, 1920x800 made 16:9 gives height 1080
    // and a top pad of (1080-800)/2 = 140. In crop mode, 1920x1080 made 4:3 gives width 1440 and
    // an x offset of (1920-1440)/2 = 240.
    for (const auto& c : cases) {
        SetUp();
        S.IFP_VideoWidth = c.sw;
        S.IFP_VideoHeight = c.sh;
        S.IFP_DisplayAspectRatio = S.ChangeToDisplayAspectRatio = "";
        const QStringList crop = QString(c.crop).split(',');
        S.edtCropTopText = crop[0];
        S.edtCropBottomText = crop[1];
        S.edtCropLeftText = crop[2];
        S.edtCropRightText = crop[3];
        // Only the auto pad case sets a manual top pad; the automatic pad takes its place and sets
        // both pad fields in S to 0.
        if (QString(c.name) == "auto pad")
            S.edtPadTopText = "6"; // replaced by the automatic pad
        S.chkCropChecked = c.cropOn;
        S.chkCropAddBarChecked = c.bars;
        S.AutoPadBlackBarOrCropLeftRight = static_cast<uint8_t>(c.mode);
        S.ProfileStr = Profile("mp4", "MP4", c.profileRes, "x264", "Original", 1000, 44100, "aac", 2, "128");
        const QString o = Build();
        EXPECT_EQ(Chain(), c.chain) << c.name;
        if (*c.aspect)
            EXPECT_TRUE(o.contains(QString("-aspect ") + c.aspect)) << c.name << " " << o.toStdString();
        else
            EXPECT_FALSE(o.contains("-aspect")) << c.name;
        if (QString(c.name) == "auto pad") {
            EXPECT_EQ(S.edtPadTopText, "0");
            EXPECT_EQ(S.edtPadBottomText, "0");
        }
    }
}

TEST_F(BuildFixture, PictureFiltersAndAudioOnlySources) {
    // Brightness 25 gives b=2.5 and saturation 10 gives s=1, a tenth each. Hue -50 gives
    // H=-1.5707963267949, which is -pi/2.
    S.trbBrightnessPosition = 25;
    S.trbSaturationPosition = 10;
    S.trbHuePosition = -50;
    EXPECT_EQ(Chain(), "hue=b=2.5:s=1:H=-1.5707963267949");

    SetUp();
    S.chkVertFlipChecked = true;
    // With saturation at 0 the hue filter is left out entirely. At 10 it comes back after the
    // flips, the negation and the transpose.
    S.RotateDegree = 1;
    S.trbSaturationPosition = 0;
    EXPECT_EQ(Chain(), "vflip,transpose=1");
    S.trbSaturationPosition = 10;
    S.chkHoriFlipChecked = true;
    S.chkNegateChecked = true;
    EXPECT_EQ(Chain(), "vflip,hflip,negate,transpose=1,hue=s=1");
    // 1 / 1.778 = 0.562429696287964.
    EXPECT_TRUE(Build().contains("-aspect 0.562429696287964")); // a quarter turn inverts the shape

    SetUp();
    S.IFP_FirstVideoStreamIndex = -1; // no video: no crop, pad or size, whatever the switches
    S.chkCropChecked = true;
    S.edtCropTopText = "10";
    S.AutoPadBlackBarOrCropLeftRight = 2;
    const QString o = Build();
    EXPECT_FALSE(o.contains("crop="));
    EXPECT_FALSE(o.contains("pad="));
    EXPECT_FALSE(o.contains("-s "));

    SetUp();
    // A half turn with a target aspect that is no number makes the build throw std::runtime_error.
    S.RotateDegree = 2;
    S.ChangeToDisplayAspectRatio = "wide";
    EXPECT_THROW(Build(), std::runtime_error);
}

TEST(InputOptions, Table) {
    TOutFileSet S;
    S.FileName = "/src/movie.avi";
    S.chkCutClipChecked = true;
    // The start of 65007000 microseconds is written as -ss 00:01:05.007. Only the start goes into
    // the input options; the output side carries the length.
    S.trcPreviewSelStart = 65007000;
    S.trcPreviewSelEnd = 120000000;
    engine::TInputOptions IO;
    SetInputOptions(IO, S);
    EXPECT_EQ(IO.FileName, "/src/movie.avi");
    EXPECT_EQ(IO.Options, " -ss 00:01:05.007");

    TOutFileSet T;
    // The forced format comes first, and a libfaad source adds -c:a aac. A cut from 0 still writes
    // -ss 00:00:00.000. A wmalossless source without a cut gets -strict experimental instead. Each
    // call replaces IO.Options entirely.
    T.IFP_ForceFormat = "mpegts";
    T.IFP_ACodecIslibfaad = true;
    T.chkCutClipChecked = true;
    T.trcPreviewSelStart = 0;
    T.trcPreviewSelEnd = 10000000;
    SetInputOptions(IO, T);
    EXPECT_EQ(IO.Options, " -f mpegts -c:a aac -ss 00:00:00.000");
    T.IFP_ACodecIslibfaad = false;
    T.IFP_ACodecIswmalossless = true;
    T.chkCutClipChecked = false;
    SetInputOptions(IO, T);
    EXPECT_EQ(IO.Options, " -f mpegts -strict experimental");
}

// Dec writes at most 15 significant digits with no trailing zeros. RoundHalfEven sends ties to the
// even integer, so -2.5 becomes -2.
TEST(Numbers, DecAndRoundHalfEven) {
    EXPECT_EQ(Dec(96), "96");
    EXPECT_EQ(Dec(0.5), "0.5");
    EXPECT_EQ(Dec(12.2), "12.2");
    EXPECT_EQ(Dec(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(RoundHalfEven(458.75), 459);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
}

TEST(SizeEstimate, TextAndTotal) {
    // 60 s at 1000000 bit/s is 7500000 bytes, or 7500 units of 1000 bytes; 7500 / 1024 = 7.32.
    EXPECT_EQ(SizeEstimateText(1000000, 60000000), "7.32MB");
    EXPECT_EQ(SizeEstimateText(0, 60000000), "0.00MB");
    TMainState state;
    TTaskTreeModel model(state);
    for (int i = 0; i < 3; ++i) {
        TMyRec t;
        t.ImageIndex = nkFile;
        t.InputLength = 60000000;
        TTaskNode* n = model.AddNode(t, nullptr);
        n->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        n->Rec.OutFileSet->ProfileStr = Profile("mp4", "MP4", "640*480", "x264", "25", 1000, 44100, "aac", 2, "0");
    }
    // The unchecked third task drops out of the total.
    model.SetChecked(model.Roots()[2].get(), false);
    EXPECT_EQ(GetTotalOutputSize(model), 15); // 2 x 7500 units, 15000 / 1024 to the nearest
}

// A profile that copies the source's streams is estimated at the source's own rate, for the
// part converted; the disk check's total counts it so too. Without a readable source the
// profile's figures stay.
TEST(SizeEstimate, CopiedStreamsKeepTheSourcesRate) {
    QTemporaryDir dir;
    const QString src = dir.filePath("film.mkv");
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(750000, 'x')); // 6 Mbit over 60 s: 100 kbit/s
    f.close();
    const QString copy = Profile("matroska", "MKV", "Original", "copy", "Original", 0, 0, "copy", 0, "160");
    const QString coded = Profile("mp4", "MP4", "640*480", "x264", "25", 1000, 44100, "aac", 2, "0");
    EXPECT_TRUE(CopiesSourceVideo(copy));
    EXPECT_FALSE(CopiesSourceVideo(coded));
    // For a copy profile the rate is the file size over the length: 750000 bytes * 8 / 60 s =
    // 100000 bit/s. The coded profile keeps its 1000 kbit/s. A missing file or a zero length falls
    // back to the profile's own rate.
    EXPECT_DOUBLE_EQ(OutputBitRateEstimate(copy, src, 60e6), 100000);
    EXPECT_DOUBLE_EQ(OutputBitRateEstimate(coded, src, 60e6), 1000000);
    EXPECT_DOUBLE_EQ(OutputBitRateEstimate(copy, dir.filePath("gone.mkv"), 60e6), GetVedioBitRate(copy));
    EXPECT_DOUBLE_EQ(OutputBitRateEstimate(copy, src, 0), GetVedioBitRate(copy));

    TMainState state;
    TTaskTreeModel model(state);
    TMyRec t;
    t.ImageIndex = nkFile;
    t.InputFileName = src;
    t.Length = 60e6;
    t.InputLength = 30e6; // half of it cut out
    TTaskNode* n = model.AddNode(t, nullptr);
    n->Rec.OutFileSet = std::make_unique<TOutFileSet>();
    n->Rec.OutFileSet->ProfileStr = copy;
    EXPECT_EQ(GetTotalOutputSize(model), 0); // 375 units of 1000 bytes: 375 / 1024 rounds to 0
    n->Rec.InputLength = 60e6; // the whole source: its own size, 750 units
    EXPECT_EQ(GetTotalOutputSize(model), 1);
}

TEST(AutoOptimize, LowersWhatExceedsTheSource) {
    TOutFileSet S;
    S.FileName = "/src/a.avi";
    // A 640*480, 30 fps, 2000k video, 192k audio profile against a 320x240, 25 fps, 1000000 and
    // 128000 bit/s source: the size becomes Original, the frame rate 25.000, the video rate 1008
    // and the audio rate 128.
    S.ProfileStr = Profile("mp4", "MP4", "640*480", "x264", "30", 2000, 44100, "aac", 2, "192");
    S.IFP_VideoBitRate = 1000000;
    S.IFP_VideoFrameRate = 25;
    S.IFP_VideoWidth = 320;
    S.IFP_VideoHeight = 240;
    S.IFP_AudioBitRate = 128000;
    bool autoOpt = true;
    auto exists = [](const QString&) { return true; };
    ASSERT_TRUE(OptimizeTaskProfile(S, autoOpt, {}, {}, exists));
    EXPECT_EQ(S.ProfileStr, Profile("mp4", "MP4", "Original", "x264", "25.000", 1008, 44100, "aac", 2, "128"));

    const struct {
        double source;
        const char* expect;
    } audio[] = {{20000, "64"}, {2000, "4"}, {128000, "128"}, {100000, "96"}};
    for (const auto& a : audio) {
        TOutFileSet T;
        T.ProfileStr = Profile("mp4", "MP4", "", "x264", "", 0, 44100, "aac", 2, "256");
        T.IFP_AudioBitRate = a.source;
        ASSERT_TRUE(OptimizeTaskProfile(T, autoOpt, {}, {}, exists));
        EXPECT_TRUE(T.ProfileStr.endsWith(QString("&") + a.expect + "+")) << a.source << T.ProfileStr.toStdString();
    }
    // These disc containers are never optimised, even with rates far above the source. An
    // audio-only profile is not optimised either.
    for (const char* ff : {"dvd", "fix", "pvcd"}) {
        TOutFileSet T;
        T.ProfileStr = Profile(ff, "MPG", "720*576", "mpeg2video", "25", 9000, 48000, "ac3", 2, "448");
        EXPECT_FALSE(OptimizeTaskProfile(T, autoOpt, {}, {}, exists)) << ff;
    }
    TOutFileSet audioOnly;
    audioOnly.ProfileStr = kAudioOnly;
    EXPECT_FALSE(OptimizeTaskProfile(audioOnly, autoOpt, {}, {}, exists));
}

TEST(AutoOptimize, AGuessedVideoRateNeverLowersTheProfile) {
    TOutFileSet S;
    S.FileName = "/src/a.webm";
    S.ProfileStr = Profile("mp4", "MP4", "", "x264", "", 4000, 44100, "aac", 2, "128");
    S.IFP_VideoBitRate = 1000000; // the placeholder of a source that names no rate
    S.IFP_VideoBitRateGuessed = true;
    S.IFP_AudioBitRate = 128000;
    bool autoOpt = true;
    EXPECT_FALSE(OptimizeTaskProfile(S, autoOpt, {}, {}, [](const QString&) { return true; }));
    EXPECT_EQ(S.ProfileStr, Profile("mp4", "MP4", "", "x264", "", 4000, 44100, "aac", 2, "128"));
    S.IFP_VideoBitRateGuessed = false; // a known (or estimated) rate still lowers it
    EXPECT_TRUE(OptimizeTaskProfile(S, autoOpt, {}, {}, [](const QString&) { return true; }));
    EXPECT_EQ(S.ProfileStr, Profile("mp4", "MP4", "", "x264", "", 1008, 44100, "aac", 2, "128"));
}

// Two tasks whose video rate of 9000 is above their sources'. The ask callback answers YesToAll
// for the first task only, so it is called once, autoOpt turns true, the store callback runs once,
// and both profiles drop to 1008.
TEST(AutoOptimize, AskingAndTheMemoryBudget) {
    TMainState state;
    TTaskTreeModel model(state);
    for (int i = 0; i < 2; ++i) {
        TMyRec t;
        t.ImageIndex = nkFile;
        TTaskNode* n = model.AddNode(t, nullptr);
        n->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        n->Rec.OutFileSet->IFP_Caption = QString("file%1").arg(i);
        n->Rec.OutFileSet->ProfileStr = Profile("mp4", "MP4", "", "x264", "", 9000, 44100, "aac", 2, "128");
        n->Rec.OutFileSet->IFP_VideoBitRate = 1000000;
        n->Rec.OutFileSet->IFP_AudioBitRate = 128000;
    }
    bool autoOpt = false;
    QStringList asked;
    int stored = 0;
    // The fifth argument is a budget figure: 8192 gives 64 here. With an empty list, 100 gives 48
    // and 20 gives 16.
    const int budget = AutoOptimizeList(
        model, autoOpt,
        [&](const QString& caption) {
            asked << caption;
            return TOptimizeAnswer::YesToAll;
        },
        [&] { ++stored; }, 8192, [](const TTaskNode*) { return true; });
    EXPECT_EQ(asked, QStringList({"file0"})); // asked once, then both are optimised
    EXPECT_TRUE(autoOpt);
    EXPECT_EQ(stored, 1);
    for (const auto& r : model.Roots())
        EXPECT_TRUE(r->Rec.OutFileSet->ProfileStr.contains("&1008&"));
    EXPECT_EQ(budget, 64);

    // A profile field that is no number stops the batch, naming the task and the profile.
    TTaskTreeModel bad(state);
    TMyRec t;
    t.ImageIndex = nkFile;
    TTaskNode* b = bad.AddNode(t, nullptr);
    b->Rec.OutFileSet = std::make_unique<TOutFileSet>();
    b->Rec.OutFileSet->FileName = "/videos/clip.mkv";
    b->Rec.OutFileSet->ProfileStr = Profile("mp4", "MP4", "wide*480", "x264", "", 900, 44100, "aac", 2, "128");
    // The error names the file's base name and the profile's Key field, and quotes the width field
    // that is not a number.
    try {
        AutoOptimizeList(bad, autoOpt, {}, {}, 100, {});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "clip.mkv (profile \"Key\"): The profile's frame width \"wide\" is not a number");
    }

    TTaskTreeModel none(state);
    EXPECT_EQ(AutoOptimizeList(none, autoOpt, {}, {}, 100, {}), 48);
    EXPECT_EQ(AutoOptimizeList(none, autoOpt, {}, {}, 20, {}), 16);
    EXPECT_EQ(AutoOptimizeList(none, autoOpt, {}, {}, 8192, {}), 64);
}

// The newer encoders: the options each brings, and the WebM and MKV rules keeping them where the
// container takes them (and changing them where it does not, as for every other encoder).
TEST_F(BuildFixture, NewerEncoders) {
    const struct {
        const char *ff, *formats, *venc, *aenc;
        const char* expect; // in this order in the options
        const char* absent;
    } cases[] = {
        {"mp4", "MP4", "x265", "aac",
         "-preset fast -x265-params log-level=error -tag:v hvc1 * -c:a aac * -c:v libx265", nullptr},
        {"mov", "MOV", "hevc", "aac", "-tag:v hvc1 * -c:v libx265", nullptr},
        {"matroska", "MKV", "x265", "opus", "-preset fast * -c:a libopus * -c:v libx265", "hvc1"},
        {"matroska", "MKV", "av1", "opus", "-preset 8 * -c:a libopus * -c:v libsvtav1", nullptr},
        {"webm", "WEBM", "av1", "opus", "-preset 8 * -c:a libopus * -c:v libsvtav1", nullptr},
        {"webm", "WEBM", "vp9", "opus",
         "-deadline good -cpu-used 4 -row-mt 1 * -c:a libopus * -c:v libvpx-vp9", nullptr},
        {"webm", "WEBM", "x265", "aac", "-c:a libvorbis * -c:v libvpx ", nullptr}, // WebM holds neither
        {"mov", "MOV", "prores", "pcm_s16le",
         "-profile:v 2 -pix_fmt yuv422p10le * -c:a pcm_s16le * -c:v prores_ks", nullptr},
        {"mov", "MOV", "prores hq", "pcm_s16le", "-profile:v 3 -pix_fmt yuv422p10le * -c:v prores_ks",
         nullptr},
        {"mov", "MOV", "dnxhr", "pcm_s16le", "-profile:v dnxhr_hq -pix_fmt yuv422p * -c:v dnxhd", nullptr},
        {"opus", "OPUS", "", "opus", "-vn -f opus * -c:a libopus", "-c:v"},
        {"matroska", "MKV", "hevc2", "aac", "-c:v libx264", "hevc2"}, // not a name we know: MKV's rule
    };
    for (const auto& c : cases) {
        // S is not reset between cases; only ProfileStr changes. The opus case swaps in an
        // audio-only profile.
        S.ProfileStr = Profile(c.ff, c.formats, "640*360", c.venc, "Original", 1000, 48000, c.aenc, 2, "128");
        if (QString(c.ff) == "opus")
            S.ProfileStr = Profile(c.ff, c.formats, "", "", "", 0, 48000, c.aenc, 2, "128");
        const QString o = Build();
        qsizetype at = 0;
        // Expected strings are split at " * ", and each piece is searched for from the position of
        // the one before it, so the pieces must appear in that order.
        for (const QString& piece : QString(c.expect).split(" * ")) {
            const qsizetype i = o.indexOf(piece, at);
            EXPECT_GE(i, 0) << c.venc << ": " << piece.toStdString() << " in " << o.toStdString();
            at = std::max<qsizetype>(at, i);
        }
        if (c.absent) {
            EXPECT_FALSE(o.contains(c.absent)) << c.venc << ": " << o.toStdString();
        }
    }
}

// GIF: the palette is made from the clip after the picture has its size, after the task's own
// filters; no sound; a cut ends the clip before the palette so only the cut is held.
TEST_F(BuildFixture, GifPalette) {
    // A GIF profile with a vertical flip. The chain is the task's own filters, then the Lanczos
    // scale to the profile size, then split, palettegen and paletteuse.
    S.ProfileStr = Profile("gif", "GIF", "320*240", "gif", "12", 0, 0, "", 0, "0");
    S.chkVertFlipChecked = true;
    QString o = Build();
    EXPECT_TRUE(o.contains(" -an ")) << o.toStdString();
    EXPECT_FALSE(o.contains("-c:a")) << o.toStdString();
    EXPECT_TRUE(o.contains("-s 320x240")) << o.toStdString();
    EXPECT_EQ(Chain(),
              "vflip,hue=s=1,scale=320:240:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse");
    // A cut from 1 s to 3.5 s puts trim=duration=2500000us after the task's filters and before the
    // scale.
    S.chkCutClipChecked = true;
    S.trcPreviewSelStart = 1000000;
    S.trcPreviewSelEnd = 3500000;
    EXPECT_EQ(
        Chain(),
        "vflip,hue=s=1,trim=duration=2500000us,scale=320:240:flags=lanczos,split[a][b];[a]palettegen[p];"
        "[b][p]paletteuse");
    // The source's size when the profile keeps it.
    S.ProfileStr = Profile("gif", "GIF", "Original", "gif", "12", 0, 0, "", 0, "0");
    S.chkCutClipChecked = false;
    EXPECT_TRUE(
        Chain().endsWith("scale=1280:720:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse"));
}

// "copy": the streams are copied while the task asks for nothing that needs them decoded; any
// edit makes it a conversion with the named encoders instead, never a copy that drops the edit.
TEST_F(BuildFixture, CopyUnlessAnEditNeedsDecoding) {
    // A Matroska profile copying both streams, used as the base for every edit below.
    const QString mkv = Profile("matroska", "MKV", "Original", "copy", "Original", 0, 0, "copy", 0, "160");
    S.ProfileStr = mkv;
    S.MyExtOptions = " -map 0:v -map 0:a:1";
    engine::TOutputOptions OO;
    // Exact text for a plain copy: no bit rates, no size or filters, subtitles off with -sn, and
    // the extra map options at the end. mVideoBitrate stays 0.
    EXPECT_EQ(Build(&OO), " -f matroska -c:v copy -c:a copy -sn  -map 0:v -map 0:a:1");
    EXPECT_EQ(OO.mVideoBitrate, 0);
    EXPECT_EQ(OO.FileName, "/out/~temp.mkv");
    S.trbSaturationPosition = 0; // no filter at all is no edit either
    EXPECT_TRUE(Build().contains("-c:v copy"));
    S.ProfileStr = Profile("webm", "WEBM", "Original", "copy", "Original", 0, 0, "copy", 0, "160");
    EXPECT_TRUE(Build().contains(" -f webm -c:v copy -c:a copy")) << Build().toStdString();
    S.ProfileStr = Profile("matroska", "MKV", "", "copy", "", 0, 0, "copy", 0, "160");
    S.IFP_FirstVideoStreamIndex = -1; // a copy of a file without pictures
    EXPECT_TRUE(Build().contains("-c:v copy -c:a copy"));

    // Each entry applies a single edit to a fresh base. Every edit must turn the copy into libx264
    // and AAC encoding, with no copy left anywhere in the options.
    const struct {
        const char* edit;
        std::function<void(TOutFileSet&, TBuildContext&)> apply;
    } edits[] = {
        {"crop", [](TOutFileSet& s, TBuildContext&) { s.chkCropChecked = true, s.edtCropTopText = "8"; }},
        {"brightness", [](TOutFileSet& s, TBuildContext&) { s.trbBrightnessPosition = 5; }},
        {"saturation", [](TOutFileSet& s, TBuildContext&) { s.trbSaturationPosition = 20; }},
        {"flip", [](TOutFileSet& s, TBuildContext&) { s.chkHoriFlipChecked = true; }},
        {"rotation", [](TOutFileSet& s, TBuildContext&) { s.RotateDegree = 1; }},
        {"cut",
         [](TOutFileSet& s, TBuildContext&) { s.chkCutClipChecked = true, s.trcPreviewSelEnd = 2000000; }},
        {"text", [](TOutFileSet& s, TBuildContext&) { s.chkAddTextChecked = true, s.edtAddTextText = "hi"; }},
        {"channel", [](TOutFileSet& s, TBuildContext&) { s.AudioFilterChennls = 1; }},
        {"volume", [](TOutFileSet& s,
                      TBuildContext&) { s.chkAudioVolumeChecked = true, s.edtAudioVolumeText = "512"; }},
        {"aspect", [](TOutFileSet& s, TBuildContext&) { s.grpAspectRatioItemIndex = 1; }},
        {"automatic crop",
         [](TOutFileSet& s, TBuildContext&) {
             s.ProfileStr = Profile("matroska", "MKV", "640*480", "copy", "Original", 0, 0, "copy", 0, "160");
             s.AutoPadBlackBarOrCropLeftRight = 2;
         }},
        {"script", [](TOutFileSet& s, TBuildContext&) { s.toAVSFileName = "/tmp/~temp1.avs"; }},
        {"join", [](TOutFileSet&, TBuildContext& c) { c.Join = true; }},
        {"RGB", [](TOutFileSet& s, TBuildContext&) { s.chkConvertToRGB32 = true; }},
    };
    for (const auto& e : edits) {
        SetUp();
        S.ProfileStr = mkv;
        e.apply(S, ctx);
        const QString o = Build();
        EXPECT_FALSE(o.contains("copy")) << e.edit << ": " << o.toStdString();
        EXPECT_TRUE(o.contains("-c:v libx264") && o.contains("-c:a aac"))
            << e.edit << ": " << o.toStdString();
    }
    // An unchanged volume is no edit.
    SetUp();
    // A volume of 256 counts as unchanged, so the streams stay copied.
    S.ProfileStr = mkv;
    S.chkAudioVolumeChecked = true;
    S.edtAudioVolumeText = "256";
    EXPECT_TRUE(Build().contains("-c:v copy"));
    // In WebM an edited task becomes VP9 and Opus.
    S.ProfileStr = Profile("webm", "WEBM", "Original", "copy", "Original", 0, 0, "copy", 0, "160");
    S.chkNegateChecked = true;
    const QString webm = Build();
    EXPECT_TRUE(webm.contains("-c:a libopus") && webm.contains("-c:v libvpx-vp9")) << webm.toStdString();
}
