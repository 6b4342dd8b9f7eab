// The script writers' text, line by line, for the cases that decide how a task is read: the
// down-mix, the chosen track, no sound, automatic bars and crop, manual crop, the cut, the
// subtitle line, merges and trim-merges; when a task needs a script; the memory budget.
#include "engine/FrameGrab.h"
#include "engine/script/ScriptSource.h"
#include "scripts/AvsScript.h"
#include "scripts/SubtitleStyleFile.h"
#include "tasks/TMyRec.h"
#include "tasks/TaskNode.h"
#include "tasks/TaskTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace clivora;

namespace {

// The resolution and channel count fill the profile's header fields; Profile("") leaves the frame
// size field empty, which the tests use for "keep the source size".
QString Profile(const QString& res, int channels = 2) {
    return QStringLiteral("Cat||Key||Key||mp4||1&mp4@%1&libx264&25&1000&44100&aac&%2&128").arg(res).arg(channels);
}

// Every script written here is expected to end with this line.
const QString kCatch = QString::fromLatin1(kScriptCatchLine);
// A YV12 clip whose width or height is not a multiple of 4 has its width cut down to one, e.g. 718
// wide becomes 716; the height is passed through unchanged.
const QString kFinal = QStringLiteral(
    "clip =(IsYV12(clip)&&(((Width(clip)%4)!=0)||((Height(clip)%4)!=0)))?clip.crop(0,0,Width(clip)-(Width(clip)%4),"
    "Height(clip)):clip");
// The same test as kFinal without the assignment, because scripts place it after "return ", after
// "clip = " or with numbered clip names.
const QString kGuardBody = QStringLiteral(
    "(IsYV12(clip)&&(((Width(clip)%4)!=0)||((Height(clip)%4)!=0)))?clip.crop(0,0,Width(clip)-(Width(clip)%4),"
    "Height(clip)):clip");
// The six-channel down-mix function, expected verbatim; each tap is mixed in pairs and the stereo
// result is amplified by 2.
const QStringList kSixChannels = {
    "function MiltChannels(clip A)", "{FL=GetChannel(A, 1)", "FR=GetChannel(A, 2)", "C=GetChannel(A, 3)",
    "LFE = GetChannel(A, 4)", "SL = GetChannel(A, 5)", "SR = GetChannel(A, 6)",
    "l_sl = MixAudio(FL, SL, 0.2929, 0.2929)", "c_lfe = MixAudio(LFE, C, 0.2071, 0.2071)",
    "r_sr = MixAudio(FR, SR, 0.2929, 0.2929)", "l = MixAudio(l_sl, c_lfe, 1.0, 1.0)",
    "r = MixAudio(r_sr, c_lfe, 1.0, 1.0)", "return mergechannels(L,R).Amplify(2)}"};

// Merge scripts give each member its own copy of the down-mix, so the definition line gets the
// member number, e.g. "MiltChannels2(".
QStringList Numbered(QStringList lines, int n) {
    for (QString& l : lines)
        l.replace(QStringLiteral("MiltChannels("), QStringLiteral("MiltChannels%1(").arg(n));
    return lines;
}

// Every "clip" becomes the numbered name, so the guard works on one member, e.g. Width(clip2).
QString NumberedGuard(int n) {
    QString g = kGuardBody;
    return g.replace(QStringLiteral("clip"), QStringLiteral("clip%1").arg(n));
}

class ScriptFixture : public ::testing::Test {
protected:
    // The program folder ends in a slash, which gives the plugin paths "/opt/clivora/Plugins/...";
    // the memory ceiling of 48 matches Header's default.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        env.ProgramFolder = QStringLiteral("/opt/clivora/");
        env.TempFolder = dir.path() + QStringLiteral("/tmp/");
        env.State = &state;
        state.AVSMemoryMax = 48;
    }
    // A file task on a source with these facts.
    TMyRec& Task(const QString& file, int w, int h, double fps, int channels, const QString& profile = Profile("720*576")) {
        rec.OutFileSet = std::make_unique<TOutFileSet>();
        TOutFileSet& S = *rec.OutFileSet;
        rec.ImageIndex = nkFile;
        rec.InputFileName = file;
        S.FileName = file;
        S.IFP_VideoWidth = w;
        S.IFP_VideoHeight = h;
        S.IFP_VideoFrameRate = fps;
        S.IFP_InputChannels = static_cast<uint8_t>(channels);
        S.IFP_DisplayAspectRatio = QString::number(static_cast<double>(w) / h, 'f', 3);
        S.ProfileStr = profile;
        return rec;
    }
    // Scripts must be saved as CR LF lines; splitting on CR LF leaves an empty element after the
    // last line, which is dropped.
    QStringList Read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray b = f.readAll();
        EXPECT_TRUE(b.endsWith("\r\n"));
        QStringList lines = QString::fromUtf8(b).split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    }
    // The opening line a script writer gives with the memory ceiling in use.
    QString Header(int memory = 48) const {
        return QStringLiteral("try{SetMemoryMax(%1)").arg(memory);
    }
    QTemporaryDir dir;
    TMainState state;
    TScriptEnv env;
    TMyRec rec;
    QStringList memo;
};

} // namespace

