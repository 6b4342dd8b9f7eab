/*
 * Builds AviSynth script texts for a task's conversion, for its preview, for a merge of several
 * tasks and for a trim-merge of one source, and saves each under a new name in the temporary
 * folder. WriteSingleSource and WriteMemberSource emit the source lines: when the audio track
 * index is -1, DirectShowSource is tried first and the FFMS2 lines become an Eval fall-back;
 * otherwise FFMS2 alone. Then come the down-mix function, crop, pad, subtitle and trim lines. Each
 * public builder opens the list with a try and SetMemoryMax line, closes it with the guard, a
 * return and kScriptCatchLine, and saves it with SaveScript. The builders also write back into the
 * task's TOutFileSet: the script name, toAVSFile, DARChanged and the automatic pad or crop flags.
 * IsAVSFile and TaskNeedsScript decide whether a task needs a script.
 */
#include "scripts/AvsScript.h"

#include "app/AppPaths.h"
#include "common/Numbers.h"
#include "profiles/ProfileStr.h"
#include "scripts/SubtitleStyleFile.h"
#include "tasks/TMyRec.h"
#include "tasks/TaskNode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <stdexcept>

namespace clivora {

// Closes the try block that each script's first line opens; on a script error the script returns a
// Blackness clip carrying the message, flipped vertically.
const char* const kScriptCatchLine =
    "}Catch(err_msg){Blackness.Subtitle(\"Errors occur in the video file! Please contact us for help. \","
    "text_color=$FF0000,size=23, x=5, y=280).FlipVertical()}";

namespace {

// Only for a YV12 clip whose width or height is not a multiple of 4, the width is cut down to a
// multiple of 4 and the height kept: 722x480 becomes 720x480, and 720x482 is cropped to 720x482,
// unchanged. Other formats pass as they are.
const QString kGuard = QStringLiteral(
    "(IsYV12(clip)&&(((Width(clip)%4)!=0)||((Height(clip)%4)!=0)))?clip.crop(0,0,Width(clip)-(Width(clip)%4),"
    "Height(clip)):clip");

// The guard on a numbered clip: clipN in place of clip.
QString Guard(int n) {
    QString g = kGuard;
    // Every occurrence is replaced, so Guard(3) reads clip3 throughout, inside Width(clip3) as
    // well.
    return g.replace(QStringLiteral("clip"), QStringLiteral("clip%1").arg(n));
}

// Three decimals: 29.97 gives "29.970".
QString F3(double v) { return QString::asprintf("%.3f", v); }

// Microseconds to a frame, rounded half to even: 2,000,000 at 25 fps gives 50; 1,020,000 gives
// 25.5, which becomes 26.
int64_t FrameAt(int64_t us, double fps) { return RoundHalfEven(static_cast<double>(us) * fps / 1000000.0); }

// A path goes into the script between double quotes, which the language cannot escape.
QString Quoted(const QString& path) {
    // Throws instead of writing a name that would end the script's string early.
    if (path.contains(u'"'))
        throw std::runtime_error("A script cannot name the file \"" + path.toStdString() +
                                 "\": its name holds a double quote");
    return path;
}

// The extension as written ("clip.SRT" gives ".SRT"); what kind of subtitle it is, is asked
// without case: subtitles made elsewhere often have theirs in capitals.
QString Ext(const QString& file) {
    // Only the file name is searched, so a dot in a folder name is never taken: "/v1.0/clip" gives
    // an empty extension.
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// The 5.1 mix to stereo, from FL, FR, C, LFE, SL and SR.
const QStringList kFiveOneMix = {
    QStringLiteral("l_sl = MixAudio(FL, SL, 0.2929, 0.2929)"), QStringLiteral("c_lfe = MixAudio(LFE, C, 0.2071, 0.2071)"),
    QStringLiteral("r_sr = MixAudio(FR, SR, 0.2929, 0.2929)"), QStringLiteral("l = MixAudio(l_sl, c_lfe, 1.0, 1.0)"),
    QStringLiteral("r = MixAudio(r_sr, c_lfe, 1.0, 1.0)"), QStringLiteral("return mergechannels(L,R).Amplify(2)}")};

// The down-mix of a source's channels to stereo, as a function named name; none for one or
// two channels. Sources with seven or more channels are folded as 6.1 or 7.1 (the first eight).
void AddDownMix(QStringList& m, const QString& name, int channels, bool monoToStereo) {
    // Channel counts 0 and 2, and 1 without monoToStereo, leave the body empty, so no function is
    // written.
    QStringList body;
    switch (channels) {
    case 1:
        if (monoToStereo)
            body << QStringLiteral("{l = A.getleftchannel") << QStringLiteral("r = A.getrightchannel")
                 << QStringLiteral("return mergechannels(L,R).Amplify(2)}");
        break;
    case 3:
        body << QStringLiteral("{fl = GetChannel(A, 1)") << QStringLiteral("fr = GetChannel(A, 2)")
             << QStringLiteral("fc = GetChannel(A, 3)") << QStringLiteral("l = MixAudio(fl, fc, 0.5858, 0.4142)")
             << QStringLiteral("r = MixAudio(fr, fc, 0.5858, 0.4142)")
             << QStringLiteral("return mergechannels(L,R).Amplify(2)}");
        break;
    case 4:
        body << QStringLiteral("{fl = GetChannel(A, 1)") << QStringLiteral("fr = GetChannel(A, 2)")
             << QStringLiteral("sl = GetChannel(A, 3)") << QStringLiteral("sr = GetChannel(A, 4)")
             << QStringLiteral("L = MixAudio(fl, sl, 0.5, 0.5)") << QStringLiteral("R = MixAudio(fr, sr, 0.5, 0.5)")
             << QStringLiteral("return mergechannels(L,R).Amplify(2)}");
        break;
    case 5:
        body << QStringLiteral("{FL=GetChannel(A, 1)") << QStringLiteral("FR=GetChannel(A, 2)")
             << QStringLiteral("FC=GetChannel(A, 3)") << QStringLiteral("SL=GetChannel(A, 4)")
             << QStringLiteral("SR=GetChannel(A, 5)") << QStringLiteral("fl_sl = MixAudio(fl, sl, 0.3694, 0.3694)")
             << QStringLiteral("fr_sr = MixAudio(fr, sr, 0.3694, 0.3694)")
             << QStringLiteral("L = MixAudio(fl_sl, fc, 1.0, 0.2612)")
             << QStringLiteral("R = MixAudio(fr_sr, fc, 1.0, 0.2612)")
             << QStringLiteral("return mergechannels(L,R).Amplify(2)}");
        break;
    case 6:
        body << QStringLiteral("{FL=GetChannel(A, 1)") << QStringLiteral("FR=GetChannel(A, 2)")
             << QStringLiteral("C=GetChannel(A, 3)") << QStringLiteral("LFE = GetChannel(A, 4)")
             << QStringLiteral("SL = GetChannel(A, 5)") << QStringLiteral("SR = GetChannel(A, 6)") << kFiveOneMix;
        break;
    default:
        // 0 and 2 also arrive here and add nothing.
        if (channels < 7) break;
        // 6.1 (FL FR FC LFE BC SL SR) and 7.1 (FL FR FC LFE BL BR SL SR): the surrounds of a side
        // are mixed first, then as for 5.1.
        body << QStringLiteral("{FL=GetChannel(A, 1)") << QStringLiteral("FR=GetChannel(A, 2)")
             << QStringLiteral("C=GetChannel(A, 3)") << QStringLiteral("LFE = GetChannel(A, 4)");
        // With 7 channels, the single channel 5 serves as both back channels. With 8 or more,
        // channel 5 is mixed into 7 and 6 into 8, and channels past 8 are never read.
        if (channels == 7)
            body << QStringLiteral("BL = GetChannel(A, 5)") << QStringLiteral("BR = BL")
                 << QStringLiteral("SL = MixAudio(GetChannel(A, 6), BL, 0.5, 0.5)")
                 << QStringLiteral("SR = MixAudio(GetChannel(A, 7), BR, 0.5, 0.5)");
        else
            body << QStringLiteral("SL = MixAudio(GetChannel(A, 7), GetChannel(A, 5), 0.5, 0.5)")
                 << QStringLiteral("SR = MixAudio(GetChannel(A, 8), GetChannel(A, 6), 0.5, 0.5)");
        body << kFiveOneMix;
        break;
    }
    if (body.isEmpty()) return;
    // The body's first line opens the function with "{" and its last line closes it with "}".
    m << QStringLiteral("function %1(clip A)").arg(name);
    m << body;
}

void NeedTempFolder(const TScriptEnv& env);

// The subtitle line for a clip variable, by the subtitle file's extension in any case.
QString SubtitleLine(const TOutFileSet& S, const QString& var, const TScriptEnv& env) {
    const QString written = Ext(S.SubtitleFile);
    const QString ext = written.toLower();
    // Checked before the extension is, so a missing folder throws for .ass and VobSub too, which
    // make no copy.
    NeedTempFolder(env); // the subtitle copies go there
    QString file;
    // "movie.SRT" gives ".SRT" as written and ".srt" to compare; .srt and .ssa get styled copies
    // (modes 0 and 1), and .ass is used as it is.
    if (ext == QStringLiteral(".srt"))
        file = SetStyleFile(S, 0, env.TempFolder, env.State->SRTFileCount);
    else if (ext == QStringLiteral(".ssa"))
        file = SetStyleFile(S, 1, env.TempFolder, env.State->SRTFileCount);
    else if (ext == QStringLiteral(".ass"))
        file = S.SubtitleFile;
    else if (ext == QStringLiteral(".sub") || ext == QStringLiteral(".idx"))
        // The renderer wants the pair's common name: the extension comes off the end (not off
        // the first place it occurs, which may be a folder's name).
        return QStringLiteral("%1=VobSub(%1,\"%2\")").arg(var, Quoted(S.SubtitleFile.chopped(written.size())));
    else
        return {};
    // When the caller gave a map, each styled copy is recorded against the subtitle file it came
    // from.
    if (env.SubtitleOriginals && file != S.SubtitleFile && !file.isEmpty()) env.SubtitleOriginals->insert(file, S.SubtitleFile);
    return QStringLiteral("%1=TextSub(%1,\"%2\")").arg(var, Quoted(file));
}

// Saves memo under the next free conversion name.
QString SaveScript(const QStringList& memo, const QString& path) {
    QFile f(path);
    // NewOnly makes the open fail when the path exists, so an existing file is never overwritten;
    // the failure is thrown.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error("The script " + path.toStdString() + " cannot be written: " + f.errorString().toStdString());
    // Lines are joined with CRLF, one more CRLF ends the last line, and the text is written as
    // UTF-8.
    const QByteArray text = (memo.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // A short write or a failed flush removes the partial file before throwing, so no half-written
    // script stays under that name.
    if (f.write(text) != text.size() || !f.flush()) {
        const std::string why = f.errorString().toStdString();
        f.close();
        f.remove();
        throw std::runtime_error("The script " + path.toStdString() + " cannot be written: " + why);
    }
    return path;
}

void NeedTempFolder(const TScriptEnv& env) {
    // An empty folder name, or a folder that cannot be made, throws before any script name is
    // handed out.
    if (env.TempFolder.isEmpty() || !MakePrivateFolder(QDir::cleanPath(env.TempFolder)))
        throw std::runtime_error("The temporary folder \"" + env.TempFolder.toStdString() +
                                 "\" for scripts cannot be used");
}

// env is const, but State is reached through a pointer, so AVSFileCount rises across calls: with
// the count at 4 the first try is ~temp5.avs. Existing files and dangling links are skipped.
QString NextConversionName(const TScriptEnv& env) {
    NeedTempFolder(env);
    QString path;
    do {
        ++env.State->AVSFileCount;
        path = env.TempFolder + QStringLiteral("~temp%1.avs").arg(env.State->AVSFileCount);
    } while (QFileInfo::exists(path) || QFileInfo(path).isSymLink());
    return path;
}

// Preview names start again from ~temp0.avs on each call and leave the counter alone. They share
// the ~tempN.avs pattern with conversion scripts, and each kind skips the files the other already
// wrote.
QString NextPreviewName(const TScriptEnv& env) {
    NeedTempFolder(env);
    for (int n = 0;; ++n) {
        const QString path = env.TempFolder + QStringLiteral("~temp%1.avs").arg(n);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return path;
    }
}

// ProgramFolder is joined as it is, so it must end with a separator.
QString Plugins(const TScriptEnv& env) { return env.ProgramFolder + QStringLiteral("Plugins/"); }

// The frame of a 2.35:1 (40/17) source given the bars that make it 16:9 at its width. The
// widths 640, 1280 and 1920 get 44, 88 and 132; another width gets what its height needs.
bool Is4017(int w, int h) { return h > 0 && std::fabs(static_cast<double>(w) / h - 40.0 / 17.0) < 1e-8; }
// Half of the height missing from 16:9, rounded down to an even number: 1920x816 needs 264, giving
// 132; 800x340 needs 110, half is 55, written as 54.
int BarsFor16x9(int w, int h) { return static_cast<int>((RoundHalfEven(w * 9.0 / 16.0) - h) / 2 / 2 * 2); }

struct TProfileSize {
    int W, H;
};
// Callers test W or H for zero before dividing by it.
TProfileSize ProfileSize(const QString& profile) { return {GetVedioWidth(profile), GetVedioHeight(profile)}; }

// The steps shared by the conversion and the preview script; the preview leaves out the
// manual crop and the cut and takes its subtitle and pad choices from the window.
struct TSingleOptions {
    // A preview also leaves the crop width unrounded, and leaves DARChanged, chkCutClipChecked and
    // AVSFile.Cliped untouched.
    bool Preview = false;
    bool Subtitle = false;  // load the renderer and burn the subtitle in
    int AutoMode = 0;       // 0 none, 1 pad, 2 crop
};

void WriteSingleSource(TOutFileSet& S, QStringList& m, const TScriptEnv& env, const TSingleOptions& o) {
    const int ch = S.IFP_InputChannels;
    m << QStringLiteral("SetWorkingDir(\"%1\")").arg(Quoted(Plugins(env))) << QStringLiteral("import(\"DPF.pat\")");
    AddDownMix(m, QStringLiteral("MiltChannels"), ch, false);
    if (o.Subtitle)
        m << QStringLiteral("LoadPlugin(\"%1VSFilter.dll\")").arg(Quoted(Plugins(env)));
    m << QStringLiteral("files = \"%1\"").arg(Quoted(S.FileName));
    m << QStringLiteral("ffindexfile = \"%1%2.ffindex\"").arg(Quoted(env.TempFolder), QFileInfo(S.FileName).fileName());
    // A source without sound is read as picture only.
    const int t = S.IFP_FirstAudioStreamIndex < 0 ? -2 : S.IFP_AudioTrackIndex;
    const bool filters = S.IFP_AudioTrackIndex == -1;
    // The FFMS2 lines up to the guard become the body of an Eval string that runs only when
    // DirectShowSource gives no picture (height or width 0).
    if (filters) {
        // Only a conversion resets DARChanged.
        if (!o.Preview) S.DARChanged = false;
        m << QStringLiteral("clip=DirectShowSource(files,fps=%1,convertfps=true,timeout = 30000)").arg(F3(S.IFP_VideoFrameRate));
        // A clip that DirectShow returned with exactly ch channels gets its audio replaced by a
        // separately loaded track sent through MiltChannels; any other count keeps the clip as
        // loaded. ch > 2 matches the counts for which AddDownMix wrote MiltChannels.
        if (ch > 2 && t != -2)
            m << QStringLiteral("clip=(AudioChannels(clip)<>%1)? clip:Eval(\"\"\"").arg(ch)
              << QStringLiteral("A=DirectShowSource(files,fps=%1,convertfps=true,Video=false,timeout = 30000)")
                     .arg(F3(S.IFP_VideoFrameRate))
              << QStringLiteral("A=MiltChannels(A)") << QStringLiteral("return AudioDub(clip, A)")
              << QStringLiteral("\"\"\")");
        m << QStringLiteral("clip=(Height(clip)>0&&Width(clip)>0)? clip:Eval(\"\"\"");
    }
    m << QStringLiteral("LoadPlugin(\"%1ffms2.dll\")").arg(Quoted(Plugins(env)));
    m << QStringLiteral("FFIndex(files,cachefile =ffindexfile)");
    if (t != -2) {
        m << QStringLiteral("A = FFAudioSource(files,cachefile =ffindexfile,track=%1)").arg(t);
        if (ch > 2) m << QStringLiteral("A=MiltChannels(A)");
    }
    m << QStringLiteral("V = FFVideoSource(files,cachefile =ffindexfile)");
    m << (t == -2 ? QStringLiteral("clip=V") : QStringLiteral("clip=AudioDub(V, A)"));
    // Inside the Eval, the guarded clip is returned and the string is closed; without the
    // DirectShow path, the guard is simply assigned.
    if (filters)
        m << QStringLiteral("return ") + kGuard << QStringLiteral("\"\"\")");
    else
        m << QStringLiteral("clip = ") + kGuard;

    // Manual crop, with bars that give the frame back about its size.
    if (!o.Preview && S.chkCropChecked) {
        bool okR = false, okB = false;
        // Top and left fall back to 0 when they are not numbers; right and bottom must parse, or
        // no script is written.
        int top = ToIntOr(S.edtCropTopText, 0), left = ToIntOr(S.edtCropLeftText, 0);
        const int right = S.edtCropRightText.trimmed().toInt(&okR), bottom = S.edtCropBottomText.trimmed().toInt(&okB);
        if (!okR || !okB)
            throw std::runtime_error("The crop value \"" + (okR ? S.edtCropBottomText : S.edtCropRightText).toStdString() +
                                     "\" is not a number");
        const int typedTop = top, typedLeft = left;
        // Odd offsets go up to even and the kept size goes down to even. On 720x480 with left 3,
        // right 4, top 5 and bottom 6: offsets 4 and 6, size 712x468.
        if (top % 2) ++top;
        if (left % 2) ++left;
        const int w = (S.IFP_VideoWidth - left - right) / 2 * 2, h = (S.IFP_VideoHeight - top - bottom) / 2 * 2;
        m << QStringLiteral("clip=clip.crop(%1,%2,%3,%4)").arg(left).arg(top).arg(w).arg(h);
        if (S.chkCropAddBarChecked)
            m << QStringLiteral("clip=clip.AddBorders(%1,%2,%1,%2)").arg((typedLeft + right) / 2).arg((typedTop + bottom) / 2);
    }

    const TProfileSize P = ProfileSize(S.ProfileStr);
    // Pads only when the source is at least as wide as the profile. A 1920x800 source with a
    // 1280x720 profile has a target height of 1080, so 140 rows go on top and bottom; the pad is
    // not forced even.
    if (o.AutoMode == 1 && P.W > 0 && S.IFP_VideoWidth >= P.W) {
        const int64_t target = RoundHalfEven(static_cast<double>(S.IFP_VideoWidth) * P.H / P.W);
        const int64_t pad = (target - S.IFP_VideoHeight) / 2;
        if (pad > 0) {
            m << QStringLiteral("clip=clip.AddBorders(0,%1,0,%1)").arg(pad);
            S.ChangeToDisplayAspectRatio = F3(static_cast<double>(P.W) / P.H);
            m << QStringLiteral("clip=clip.DisplayRatio(%1)").arg(F3(static_cast<double>(P.W) / P.H));
            m << QStringLiteral("clip=clip.DisplayRatio(%1)").arg(S.IFP_DisplayAspectRatio);
            S.hasAutoPadBlackBar = true;
        }
    }
    if (o.AutoMode == 2 && P.H > 0 && S.IFP_VideoHeight >= P.H) {
        // The width that keeps the profile's shape at the source height, removed equally from both
        // sides and rounded down to even. 1920x800 with 1280x720: 800·16/9 gives 1422,
        // (1920−1422)/2 = 249, and 248 is cropped on each side.
        const int64_t side =
            (S.IFP_VideoWidth - RoundHalfEven(static_cast<double>(S.IFP_VideoHeight) * P.W / P.H)) / 2 / 2 * 2;
        if (side > 0) {
            // A preview keeps the exact remaining width; a conversion rounds width and height down
            // to even.
            if (o.Preview)
                m << QStringLiteral("clip=clip.Crop(%1,0,%2,%3)").arg(side).arg(S.IFP_VideoWidth - 2 * side).arg(S.IFP_VideoHeight);
            else
                m << QStringLiteral("clip=clip.Crop(%1,0,%2,%3)")
                         .arg(side)
                         .arg((S.IFP_VideoWidth - 2 * side) / 2 * 2)
                         .arg(S.IFP_VideoHeight / 2 * 2);
            S.ChangeToDisplayAspectRatio = F3(static_cast<double>(P.W) / P.H);
            m << QStringLiteral("clip=clip.DisplayRatio(%1)").arg(S.IFP_DisplayAspectRatio);
            S.hasAutoCropLeftRight = true;
        }
    }
    if (o.Subtitle) {
        // Written after the pad or crop, so the subtitle is rendered in the new frame.
        const QString line = SubtitleLine(S, QStringLiteral("clip"), env);
        if (!line.isEmpty()) m << line;
    }
    // After the subtitle the profile's ratio is set again: in a conversion for a pad, in a preview
    // for a crop.
    if (!o.Preview && S.hasAutoPadBlackBar && o.AutoMode == 1)
        m << QStringLiteral("clip=clip.DisplayRatio(%1)").arg(F3(static_cast<double>(P.W) / P.H));
    if (o.Preview && o.AutoMode > 0 && S.hasAutoCropLeftRight && P.H > 0)
        m << QStringLiteral("clip=clip.DisplayRatio(%1)").arg(F3(static_cast<double>(P.W) / P.H));
    if (!o.Preview) {
        if (S.chkCutClipChecked) {
            // Once written into the script, the cut is cleared from the settings, and
            // AVSFile.Cliped records whether this script carries one.
            m << QStringLiteral("clip=Trim(clip,%1,%2)")
                     .arg(FrameAt(S.trcPreviewSelStart, S.IFP_VideoFrameRate))
                     .arg(FrameAt(S.trcPreviewSelEnd, S.IFP_VideoFrameRate));
            S.chkCutClipChecked = false;
            S.AVSFile.Cliped = true;
        } else {
            S.AVSFile.Cliped = false;
        }
    }
}

void Finish(QStringList& m) {
    m << QStringLiteral("clip =") + kGuard << QStringLiteral("return clip") << QString::fromLatin1(kScriptCatchLine);
}

} // namespace

int ScriptMemoryBudget(int64_t availableMB, int scriptTasks) {
    // Half the available memory split over the script tasks, rounded down to a multiple of 4, then
    // clamped to 16..64. With 100 MB and 2 tasks the result is 24; with 1000 MB and 3 tasks, 164
    // becomes 64. A task count of zero or less counts as one.
    const int64_t n = scriptTasks > 0 ? scriptTasks : 1;
    const int64_t a = (availableMB / 2) / n;
    return static_cast<int>(std::clamp<int64_t>(a / 4 * 4, 16, 64));
}

bool IsAVSFile(const TMyRec& Data, const TMainState& st) {
    // Tests run in order, and the first one that decides returns. Trim nodes, tasks without
    // settings and "newaudio" options never get a script; the external decoder always does; Real
    // video never does; MTS only with a subtitle. Of the remaining tests, only MPEG and AVI depend
    // on a cut.
    if (Data.ImageIndex == nkTrim || !Data.OutFileSet) return false;
    const TOutFileSet& S = *Data.OutFileSet;
    if (S.MyExtOptions.contains(QStringLiteral("newaudio"))) return false;
    if (S.chbUseExternaDecoderChecked) return true;
    if (S.IFP_IsRealVideo) return false;
    if (S.IFP_IsMTSVideo) return S.SubtitleEnabled;
    const bool outChannels = GetFileOutPutChannels(S.ProfileStr) != 0;
    if (S.IFP_IsMKVVideo) {
        if (S.SubtitleEnabled || (S.IFP_InputChannels > 2 && outChannels)) return true;
        // An MKV without an enabled subtitle or a down-mix still needs a script for its own
        // subtitles, but only when they are allowed and no extra options are set.
        return S.AVSFile.SubTitleCount > 0 && !st.DisableMKVInterSub && S.MyExtOptions.isEmpty();
    }
    if (S.SubtitleEnabled || S.IFP_IsAsfWVP2Video) return true;
    if (S.IFP_InputChannels >= 3 && outChannels && S.MyExtOptions != QStringLiteral(" -map 0")) return true;
    if (S.IFP_IsMPEGVideo || S.IFP_IsAVIVideo) return S.chkCutClipChecked;
    return false;
}

bool TaskNeedsScript(const TMyRec& rec, const TMainState& st) {
    // A narrower test than IsAVSFile: channels and cuts are not considered, but automatic pad or
    // crop always asks for a script.
    if (rec.ImageIndex == nkTrim || !rec.OutFileSet) return false;
    const TOutFileSet& S = *rec.OutFileSet;
    if (S.MyExtOptions == QStringLiteral(" -map 0")) return false; // every audio track kept: a script has one
    if (S.chbUseExternaDecoderChecked || S.AutoPadBlackBarOrCropLeftRight != 0) return true;
    if (S.IFP_IsMKVVideo)
        return S.SubtitleEnabled ||
               (S.AVSFile.SubTitleCount > 0 && !st.DisableMKVInterSub && S.MyExtOptions.isEmpty());
    return S.SubtitleEnabled || S.IFP_IsAsfWVP2Video;
}

QString AddSubTitle_AVSfile(TMyRec& rec, QStringList& memo, const TScriptEnv& env) {
    TOutFileSet& S = *rec.OutFileSet;
    memo.clear();
    // The memory limit comes from the shared state, as set from ScriptMemoryBudget's kind of
    // value.
    memo << QStringLiteral("try{SetMemoryMax(%1)").arg(env.State->AVSMemoryMax);
    TSingleOptions o;
    // A subtitle that is switched off stays out of the picture, whatever file is named.
    o.Subtitle = S.SubtitleEnabled;
    o.AutoMode = S.AutoPadBlackBarOrCropLeftRight;
    WriteSingleSource(S, memo, env, o);
    // The name is taken after the body is built, so a throw while building (a bad crop value, a
    // quote in a path, the temporary folder) uses no number.
    const QString path = NextConversionName(env);
    Finish(memo);
    SaveScript(memo, path);
    // Set only after SaveScript returns; a failed write throws before the task points at a script.
    S.toAVSFile = true;
    S.AVSFile.FileName = path;
    return path;
}

QString GetAVSFileName(TOutFileSet& S, const TPreviewControls& c, QStringList& memo, const TScriptEnv& env) {
    // A preview decides from the window's controls, not from the task's saved subtitle, decoder
    // and pad choices.
    const bool subtitle = c.SubtitleGroupChecked && !c.SubtitleFileText.isEmpty();
    bool script = false;
    if (S.MyExtOptions != QStringLiteral("-map 0")) {
        if (S.chbUseExternaDecoderChecked || c.ExternalDecoder || c.AutoPadItem != 0)
            script = true;
        else if (S.IFP_IsMKVVideo)
            script = subtitle || (S.AVSFile.SubTitleCount > 0 && !env.State->DisableMKVInterSub && S.MyExtOptions.isEmpty());
        else
            script = subtitle || S.IFP_IsAsfWVP2Video;
    }
    // With no script the source file itself is previewed.
    if (!script) return S.FileName;
    memo.clear();
    // A preview always uses a fixed limit of 128.
    memo << QStringLiteral("try{SetMemoryMax(128)");
    TSingleOptions o;
    o.Preview = true;
    o.Subtitle = subtitle;
    // A checked manual crop group turns automatic pad and crop off in the preview.
    o.AutoMode = c.CropGroupChecked ? 0 : c.AutoPadItem;
    // The subtitle named in the box is previewed; the task keeps its own until it is saved.
    const QString own = S.SubtitleFile;
    if (subtitle) S.SubtitleFile = c.SubtitleFileText;
    try {
        WriteSingleSource(S, memo, env, o);
    } catch (...) {
        // Restored on both paths, so a throw never leaves the box's file in the task.
        S.SubtitleFile = own;
        throw;
    }
    S.SubtitleFile = own;
    const QString path = NextPreviewName(env);
    Finish(memo);
    SaveScript(memo, path);
    // Unlike a conversion, AVSFile.FileName is not set.
    S.toAVSFile = true;
    return path;
}

// --- Merge script ---

namespace {

void WriteHeader(QStringList& m, const TScriptEnv& env, bool subtitle) {
    m << QStringLiteral("SetWorkingDir(\"%1\")").arg(Quoted(Plugins(env))) << QStringLiteral("import(\"DPF.pat\")")
      << QStringLiteral("LoadPlugin(\"%1ffms2.dll\")").arg(Quoted(Plugins(env)));
    if (subtitle) m << QStringLiteral("LoadPlugin(\"%1VSFilter.dll\")").arg(Quoted(Plugins(env)));
}

// The source part of member n: filters first, FFMS2 as the fall-back; resample and resize
// to the merge's values when resize is set (a merge), not for a trim-merge.
void WriteMemberSource(QStringList& m, int n, const TOutFileSet& S, const QString& src, bool resize, bool& darChanged,
                       const TScriptEnv& env) {
    // A member without sound (none in the file, or switched off) is read as picture only; a
    // merge then gives it silence, as a splice needs sound on every part.
    const int ch = S.IFP_InputChannels;
    // -2, picture only, when the member has no channels or no audio stream.
    const int t = ch == 0 || S.IFP_FirstAudioStreamIndex < 0 ? -2 : S.IFP_AudioTrackIndex;
    const bool filters = S.IFP_AudioTrackIndex == -1;
    const QString fps = F3(S.IFP_VideoFrameRate);
    const QString q = Quoted(src);
    const QString index = Quoted(env.TempFolder + QFileInfo(src).fileName());
    // Empty for a trim-merge, so its source keeps its own size and sample rate.
    const QString asr = resize ? QStringLiteral(".ResampleAudio(OutPutASR)") : QString();
    const QString size = resize ? QStringLiteral(".lanczosresize(OutPutWidth,OutPutHeight)") : QString();
    if (filters) {
        // A 40:17 source read through DirectShow is padded to 16:9 and flagged: 1920x816 gets 132
        // rows top and bottom, making 1920x1080.
        if (Is4017(S.IFP_VideoWidth, S.IFP_VideoHeight)) {
            darChanged = true;
            const int bars = BarsFor16x9(S.IFP_VideoWidth, S.IFP_VideoHeight);
            m << QStringLiteral("clip%1=DirectShowSource(\"%2\",fps=%3,convertfps=true,timeout = 30000)"
                                ".AddBorders(0,%4,0,%4).DisplayRatio(1.778)")
                     .arg(QString::number(n), q, fps, QString::number(bars));
        } else {
            m << QStringLiteral("clip%1=DirectShowSource(\"%2\",fps=%3,convertfps=true,timeout = 30000)").arg(n).arg(q, fps);
        }
        // Unlike the single-source script, mono members also go through their MiltChannels,
        // because the merge writes that function with monoToStereo set; only stereo skips it.
        if (ch != 2 && t != -2)
            m << QStringLiteral("clip%1=(AudioChannels(clip%1)<>%2)? clip%1:Eval(\"\"\"").arg(n).arg(ch)
              << QStringLiteral("A=DirectShowSource(\"%1\",fps=%2,convertfps=true,Video=false,timeout = 30000)%3")
                     .arg(q, fps, asr)
              << QStringLiteral("A=MiltChannels%1(A)").arg(n) << QStringLiteral("return AudioDub(clip%1, A)").arg(n)
              << QStringLiteral("\"\"\")");
        if (resize)
            m << QStringLiteral("clip%1=(Height(clip%1)>0&&Width(clip%1)>0)? "
                                "clip%1.lanczosresize(OutPutWidth,OutPutHeight).ResampleAudio(OutPutASR):Eval(\"\"\"")
                     .arg(n);
        else
            m << QStringLiteral("clip%1=(Height(clip%1)>0&&Width(clip%1)>0)? clip%1:Eval(\"\"\"").arg(n);
    }
    m << QStringLiteral("FFIndex(\"%1\",cachefile =\"%2.ffindex\")").arg(q, index);
    if (t != -2) {
        m << QStringLiteral("A = FFAudioSource(\"%1\",cachefile =\"%2.ffindex\",track=%3)%4").arg(q, index, QString::number(t), asr);
        if (ch != 2) m << QStringLiteral("A=MiltChannels%1(A)").arg(n);
    }
    m << QStringLiteral("V = FFVideoSource(\"%1\",cachefile =\"%2.ffindex\")%3").arg(q, index, size);
    m << (t == -2 ? QStringLiteral("clip%1=V") : QStringLiteral("clip%1=AudioDub(V, A)")).arg(n);
    if (filters)
        m << QStringLiteral("return ") + Guard(n) << QStringLiteral("\"\"\")");
    else
        m << QStringLiteral("clip%1 = ").arg(n) + Guard(n);
    // Only in a merge: a member without sound gets silent stereo at OutPutASR.
    if (resize && t == -2)
        m << QStringLiteral("clip%1=AudioDub(clip%1, BlankClip(clip%1, audio_rate=OutPutASR, channels=2))").arg(n);
}

} // namespace

void AddMergeAVSfile(int n, const TMyRec& member, QStringList& m, TMyRec& mergeRec, const TScriptEnv& env) {
    TOutFileSet& R = *mergeRec.OutFileSet;
    const TOutFileSet& S = *member.OutFileSet;
    if (n == 1) {
        m.clear();
        // The first member opens the list with the merge's DAR, frame rate, size and sample rate
        // as script variables that each member's lines refer to.
        m << QStringLiteral("try{SetMemoryMax(%1)").arg(env.State->AVSMemoryMax)
          << QStringLiteral("DAR = %1").arg(R.IFP_DisplayAspectRatio)
          << QStringLiteral("OutPutFPS = %1").arg(F3(R.IFP_VideoFrameRate))
          << QStringLiteral("OutPutWidth = %1").arg(R.IFP_VideoWidth)
          << QStringLiteral("OutPutHeight = %1").arg(R.IFP_VideoHeight)
          << QStringLiteral("OutPutASR = %1").arg(R.IFP_AudioSampleRate);
        WriteHeader(m, env, S.SubtitleEnabled);
    }
    // Each member's down-mix function carries its number, so members with different channel counts
    // each get their own.
    AddDownMix(m, QStringLiteral("MiltChannels%1").arg(n), S.IFP_InputChannels, true);
    // Any 40:17 member read through DirectShow sets the merge's DARChanged.
    WriteMemberSource(m, n, S, S.FileName, true, R.DARChanged, env);
    if (S.SubtitleEnabled) {
        const QString line = SubtitleLine(S, QStringLiteral("clip%1").arg(n), env);
        if (!line.isEmpty()) m << line;
    }
    if (S.chkCutClipChecked)
        m << QStringLiteral("clip%1=Trim(clip%1,%2,%3)")
                 .arg(n)
                 .arg(FrameAt(S.trcPreviewSelStart, S.IFP_VideoFrameRate))
                 .arg(FrameAt(S.trcPreviewSelEnd, S.IFP_VideoFrameRate));
    // Every member is made YV12 before its width is cut to a multiple of 4: a member of another
    // colour format would otherwise keep a width the YV12 ones lose, and the splice would fail.
    m << QStringLiteral("clip%1 = clip%1.ConvertToYV12()").arg(n);
    m << QStringLiteral("clip%1 = ").arg(n) + Guard(n);
    // The first member starts clip, and each later one is appended with +; every part is brought
    // to the merge's frame rate and DAR.
    if (n == 1)
        m << QStringLiteral("clip=clip1.changefps(OutPutFPS).DisplayRatio(DAR)");
    else
        m << QStringLiteral("clip=clip+clip%1.changefps(OutPutFPS).DisplayRatio(DAR)").arg(n);
}

QString GetMergeAVSFile(TTaskNode& merge, QStringList& memo, const TScriptEnv& env) {
    TOutFileSet& R = *merge.Rec.OutFileSet;
    const QString res = ParseProfileStr(R.ProfileStr).V_Resolution;
    // The resolution reads as "W*H", such as "1280*720", with 640 or 360 when a part does not
    // parse; an empty resolution keeps the values already held.
    if (!res.isEmpty()) {
        R.IFP_VideoWidth = ToIntOr(res.section(u'*', 0, 0), 640);
        R.IFP_VideoHeight = ToIntOr(res.section(u'*', 1), 360);
    }
    int n = 0;
    // Only children with settings are counted, so numbering stays consecutive and the first such
    // child, as number 1, opens the list.
    for (const auto& child : merge.Children)
        if (child->Rec.OutFileSet) AddMergeAVSfile(++n, child->Rec, memo, merge.Rec, env);
    const QString path = NextConversionName(env);
    Finish(memo);
    SaveScript(memo, path);
    R.FileName = path;
    return path;
}

void AddTrimMergeAVSfile(int n, TMyRec& groupRec, QStringList& m, const TScriptEnv& env) {
    TOutFileSet& S = *groupRec.OutFileSet;
    m.clear();
    m << QStringLiteral("try{SetMemoryMax(%1)").arg(env.State->AVSMemoryMax);
    WriteHeader(m, env, S.SubtitleEnabled);
    NeedTempFolder(env);
    AddDownMix(m, QStringLiteral("MiltChannels%1").arg(n), S.IFP_InputChannels, true);
    // Reset only when the DirectShow path is taken; WriteMemberSource sets it again for a 40:17
    // source.
    if (S.IFP_AudioTrackIndex == -1) S.DARChanged = false;
    // The group's InputFileName is read because GetTrimMergeAVSFile replaces S.FileName with the
    // script's path.
    WriteMemberSource(m, n, S, groupRec.InputFileName, false, S.DARChanged, env);
    if (S.SubtitleEnabled) {
        const QString line = SubtitleLine(S, QStringLiteral("clip%1").arg(n), env);
        if (!line.isEmpty()) m << line;
    }
}

QString GetTrimMergeAVSFile(TTaskNode& group, QStringList& memo, const TScriptEnv& env) {
    TOutFileSet& S = *group.Rec.OutFileSet;
    // The source is loaded once as clip1; child k's selection becomes clip(k+1), each one joined
    // to the clip before it. With 3 children the result is clip4; with none, clip1 is guarded and
    // returned.
    AddTrimMergeAVSfile(1, group.Rec, memo, env);
    int k = 0;
    for (const auto& child : group.Children) {
        if (!child->Rec.OutFileSet) continue;
        const TOutFileSet& C = *child->Rec.OutFileSet;
        // Frames are counted at each child's own frame rate.
        const int64_t first = FrameAt(C.trcPreviewSelStart, C.IFP_VideoFrameRate);
        const int64_t last = FrameAt(C.trcPreviewSelEnd, C.IFP_VideoFrameRate);
        ++k;
        if (k == 1)
            memo << QStringLiteral("clip2=Trim(clip1,%1,%2)").arg(first).arg(last);
        else
            memo << QStringLiteral("clip%1=clip%2 + Trim(clip1,%3,%4)").arg(k + 1).arg(k).arg(first).arg(last);
    }
    memo << QStringLiteral("clip%1 = ").arg(k + 1) + Guard(k + 1);
    const QString path = NextConversionName(env);
    // The result is clip(k+1), not clip, so the return and catch line are written here instead of
    // through Finish.
    memo << QStringLiteral("return clip%1").arg(k + 1) << QString::fromLatin1(kScriptCatchLine);
    SaveScript(memo, path);
    S.FileName = path;
    return path;
}

} // namespace clivora