// A Matroska source with six channels and an enabled text subtitle: the script opens through
// DirectShowSource and falls back to the ffms2 source filters when the clip has no picture.
TEST_F(ScriptFixture, SixChannelMatroskaWithSrtAndDefaultAudio) {
    const QString src = dir.filePath(QStringLiteral("movie.mkv"));
    const QString srt = dir.filePath(QStringLiteral("movie.srt"));
    QFile(srt).open(QIODevice::WriteOnly);
    TMyRec& r = Task(src, 1280, 720, 23.976, 6);
    TOutFileSet& S = *r.OutFileSet;
    S.IFP_IsMKVVideo = true;
    S.SubtitleEnabled = true;
    S.SubtitleFile = srt;
    S.DARChanged = true; // a merge script's doing, which the source filters undo
    ASSERT_TRUE(TaskNeedsScript(r, state));
    const QString path = AddSubTitle_AVSfile(r, memo, env);
    EXPECT_EQ(path, env.TempFolder + QStringLiteral("~temp1.avs")); // AVSFileCount started at 0
    // The .srt is copied into the temporary folder under the script's number, with a ".style" file
    // beside it, and TextSub reads the copy.
    const QString copy = env.TempFolder + QStringLiteral("1.srt");
    QStringList want;
    want << Header() << "SetWorkingDir(\"/opt/clivora/Plugins/\")" << "import(\"DPF.pat\")" << kSixChannels
         << "LoadPlugin(\"/opt/clivora/Plugins/VSFilter.dll\")" << "files = \"" + src + "\""
         << "ffindexfile = \"" + env.TempFolder + "movie.mkv.ffindex\""
         << "clip=DirectShowSource(files,fps=23.976,convertfps=true,timeout = 30000)"
         << "clip=(AudioChannels(clip)<>6)? clip:Eval(\"\"\""
         << "A=DirectShowSource(files,fps=23.976,convertfps=true,Video=false,timeout = 30000)"
         << "A=MiltChannels(A)" << "return AudioDub(clip, A)" << "\"\"\")"
         << "clip=(Height(clip)>0&&Width(clip)>0)? clip:Eval(\"\"\""
         << "LoadPlugin(\"/opt/clivora/Plugins/ffms2.dll\")" << "FFIndex(files,cachefile =ffindexfile)"
         << "A = FFAudioSource(files,cachefile =ffindexfile,track=-1)" << "A=MiltChannels(A)"
         << "V = FFVideoSource(files,cachefile =ffindexfile)" << "clip=AudioDub(V, A)" << "return " + kGuardBody
         << "\"\"\")" << "clip=TextSub(clip,\"" + copy + "\")" << kFinal << "return clip" << kCatch;
    EXPECT_EQ(memo, want);
    EXPECT_EQ(Read(path), want); // saved as CR LF lines
    EXPECT_TRUE(S.toAVSFile);
    // The writer clears DARChanged when it writes this script.
    EXPECT_FALSE(S.DARChanged);
    EXPECT_TRUE(QFile::exists(copy + QStringLiteral(".style")));
    // The next script takes the next name.
    EXPECT_EQ(AddSubTitle_AVSfile(r, memo, env), env.TempFolder + QStringLiteral("~temp2.avs"));
}

// With the external decoder checked, only the ffms2 source part is written; a track of 0 is passed
// to FFAudioSource with the down-mix, and -2 leaves out every audio line, so clip is the bare
// video.
TEST_F(ScriptFixture, ChosenTrackAndNoAudio) {
    struct Case {
        int track;
        QStringList source;
    } cases[] = {
        {0,
         {"LoadPlugin(\"/opt/clivora/Plugins/ffms2.dll\")", "FFIndex(files,cachefile =ffindexfile)",
          "A = FFAudioSource(files,cachefile =ffindexfile,track=0)", "A=MiltChannels(A)",
          "V = FFVideoSource(files,cachefile =ffindexfile)", "clip=AudioDub(V, A)", "clip = " + kGuardBody}},
        {-2,
         {"LoadPlugin(\"/opt/clivora/Plugins/ffms2.dll\")", "FFIndex(files,cachefile =ffindexfile)",
          "V = FFVideoSource(files,cachefile =ffindexfile)", "clip=V", "clip = " + kGuardBody}},
    };
    for (const Case& c : cases) {
        const QString src = QStringLiteral("/media/a.mkv");
        TMyRec& r = Task(src, 720, 576, 25, 6);
        r.OutFileSet->IFP_AudioTrackIndex = c.track;
        r.OutFileSet->chbUseExternaDecoderChecked = true;
        AddSubTitle_AVSfile(r, memo, env);
        QStringList want;
        want << Header() << "SetWorkingDir(\"/opt/clivora/Plugins/\")" << "import(\"DPF.pat\")" << kSixChannels
             << "files = \"/media/a.mkv\"" << "ffindexfile = \"" + env.TempFolder + "a.mkv.ffindex\"" << c.source
             << kFinal << "return clip" << kCatch;
        EXPECT_EQ(memo, want) << "track " << c.track;
    }
}

// Each case sets a mode (0 none, 1 automatic pad, 2 automatic crop), the manual crop, its bars and
// the cut, then compares the lines between the source part and the three closing lines.
TEST_F(ScriptFixture, AutomaticPadCropManualCropAndCut) {
    const QString dar = QStringLiteral("1.778");
    struct Case {
        const char* name;
        int w, h;
        QString profile;
        int mode;
        bool crop, bars, cut;
        // Worked numbers: 1920x1080 padded for 720*576 (ratio 1.25) needs 1920/1.25 = 1536 rows,
        // so (1536-1080)/2 = 228 rows above and below; cropped for 640*480 (4:3) it keeps 1080*4/3
        // = 1440 columns from (1920-1440)/2 = 240.
        QStringList lines;     // what follows the source part, before the final lines
        QString ratioAfter;    // ChangeToDisplayAspectRatio afterwards
    } cases[] = {
        {"pad 1920x1080 to 720x576", 1920, 1080, Profile("720*576"), 1, false, false, false,
         {"clip=clip.AddBorders(0,228,0,228)", "clip=clip.DisplayRatio(1.250)", "clip=clip.DisplayRatio(1.778)",
          "clip=clip.DisplayRatio(1.250)"},
         "1.250"},
        {"crop to 640x480", 1920, 1080, Profile("640*480"), 2, false, false, false,
         {"clip=clip.Crop(240,0,1440,1080)", "clip=clip.DisplayRatio(1.778)"}, "1.333"},
        {"empty resolution pads nothing", 1920, 1080, Profile(""), 1, false, false, false, {}, dar},
        {"empty resolution crops nothing", 1920, 1080, Profile(""), 2, false, false, false, {}, dar},
        {"manual crop with bars", 720, 576, Profile("720*576"), 0, true, true, false,
         {"clip=clip.crop(4,6,716,560)", "clip=clip.AddBorders(1,7,1,7)"}, dar},
        {"manual crop without bars", 720, 576, Profile("720*576"), 0, true, false, false,
         {"clip=clip.crop(4,6,716,560)"}, dar},
        {"cut 10 s to 20 s at 25 fps", 720, 576, Profile("720*576"), 0, false, false, true,
         {"clip=Trim(clip,250,500)"}, dar},
    };
    for (const Case& c : cases) {
        TMyRec& r = Task(QStringLiteral("/m/a.avi"), c.w, c.h, 25, 2, c.profile);
        TOutFileSet& S = *r.OutFileSet;
        S.IFP_DisplayAspectRatio = dar;
        S.ChangeToDisplayAspectRatio = dar;
        // Track 0 gives the shorter source part, so the fixed line offsets in the comparison hold.
        S.IFP_AudioTrackIndex = 0; // the short source part
        S.AutoPadBlackBarOrCropLeftRight = static_cast<uint8_t>(c.mode);
        S.chbUseExternaDecoderChecked = true;
        S.chkCropChecked = c.crop;
        S.chkCropAddBarChecked = c.bars;
        S.edtCropTopText = "5";
        S.edtCropBottomText = "10";
        S.edtCropLeftText = "3";
        S.edtCropRightText = "0";
        S.chkCutClipChecked = c.cut;
        // Times are in microseconds: 10 s to 20 s at 25 fps gives Trim frames 250 to 500.
        S.trcPreviewSelStart = 10000000;
        S.trcPreviewSelEnd = 20000000;
        AddSubTitle_AVSfile(r, memo, env);
        // The lines after the source part's guard, minus the last three (kFinal, "return clip" and
        // the catch line), are what the case describes.
        const qsizetype from = memo.indexOf("clip = " + kGuardBody) + 1;
        ASSERT_GT(from, 0) << c.name;
        EXPECT_EQ(memo.mid(from, memo.size() - from - 3), c.lines) << c.name;
        EXPECT_EQ(S.ChangeToDisplayAspectRatio, c.ratioAfter) << c.name;
        // The pad and crop flags are set only when the mode actually wrote lines, so an empty
        // profile resolution leaves both false.
        EXPECT_EQ(S.hasAutoPadBlackBar, c.mode == 1 && !c.lines.isEmpty()) << c.name;
        EXPECT_EQ(S.hasAutoCropLeftRight, c.mode == 2 && !c.lines.isEmpty()) << c.name;
        // The writer took the cut over: the option builders must not cut again.
        EXPECT_FALSE(S.chkCutClipChecked) << c.name;
        EXPECT_EQ(S.AVSFile.Cliped, c.cut) << c.name;
    }
}

// Unreadable top and left texts count as 0, but a bottom of "ten" makes the writer throw; with 8
// the crop is 720 wide and 576-8 = 568 high.
TEST_F(ScriptFixture, BadCropTextFailsTheScript) {
    TMyRec& r = Task(QStringLiteral("/m/a.avi"), 720, 576, 25, 2);
    r.OutFileSet->chbUseExternaDecoderChecked = true;
    r.OutFileSet->chkCropChecked = true;
    r.OutFileSet->edtCropTopText = "x"; // top and left count as 0
    r.OutFileSet->edtCropLeftText = "";
    r.OutFileSet->edtCropRightText = "0";
    r.OutFileSet->edtCropBottomText = "ten";
    EXPECT_THROW(AddSubTitle_AVSfile(r, memo, env), std::runtime_error);
    r.OutFileSet->edtCropBottomText = "8";
    AddSubTitle_AVSfile(r, memo, env);
    EXPECT_TRUE(memo.contains("clip=clip.crop(0,0,720,568)"));
}

// .idx and .sub files go to VobSub without their extension; .srt and .ssa are copied to numbered
// names in the temporary folder (1.srt, 2.srt, 3.ssa in this order); .ass is read where it is;
// .txt writes no subtitle line. VSFilter is loaded in every case here.
TEST_F(ScriptFixture, SubtitleLineByExtension) {
    const QString base = dir.filePath(QStringLiteral("sub.d/x"));
    QDir().mkpath(dir.filePath(QStringLiteral("sub.d")));
    struct Case {
        QString file;
        QString line; // empty: no subtitle line
    } cases[] = {
        {base + ".ass", "clip=TextSub(clip,\"" + base + ".ass\")"},
        {base + ".idx", "clip=VobSub(clip,\"" + base + "\")"},
        {base + ".sub", "clip=VobSub(clip,\"" + base + "\")"},
        // Extensions in any case: a subtitle named in capitals is burnt in like any other.
        {base + ".SRT", "clip=TextSub(clip,\"" + env.TempFolder + "1.srt\")"},
        {base + ".IDX", "clip=VobSub(clip,\"" + base + "\")"},
        {base + ".Ass", "clip=TextSub(clip,\"" + base + ".Ass\")"},
        {base + ".txt", ""},
        {base + ".srt", "clip=TextSub(clip,\"" + env.TempFolder + "2.srt\")"},
        {base + ".ssa", "clip=TextSub(clip,\"" + env.TempFolder + "3.ssa\")"},
    };
    for (const Case& c : cases) {
        QFile(c.file).open(QIODevice::WriteOnly);
        TMyRec& r = Task(QStringLiteral("/m/a.avi"), 720, 576, 25, 2);
        r.OutFileSet->SubtitleEnabled = true;
        r.OutFileSet->SubtitleFile = c.file;
        r.OutFileSet->IFP_AudioTrackIndex = 0;
        AddSubTitle_AVSfile(r, memo, env);
        QStringList found;
        for (const QString& l : memo)
            if (l.contains("TextSub") || l.contains("VobSub")) found << l;
        EXPECT_EQ(found, c.line.isEmpty() ? QStringList() : QStringList{c.line}) << c.file.toStdString();
        EXPECT_TRUE(memo.contains("LoadPlugin(\"/opt/clivora/Plugins/VSFilter.dll\")"));
    }
    // A subtitle that is switched off is neither loaded nor drawn.
    TMyRec& r = Task(QStringLiteral("/m/a.avi"), 720, 576, 25, 2);
    r.OutFileSet->SubtitleFile = base + ".ass";
    r.OutFileSet->chbUseExternaDecoderChecked = true;
    AddSubTitle_AVSfile(r, memo, env);
    EXPECT_FALSE(memo.join('\n').contains("TextSub"));
    EXPECT_FALSE(memo.join('\n').contains("VSFilter"));
}

// Seven and eight channels get a down-mix function of their own, with the channel count in the
// guard; the right side channel's mix differs: BR with 7 channels, GetChannel(A, 6) with 8.
TEST_F(ScriptFixture, MoreThanSixChannelsGetADownMixThatExists) {
    for (int channels : {7, 8}) {
        TMyRec& r = Task(QStringLiteral("/m/a.mkv"), 720, 576, 25, channels);
        r.OutFileSet->chbUseExternaDecoderChecked = true;
        AddSubTitle_AVSfile(r, memo, env);
        EXPECT_TRUE(memo.contains("function MiltChannels(clip A)")) << channels;
        EXPECT_TRUE(memo.contains(QStringLiteral("clip=(AudioChannels(clip)<>%1)? clip:Eval(\"\"\"").arg(channels)));
        EXPECT_TRUE(memo.contains(QStringLiteral("SR = MixAudio(GetChannel(A, %1), %2, 0.5, 0.5)")
                                      .arg(channels)
                                      .arg(channels == 8 ? "GetChannel(A, 6)" : "BR")));
    }
}

// TaskNeedsScript decides whether a script is written, IsAVSFile is the earlier prediction; the
// cases pin where they differ, e.g. " -map 0" keeps all audio and drops the script, an automatic
// pad needs one that is not predicted.
TEST_F(ScriptFixture, ScriptDecisionAndPrediction) {
    struct Case {
        const char* name;
        std::function<void(TMyRec&)> set;
        bool needs, predicted;
    } cases[] = {
        {"plain mp4", [](TMyRec&) {}, false, false},
        {"subtitle", [](TMyRec& r) { r.OutFileSet->SubtitleEnabled = true; }, true, true},
        {"all audio kept", [](TMyRec& r) { r.OutFileSet->SubtitleEnabled = true; r.OutFileSet->MyExtOptions = " -map 0"; }, false, true},
        {"external decoder", [](TMyRec& r) { r.OutFileSet->chbUseExternaDecoderChecked = true; }, true, true},
        {"automatic pad", [](TMyRec& r) { r.OutFileSet->AutoPadBlackBarOrCropLeftRight = 1; }, true, false},
        {"WVP2", [](TMyRec& r) { r.OutFileSet->IFP_IsAsfWVP2Video = true; }, true, true},
        {"mkv inner subtitles", [](TMyRec& r) { r.OutFileSet->IFP_IsMKVVideo = true; r.OutFileSet->AVSFile.SubTitleCount = 1; }, true, true},
        {"mkv inner subtitles, track chosen", [](TMyRec& r) {
             r.OutFileSet->IFP_IsMKVVideo = true; r.OutFileSet->AVSFile.SubTitleCount = 1;
             r.OutFileSet->MyExtOptions = " -map 0:v -map 0:a:1"; }, false, false},
        {"6 channels", [](TMyRec& r) { r.OutFileSet->IFP_InputChannels = 6; }, false, true},
        {"avi with a cut", [](TMyRec& r) { r.OutFileSet->IFP_IsAVIVideo = true; r.OutFileSet->chkCutClipChecked = true; }, false, true},
        {"realmedia", [](TMyRec& r) { r.OutFileSet->IFP_IsRealVideo = true; r.OutFileSet->SubtitleEnabled = true; }, true, false},
        {"trim group", [](TMyRec& r) { r.ImageIndex = nkTrim; r.OutFileSet->SubtitleEnabled = true; }, false, false},
    };
    for (const Case& c : cases) {
        TMyRec& r = Task(QStringLiteral("/m/a.mp4"), 640, 480, 25, 2);
        c.set(r);
        EXPECT_EQ(TaskNeedsScript(r, state), c.needs) << c.name;
        EXPECT_EQ(IsAVSFile(r, state), c.predicted) << c.name;
    }
    // Hidden inner subtitles need no script.
    state.DisableMKVInterSub = true;
    TMyRec& r = Task(QStringLiteral("/m/a.mkv"), 640, 480, 25, 2);
    r.OutFileSet->IFP_IsMKVVideo = true;
    r.OutFileSet->AVSFile.SubTitleCount = 2;
    EXPECT_FALSE(TaskNeedsScript(r, state));
}

// Half the memory divided among the script tasks, rounded to a multiple of 4 and kept between 16
// and 64 in these cases: 100/2 = 50 gives 48, 20/2 = 10 gives 16, 8192/2/3 gives 64.
TEST(ScriptBudget, HalfTheMemorySharedInStepsOfFour) {
    EXPECT_EQ(ScriptMemoryBudget(8192, 3), 64);
    EXPECT_EQ(ScriptMemoryBudget(100, 1), 48);
    EXPECT_EQ(ScriptMemoryBudget(20, 1), 16);
    EXPECT_EQ(ScriptMemoryBudget(100, 0), 48); // no script task counts as one
}

// The preview writer reads the window's controls in TPreviewControls, not the task's settings, so
// a crop right of "zz", which would fail the task's own script, is ignored here.
TEST_F(ScriptFixture, PreviewScriptFollowsTheWindow) {
    TMyRec& r = Task(QStringLiteral("/m/a.mp4"), 1920, 1080, 25, 2, Profile("640*480"));
    TOutFileSet& S = *r.OutFileSet;
    TPreviewControls c;
    // Nothing asks for a script: the preview plays the source.
    EXPECT_EQ(GetAVSFileName(S, c, memo, env), S.FileName);
    // The automatic crop, unrounded; no manual crop or cut even when the task has them; the
    // first free name from 0.
    c.AutoPadItem = 2;
    S.chkCropChecked = true;
    S.edtCropRightText = "zz";
    S.chkCutClipChecked = true;
    S.trcPreviewSelEnd = 1000000;
    const QString path = GetAVSFileName(S, c, memo, env);
    EXPECT_EQ(path, env.TempFolder + QStringLiteral("~temp0.avs"));
    // The preview uses a ceiling of 128, not the state's 48.
    EXPECT_EQ(memo.first(), QStringLiteral("try{SetMemoryMax(128)"));
    EXPECT_TRUE(memo.contains("clip=clip.Crop(240,0,1440,1080)"));
    EXPECT_TRUE(memo.contains("clip=clip.DisplayRatio(1.333)")); // the closing ratio line
    EXPECT_FALSE(memo.join('\n').contains("Trim("));
    EXPECT_TRUE(S.chkCutClipChecked);
    // The earlier file still exists, so the next free name is ~temp1; removing ~temp0 makes it
    // free again.
    EXPECT_EQ(GetAVSFileName(S, c, memo, env), env.TempFolder + QStringLiteral("~temp1.avs"));
    QFile::remove(path);
    EXPECT_EQ(GetAVSFileName(S, c, memo, env), path); // the first free name again
    // The crop group checked stops the automatic crop; the subtitle comes from the box.
    c.CropGroupChecked = true;
    c.SubtitleGroupChecked = true;
    c.SubtitleFileText = QStringLiteral("/s/x.ass");
    GetAVSFileName(S, c, memo, env);
    EXPECT_FALSE(memo.join('\n').contains("Crop("));
    EXPECT_TRUE(memo.contains("clip=TextSub(clip,\"/s/x.ass\")"));
    EXPECT_TRUE(S.SubtitleFile.isEmpty()); // the task's own subtitle is untouched
}

// --- Merges ---

namespace {

// A merge member: Merged is set and the track defaults to -1, which opens the source's default
// audio.
std::unique_ptr<TTaskNode> Member(const QString& file, int w, int h, double fps, int channels, int track = -1) {
    auto n = std::make_unique<TTaskNode>();
    n->Rec.ImageIndex = nkFile;
    n->Rec.Merged = true;
    n->Rec.InputFileName = file;
    n->Rec.OutFileSet = std::make_unique<TOutFileSet>();
    TOutFileSet& S = *n->Rec.OutFileSet;
    S.FileName = file;
    S.IFP_VideoWidth = w;
    S.IFP_VideoHeight = h;
    S.IFP_VideoFrameRate = fps;
    S.IFP_InputChannels = static_cast<uint8_t>(channels);
    S.IFP_AudioTrackIndex = track;
    return n;
}

} // namespace

// The merge header carries the ratio, frame rate, the profile's 1280*720 size and the sample rate;
// each member is opened, resized, resampled, made YV12, guarded and spliced onto clip at the
// output rate and ratio.
TEST_F(ScriptFixture, MergeOfTwoSixChannelFiles) {
    TTaskNode merge;
    merge.Rec.ImageIndex = nkMerge;
    merge.Rec.OutFileSet = std::make_unique<TOutFileSet>();
    TOutFileSet& R = *merge.Rec.OutFileSet;
    R.ProfileStr = Profile("1280*720");
    R.IFP_DisplayAspectRatio = "1.778";
    R.IFP_VideoFrameRate = 25;
    R.IFP_AudioSampleRate = 44100;
    for (const char* f : {"/m/one.mkv", "/m/two.mkv"}) {
        merge.Children.push_back(Member(QString::fromLatin1(f), 1920, 1080, 25, 6));
        merge.Children.back()->Parent = &merge;
    }
    const QString path = GetMergeAVSFile(merge, memo, env);
    EXPECT_EQ(R.FileName, path);
    const QString ix = env.TempFolder + "two.mkv.ffindex";
    QStringList want;
    want << Header() << "DAR = 1.778" << "OutPutFPS = 25.000" << "OutPutWidth = 1280" << "OutPutHeight = 720"
         << "OutPutASR = 44100";
    // (header continues; member 2 is what the Part spells out)
    const qsizetype two = memo.indexOf("function MiltChannels2(clip A)");
    // The second member's part starts at its numbered down-mix function, so the whole tail can be
    // compared line by line.
    ASSERT_GT(two, 0);
    EXPECT_EQ(memo.mid(0, 6), want);
    QStringList member2 = Numbered(kSixChannels, 2);
    member2 << "clip2=DirectShowSource(\"/m/two.mkv\",fps=25.000,convertfps=true,timeout = 30000)"
            << "clip2=(AudioChannels(clip2)<>6)? clip2:Eval(\"\"\""
            << "A=DirectShowSource(\"/m/two.mkv\",fps=25.000,convertfps=true,Video=false,timeout = 30000)"
               ".ResampleAudio(OutPutASR)"
            << "A=MiltChannels2(A)" << "return AudioDub(clip2, A)" << "\"\"\")"
            << "clip2=(Height(clip2)>0&&Width(clip2)>0)? clip2.lanczosresize(OutPutWidth,OutPutHeight)"
               ".ResampleAudio(OutPutASR):Eval(\"\"\""
            << "FFIndex(\"/m/two.mkv\",cachefile =\"" + ix + "\")"
            << "A = FFAudioSource(\"/m/two.mkv\",cachefile =\"" + ix + "\",track=-1).ResampleAudio(OutPutASR)"
            << "A=MiltChannels2(A)"
            << "V = FFVideoSource(\"/m/two.mkv\",cachefile =\"" + ix + "\").lanczosresize(OutPutWidth,OutPutHeight)"
            << "clip2=AudioDub(V, A)" << "return " + NumberedGuard(2) << "\"\"\")"
            << "clip2 = clip2.ConvertToYV12()" << "clip2 = " + NumberedGuard(2)
            << "clip=clip+clip2.changefps(OutPutFPS).DisplayRatio(DAR)" << kFinal << "return clip" << kCatch;
    EXPECT_EQ(memo.mid(two), member2);
    // The first member starts the chain; later members are appended with "clip=clip+clipN...".
    EXPECT_TRUE(memo.contains("clip=clip1.changefps(OutPutFPS).DisplayRatio(DAR)"));
    EXPECT_EQ(Read(path), memo);
}

// A member whose shape matches the listed widths and heights is opened with black bars to the
// 1.778 ratio and sets DARChanged: 1280 wide needs 720 rows, (720-544)/2 = 88; 1920 needs 1080,
// (1080-816)/2 = 132; 640 needs 360, (360-272)/2 = 44.
TEST_F(ScriptFixture, MergeMembersOfOtherShapesAndSounds) {
    struct Case {
        const char* name;
        int w, h, channels, track;
        QStringList expected; // lines the member part must hold
        QStringList absent;
        bool darChanged;
    } cases[] = {
        {"1280x544 gets 88-pixel bars", 1280, 544, 2, -1,
         {"clip1=DirectShowSource(\"/m/a.mp4\",fps=25.000,convertfps=true,timeout = 30000).AddBorders(0,88,0,88)"
          ".DisplayRatio(1.778)"}, {}, true},
        {"1920x816 gets 132", 1920, 816, 2, -1,
         {"clip1=DirectShowSource(\"/m/a.mp4\",fps=25.000,convertfps=true,timeout = 30000).AddBorders(0,132,0,132)"
          ".DisplayRatio(1.778)"}, {}, true},
        {"800x340 (40/17, another width) gets the bars its height needs", 800, 340, 2, -1,
         {"clip1=DirectShowSource(\"/m/a.mp4\",fps=25.000,convertfps=true,timeout = 30000).AddBorders(0,54,0,54)"
          ".DisplayRatio(1.778)"}, {}, true},
        {"640x272 gets 44", 640, 272, 2, -1,
         {"clip1=DirectShowSource(\"/m/a.mp4\",fps=25.000,convertfps=true,timeout = 30000).AddBorders(0,44,0,44)"
          ".DisplayRatio(1.778)"}, {}, true},
        {"1024x435 is opened normally", 1024, 435, 2, -1,
         {"clip1=DirectShowSource(\"/m/a.mp4\",fps=25.000,convertfps=true,timeout = 30000)"}, {}, false},
        {"mono is made stereo", 640, 480, 1, -1,
         {"function MiltChannels1(clip A)", "{l = A.getleftchannel", "clip1=(AudioChannels(clip1)<>1)? clip1:Eval(\"\"\""},
         {}, false},
        {"no sound gets silence for the splice", 640, 480, 0, -1,
         {"clip1=V", "clip1=AudioDub(clip1, BlankClip(clip1, audio_rate=OutPutASR, channels=2))"},
         {"A=MiltChannels1(A)", "clip1=(AudioChannels(clip1)<>0)? clip1:Eval(\"\"\""}, false},
    };
    for (const Case& c : cases) {
        TTaskNode merge;
        merge.Rec.ImageIndex = nkMerge;
        merge.Rec.OutFileSet = std::make_unique<TOutFileSet>();
        // An empty profile size with a 640x360 merge: the output size is taken from the merge's
        // own width and height.
        merge.Rec.OutFileSet->ProfileStr = Profile("");
        merge.Rec.OutFileSet->IFP_VideoWidth = 640;
        merge.Rec.OutFileSet->IFP_VideoHeight = 360;
        merge.Children.push_back(Member("/m/a.mp4", c.w, c.h, 25, c.channels, c.track));
        GetMergeAVSFile(merge, memo, env);
        for (const QString& l : c.expected)
            EXPECT_TRUE(memo.contains(l)) << c.name << ": " << l.toStdString() << "\n" << memo.join('\n').toStdString();
        for (const QString& l : c.absent)
            EXPECT_FALSE(memo.contains(l)) << c.name << ": " << l.toStdString();
        EXPECT_EQ(merge.Rec.OutFileSet->DARChanged, c.darChanged) << c.name;
        // A profile without a size keeps the members' smallest.
        EXPECT_TRUE(memo.contains("OutPutWidth = 640") && memo.contains("OutPutHeight = 360")) << c.name;
    }
}

// A trim-merge opens the source once as clip1 and builds each clip by trimming it: 10 s to 20 s is
// frames 250 to 500, 30 s to 35 s is 750 to 875, joined in list order as clip3.
TEST_F(ScriptFixture, TrimMergeOfTwoClips) {
    // The group and its clips as the task list makes them: a checked kind-6 node with a child
    // per clip, each with its own settings.
    TTaskTree tree(state);
    TMyRec t;
    t.ImageIndex = nkTrim;
    t.CheckType = TCheckType::ctCheckBox;
    t.CheckState = TCheckState::csCheckedNormal;
    t.InputFileName = "/m/movie.avi";
    TTaskNode& group = *tree.AddNode(t, nullptr);
    group.Rec.OutFileSet = std::make_unique<TOutFileSet>();
    TOutFileSet& S = *group.Rec.OutFileSet;
    // The group's FileName already points at a script, so the writer must open InputFileName
    // instead; after writing, FileName holds the new script's path.
    S.FileName = env.TempFolder + "~temp9.avs"; // an earlier run's script: the source is read instead
    S.IFP_InputChannels = 2;
    S.IFP_VideoFrameRate = 25;
    S.IFP_VideoWidth = 640;
    S.IFP_VideoHeight = 480;
    S.IFP_AudioTrackIndex = 0;
    for (auto [a, b] : {std::pair{10, 20}, std::pair{30, 35}}) {
        TMyRec c;
        c.ImageIndex = nkTrim;
        c.InputFileName = t.InputFileName;
        TTaskNode* clip = tree.AddNode(c, &group);
        clip->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        // Each clip copies the group's settings first, then gets its own cut.
        clip->Rec.OutFileSet->SetOutFileSet(S);
        clip->Rec.OutFileSet->chkCutClipChecked = true;
        clip->Rec.OutFileSet->trcPreviewSelStart = a * 1000000LL;
        clip->Rec.OutFileSet->trcPreviewSelEnd = b * 1000000LL;
    }
    ASSERT_EQ(group.Children.size(), 2u);
    const QString path = GetTrimMergeAVSFile(group, memo, env);
    EXPECT_EQ(S.FileName, path);
    const QString ix = env.TempFolder + "movie.avi.ffindex";
    QStringList want;
    want << Header() << "SetWorkingDir(\"/opt/clivora/Plugins/\")" << "import(\"DPF.pat\")"
         << "LoadPlugin(\"/opt/clivora/Plugins/ffms2.dll\")" << "FFIndex(\"/m/movie.avi\",cachefile =\"" + ix + "\")"
         << "A = FFAudioSource(\"/m/movie.avi\",cachefile =\"" + ix + "\",track=0)"
         << "V = FFVideoSource(\"/m/movie.avi\",cachefile =\"" + ix + "\")" << "clip1=AudioDub(V, A)"
         << "clip1 = " + NumberedGuard(1) << "clip2=Trim(clip1,250,500)" << "clip3=clip2 + Trim(clip1,750,875)"
         << "clip3 = " + NumberedGuard(3) << "return clip3" << kCatch;
    EXPECT_EQ(memo, want);
    EXPECT_EQ(Read(path), want);
}

// A double quote in a path cannot be written inside a script string, so the writer throws; with no
// temporary folder it throws too rather than writing elsewhere.
TEST_F(ScriptFixture, NamesThatAScriptCannotHoldAreRefused) {
    TMyRec& r = Task(QStringLiteral("/m/say \"hi\".avi"), 640, 480, 25, 2);
    r.OutFileSet->chbUseExternaDecoderChecked = true;
    EXPECT_THROW(AddSubTitle_AVSfile(r, memo, env), std::runtime_error);
    // No temporary folder: nothing is written anywhere else.
    env.TempFolder.clear();
    TMyRec& r2 = Task(QStringLiteral("/m/a.avi"), 640, 480, 25, 2);
    r2.OutFileSet->chbUseExternaDecoderChecked = true;
    EXPECT_THROW(AddSubTitle_AVSfile(r2, memo, env), std::runtime_error);
}

// With an automatic pad, the subtitle line sits between the source ratio line and the final padded
// ratio line.
TEST_F(ScriptFixture, PadRatioLinesSurroundTheSubtitle) {
    TMyRec& r = Task(QStringLiteral("/m/a.avi"), 1920, 1080, 25, 2, Profile("720*576"));
    TOutFileSet& S = *r.OutFileSet;
    S.IFP_DisplayAspectRatio = "1.778";
    S.IFP_AudioTrackIndex = 0;
    S.AutoPadBlackBarOrCropLeftRight = 1;
    S.SubtitleEnabled = true;
    S.SubtitleFile = "/s/a.ass";
    AddSubTitle_AVSfile(r, memo, env);
    const qsizetype from = memo.indexOf("clip=clip.AddBorders(0,228,0,228)");
    ASSERT_GT(from, 0);
    EXPECT_EQ(memo.mid(from, 5),
              QStringList({"clip=clip.AddBorders(0,228,0,228)", "clip=clip.DisplayRatio(1.250)",
                           "clip=clip.DisplayRatio(1.778)", "clip=TextSub(clip,\"/s/a.ass\")",
                           "clip=clip.DisplayRatio(1.250)"}));
}

// A member's own subtitle and cut, a path holding what looks like a place holder, and a
// trim-merge through the source filters.
TEST_F(ScriptFixture, MemberLinesPathsAndTrimMergeWithDefaultAudio) {
    TTaskNode merge;
    merge.Rec.ImageIndex = nkMerge;
    merge.Rec.OutFileSet = std::make_unique<TOutFileSet>();
    merge.Rec.OutFileSet->ProfileStr = Profile("640*360");
    // The path holds "%1" and "%2B": the written lines must keep them as typed, not fill them in
    // as arguments.
    auto m = Member("/m/C%2B%2B %1.mp4", 640, 360, 25, 2, 0);
    m->Rec.OutFileSet->SubtitleEnabled = true;
    m->Rec.OutFileSet->SubtitleFile = "/s/x.ass";
    m->Rec.OutFileSet->chkCutClipChecked = true;
    m->Rec.OutFileSet->trcPreviewSelStart = 10000000;
    m->Rec.OutFileSet->trcPreviewSelEnd = 20000000;
    merge.Children.push_back(std::move(m));
    GetMergeAVSFile(merge, memo, env);
    const QString ix = env.TempFolder + "C%2B%2B %1.mp4.ffindex";
    EXPECT_TRUE(memo.contains("A = FFAudioSource(\"/m/C%2B%2B %1.mp4\",cachefile =\"" + ix +
                              "\",track=0).ResampleAudio(OutPutASR)"))
        << memo.join('\n').toStdString();
    const qsizetype sub = memo.indexOf("clip1=TextSub(clip1,\"/s/x.ass\")");
    ASSERT_GT(sub, 0);
    // A member's subtitle comes before its cut, then YV12 and the guard.
    EXPECT_EQ(memo[sub + 1], "clip1=Trim(clip1,250,500)");
    EXPECT_EQ(memo[sub + 2], "clip1 = clip1.ConvertToYV12()");
    EXPECT_EQ(memo[sub + 3], "clip1 = " + NumberedGuard(1));
    EXPECT_TRUE(memo.contains("LoadPlugin(\"/opt/clivora/Plugins/VSFilter.dll\")"));

    // The trim-merge group uses the source filters too: 1280x544 is opened with 88-row bars and
    // sets DARChanged, while 1024x435 is opened plain and clears DARChanged even though it started
    // true.
    for (const auto& [w, h, dar] : {std::tuple{1280, 544, true}, std::tuple{1024, 435, false}}) {
        TTaskNode group;
        group.Rec.ImageIndex = nkTrim;
        group.Rec.InputFileName = "/m/wide %3.mkv";
        group.Rec.OutFileSet = std::make_unique<TOutFileSet>();
        TOutFileSet& S = *group.Rec.OutFileSet;
        S.IFP_VideoWidth = w;
        S.IFP_VideoHeight = h;
        S.IFP_VideoFrameRate = 25;
        S.IFP_InputChannels = 6;
        S.DARChanged = !dar;
        auto clip = Member("/m/wide %3.mkv", w, h, 25, 6);
        clip->Rec.OutFileSet->trcPreviewSelEnd = 1000000;
        group.Children.push_back(std::move(clip));
        GetTrimMergeAVSFile(group, memo, env);
        EXPECT_EQ(S.DARChanged, dar) << w;
        const QString open = dar ? QString("clip1=DirectShowSource(\"/m/wide %3.mkv\",fps=25.000,convertfps=true,"
                                           "timeout = 30000).AddBorders(0,88,0,88).DisplayRatio(1.778)")
                                 : QString("clip1=DirectShowSource(\"/m/wide %3.mkv\",fps=25.000,convertfps=true,"
                                           "timeout = 30000)");
        EXPECT_TRUE(memo.contains(open)) << memo.join('\n').toStdString();
        // No resampling or resizing in a trim-merge.
        EXPECT_TRUE(memo.contains("A=DirectShowSource(\"/m/wide %3.mkv\",fps=25.000,convertfps=true,Video=false,"
                                  "timeout = 30000)"));
        EXPECT_TRUE(memo.contains("clip1=(Height(clip1)>0&&Width(clip1)>0)? clip1:Eval(\"\"\""));
        EXPECT_TRUE(memo.contains("A=MiltChannels1(A)"));
        // The clip ends at 1 s (1000000 microseconds), so frames 0 to 25; the last two lines after
        // these close the script.
        EXPECT_EQ(memo.mid(memo.size() - 4, 2), QStringList({"clip2=Trim(clip1,0,25)", "clip2 = " + NumberedGuard(2)}));
    }
}

// The scripts the writers write, run by the frame server on real files: what each describes is
// what comes out (sizes, lengths, the bars black and the picture where the crop leaves it).
TEST_F(ScriptFixture, WrittenScriptsGiveWhatTheyDescribe) {
    // The real plugins and frame server are used here, so this test needs the built binaries.
    env.ProgramFolder = QStringLiteral(CLIVORA_BIN_DIR "/");
    const QString a = dir.filePath("a.mp4"), b = dir.filePath("b.mkv");
    // White pictures: bars and crops show as black against them.
    ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i", "color=c=white:size=640x360:rate=25:duration=2", "-f",
                                          "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-c:a", "aac", a}));
    ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i", "color=c=white:size=320x240:rate=25:duration=1", "-f",
                                          "lavfi", "-i", "sine=duration=1", "-ac", "6", "-c:v", "libx264", "-c:a",
                                          "aac", b}));
    // Evaluates a script file and expects no error to be caught.
    auto run = [](const QString& script) {
        std::string caught;
        engine::script::TClipPtr c =
            engine::script::EvaluateScriptFile(script.toStdString(), CLIVORA_BIN_DIR "/Plugins", &caught);
        EXPECT_EQ(caught, "") << script.toStdString();
        return c;
    };

    // One source: a manual crop with bars, then automatic bars for a 4:3 profile, then a cut.
    TMyRec& r = Task(a, 640, 360, 25, 1, Profile("640*480"));
    TOutFileSet& S = *r.OutFileSet;
    // Track 1 is the file's first audio stream, so the stream index and the first audio stream
    // index are both 1.
    S.IFP_AudioTrackIndex = 1; // the file's stream 1
    S.IFP_FirstAudioStreamIndex = 1;
    S.chkCropChecked = S.chkCropAddBarChecked = true;
    S.edtCropTopText = "20";
    S.edtCropBottomText = "40";
    S.edtCropLeftText = "10";
    S.edtCropRightText = "30";
    S.AutoPadBlackBarOrCropLeftRight = 1;
    S.chkCutClipChecked = true;
    S.trcPreviewSelStart = 400000;
    S.trcPreviewSelEnd = 1200000;
    const QString single = AddSubTitle_AVSfile(r, memo, env);
    engine::script::TClipPtr clip = run(single);
    EXPECT_EQ(clip->Width, 640);
    // 600x300 after the 10+30 and 20+40 crop, bars back to 640x360, then 60 rows above and below
    // give 480 for the 4:3 profile.
    EXPECT_EQ(clip->Height, 480);  // 600x300 cropped, 640x360 with its bars, 60 rows above and below
    // 0.4 s to 1.2 s at 25 fps is frames 10 to 30, 21 frames with both ends counted.
    EXPECT_EQ(clip->FrameCount, 21); // frames 10 to 30
    EXPECT_EQ(clip->Channels, 1);
    engine::TStillPicture still;
    std::string why;
    // A still at 0.1 s, at the clip's own size.
    ASSERT_TRUE(engine::GrabStillPicture(single.toStdString(), 100000, 640, 480, still, &why)) << why;
    ASSERT_EQ(still.Width, 640);
    ASSERT_EQ(still.Height, 480);
    QByteArray picture(640 * 480, 0); // the green of each pixel stands for its grey here
    // Each RGBA pixel takes 4 bytes; byte 1 of each is the green value.
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(still.Rgba[static_cast<size_t>(i) * 4 + 1]);
    // Each band stops a few rows short of the edges between bars and picture.
    EXPECT_LT(clivora::test::BandMean(picture, 640, 0, 60), 20.0);   // automatic bars
    EXPECT_LT(clivora::test::BandMean(picture, 640, 62, 88), 20.0);  // the crop's bars (30 rows)
    EXPECT_GT(clivora::test::BandMean(picture, 640, 94, 386), 200.0); // the picture
    EXPECT_LT(clivora::test::BandMean(picture, 640, 392, 480), 20.0);

    // A merge of both, brought to the profile's frame and spliced.
    TTaskNode merge;
    merge.Rec.ImageIndex = nkMerge;
    merge.Rec.OutFileSet = std::make_unique<TOutFileSet>();
    TOutFileSet& R = *merge.Rec.OutFileSet;
    R.ProfileStr = Profile("640*480");
    R.IFP_DisplayAspectRatio = "1.333";
    R.IFP_VideoFrameRate = 25;
    R.IFP_AudioSampleRate = 44100;
    merge.Children.push_back(Member(a, 640, 360, 25, 1, 1));
    merge.Children.push_back(Member(b, 320, 240, 25, 6, 1));
    for (const auto& m : merge.Children) {
        m->Parent = &merge;
        m->Rec.OutFileSet->IFP_FirstAudioStreamIndex = 1;
    }
    clip = run(GetMergeAVSFile(merge, memo, env));
    EXPECT_EQ(clip->Width, 640);
    EXPECT_EQ(clip->Height, 480);
    // Two seconds and one second at 25 fps: 50 + 25 frames; the mono and the six-channel member
    // both come out as stereo at the merge's sample rate.
    EXPECT_EQ(clip->FrameCount, 75);
    EXPECT_EQ(clip->Channels, 2);
    EXPECT_EQ(clip->SampleRate, 44100);

    // Two clips of one source joined, the later one first.
    TTaskTree tree(state);
    TMyRec t;
    t.ImageIndex = nkTrim;
    t.CheckType = TCheckType::ctCheckBox;
    t.CheckState = TCheckState::csCheckedNormal;
    t.InputFileName = a;
    TTaskNode& group = *tree.AddNode(t, nullptr);
    group.Rec.OutFileSet = std::make_unique<TOutFileSet>();
    TOutFileSet& G = *group.Rec.OutFileSet;
    G.FileName = a;
    G.IFP_InputChannels = 1;
    G.IFP_VideoFrameRate = 25;
    G.IFP_VideoWidth = 640;
    G.IFP_VideoHeight = 360;
    G.IFP_AudioTrackIndex = 1;
    G.IFP_FirstAudioStreamIndex = 1;
    // The later clip is listed first, so the join keeps the list order, not time order: frames 30
    // to 40 and 0 to 10 are 11 each, 22 frames.
    for (auto [from, to] : {std::pair{1200000, 1600000}, std::pair{0, 400000}}) {
        TMyRec c;
        c.ImageIndex = nkTrim;
        c.InputFileName = a;
        TTaskNode* part = tree.AddNode(c, &group);
        part->Rec.OutFileSet = std::make_unique<TOutFileSet>();
        part->Rec.OutFileSet->SetOutFileSet(G);
        part->Rec.OutFileSet->trcPreviewSelStart = from;
        part->Rec.OutFileSet->trcPreviewSelEnd = to;
    }
    clip = run(GetTrimMergeAVSFile(group, memo, env));
    EXPECT_EQ(clip->Width, 640);
    EXPECT_EQ(clip->Height, 360);
    EXPECT_EQ(clip->FrameCount, 22); // frames 30 to 40 and 0 to 10
}
