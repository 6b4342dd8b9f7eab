#include "options/OutputOptions.h"

#include "common/TimeText.h"
#include "engine/Encoder.h"
#include "profiles/ProfileStr.h"

#include "common/BoundedRead.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace clivora {

bool EngineHasEncoder(const QString& name) { return engine::EncoderExists(name.toStdString()); }

TBuildContext BuildContextFor(const TMainState& state, TBuildContext base) {
    base.OutPath = state.OutPath;
    base.CPUThreadsCount = state.CPUThreadsCount;
    base.MultiThreadingEncoding = state.MultiThreadingEncoding;
    return base;
}


namespace {

QString Fixed3(double x) { return QString::asprintf("%.3f", x); }

// Even by halving toward zero, then doubling.
int Even(int v) { return v / 2 * 2; }

engine::TBitmap ToBitmap(const QImage& img) {
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32); // bytes B, G, R, A in memory
    engine::TBitmap b = engine::TBitmap::Make(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(b.Bits + static_cast<size_t>(y) * b.Stride, argb.constScanLine(y), static_cast<size_t>(b.Stride));
    return b;
}

// Would copying the streams leave an edit of the task undone? Everything that changes the
// picture or the sound needs them decoded: filters (the saturation the edit window starts with,
// hue=s=1, changes nothing), a cut (a copy can only start at a key frame), overlays, the channel
// filter, the volume, a new shape, an RGB conversion, and every script (subtitles, joins).
bool NeedsDecoding(const TOutFileSet& S, const TBuildContext& ctx, const QString& chain, bool recordEdits,
                   bool aspectFitted) {
    const bool filtered = !chain.isEmpty() && chain != QStringLiteral("hue=s=1");
    const bool volume = S.chkAudioVolumeChecked && S.edtAudioVolumeText.trimmed() != QStringLiteral("256");
    const bool aspect =
        (S.grpAspectRatioItemIndex >= 1 && S.grpAspectRatioItemIndex <= 4) || S.DARChanged || aspectFitted;
    const bool script = S.toAVSFile || !S.toAVSFileName.isEmpty();
    return filtered || recordEdits || volume || aspect || script || ctx.Join || S.chkConvertToRGB32;
}

} // namespace

void AddOutputOption(QString& options, const QString& s) { options += u' ' + s; }

void AddVideoFilter(QString& chain, const QString& f) {
    if (f.isEmpty())
        return;
    chain = chain.isEmpty() ? f : chain + u',' + f;
}

QString GetCropFilter(int cT, int cB, int cL, int cR, int SW, int SH) {
    if (cT > 0 || cB > 0 || cL > 0 || cR > 0)
        return QStringLiteral("crop=%1:%2:%3:%4").arg(SW - cL - cR).arg(SH - cT - cB).arg(cL).arg(cT);
    return {};
}

QString GetPadFilter(int, int, int, int, int pT, int pB, int pL, int pR, int w, int h) {
    pT = Even(pT);
    pB = Even(pB);
    pL = Even(pL);
    pR = Even(pR);
    if (pT > 0 || pB > 0 || pL > 0 || pR > 0)
        return QStringLiteral("pad=%1:%2:%3:%4:black").arg(w + pL + pR).arg(h + pT + pB).arg(pL).arg(pT);
    return {};
}



void SetInputOptions(engine::TInputOptions& IO, const TOutFileSet& S) {
    IO = engine::TInputOptions{};
    IO.FileName = QFile::encodeName(S.FileName).toStdString();
    QString o;
    if (!S.IFP_ForceFormat.isEmpty())
        o += QStringLiteral(" -f ") + S.IFP_ForceFormat;
    if (S.IFP_ACodecIslibfaad)
        o += QStringLiteral(" -c:a aac");
    if (S.IFP_ACodecIswmalossless)
        o += QStringLiteral(" -strict experimental");
    if (S.chkCutClipChecked && S.trcPreviewSelStart < S.trcPreviewSelEnd)
        o += QStringLiteral(" -ss ") + FormatTimeText(S.trcPreviewSelStart);
    IO.Options = o.toStdString();
}

void SetOutputOptions(engine::TOutputOptions& OO, TOutFileSet& S, const TBuildContext& ctx) {
    auto exists = [&](const QString& p) { return ctx.FileExists ? ctx.FileExists(p) : QFileInfo::exists(p); };
    auto remove = [&](const QString& p) { return ctx.RemoveFile ? ctx.RemoveFile(p) : QFile::remove(p); };

    // The profile, and the encoders and muxer it leads to.
    TOutputProfileOptions P = ParseProfileStr(S.ProfileStr);
    OO = engine::TOutputOptions{};
    OO.mDisableVideo = false;
    QString opts;
    auto add = [&](const QString& s) { AddOutputOption(opts, s); };
    const bool hasVideo = S.IFP_FirstVideoStreamIndex >= 0;
    const TEncoderChoice choice = ChooseEncoders(P, S.grpNormItemIndex, ctx.EncoderExists);

    // Extension and muxer as the profile names them; the rules below may change both.
    QString ext = QStringLiteral(".") + P.Formats.toLower();
    QString fmt = P.FileFormats.toLower();
    if (fmt == QStringLiteral("fix") || fmt.size() > 18)
        fmt.clear();
    // Channels and sample rate.
    QString channels, rate;
    if (P.A_Channel > 0 && S.IFP_InputChannels > 1)
        channels = QString::number(P.A_Channel); // a mono source never gets more channels
    if (P.A_SampleRate > 0)
        rate = QString::number(P.A_SampleRate);
    // Volume.
    if (S.chkAudioVolumeChecked)
        add(QStringLiteral("-vol ") + S.edtAudioVolumeText);
    // Frame size and frame rate.
    QString size = P.V_Resolution;
    // A RealVideo source is never converted to a higher frame rate.
    if (S.IFP_IsRealVideo) {
        bool ok = false;
        const double want = P.V_FrameRate.toDouble(&ok);
        if (RoundHalfEven(1000 * (ok ? want : 0)) > RoundHalfEven(1000 * S.IFP_VideoFrameRate))
            P.V_FrameRate = Fixed3(S.IFP_VideoFrameRate);
    }
    QString fps = !P.V_FrameRate.isEmpty() ? P.V_FrameRate : Fixed3(S.IFP_VideoFrameRate);
    // Display aspect ratio: the source's (turned with the picture) or the one chosen.
    QString aspect;
    if (S.grpAspectRatioItemIndex <= 0) {
        bool ok = false;
        const double dar = S.IFP_DisplayAspectRatio.toDouble(&ok);
        if (ok && dar > 0) {
            aspect = S.ChangeToDisplayAspectRatio;
            if (S.RotateDegree == 1 || S.RotateDegree == 2) {
                bool ok2 = false;
                const double a = aspect.toDouble(&ok2);
                if (!ok2 || a == 0)
                    throw std::runtime_error("The display aspect ratio \"" + aspect.toStdString() + "\" is not a number");
                aspect = Dec(1 / a);
            }
        }
        if (S.DARChanged)
            aspect = QStringLiteral("16:9");
    } else {
        static const char* const fixed[] = {"", "4:3", "16:9", "37:20", "47:20"};
        if (S.grpAspectRatioItemIndex <= 4)
            aspect = QString::fromLatin1(fixed[S.grpAspectRatioItemIndex]);
    }
    // Bit rates.
    if (P.V_BitRate > 0) {
        OO.mVideoBitrate = P.V_BitRate * 1000;
        add(QStringLiteral("-b:v ") + QString::number(P.V_BitRate) + u'k');
    }
    if (P.A_BitRate > 0) {
        OO.mAudioBitrate = static_cast<int32_t>(RoundHalfEven(P.A_BitRate * 1000));
        add(QStringLiteral("-b:a ") + Dec(P.A_BitRate) + u'k');
    }
    // The encoders' own options; an audio-only profile has no video.
    QString venc, aenc;
    for (const QString& o : choice.VideoOptions)
        add(o);
    if (choice.mDisableVideo)
        OO.mDisableVideo = true;
    // Trim.
    if (S.chkCutClipChecked && S.trcPreviewSelEnd > S.trcPreviewSelStart) {
        OO.mTimeLength = S.trcPreviewSelEnd - S.trcPreviewSelStart;
        add(QStringLiteral("-t ") + FormatTimeText(OO.mTimeLength));
        add(QStringLiteral("-async 1"));
        OO.EnableCliped = true;
    }
    // Hooks and overlays.
    OO.VideoInputHook = S.chkAddTextChecked || S.chkAddImageChecked;
    OO.VideoOutputHook = false;
    OO.AudioOutputHook = S.AudioFilterChennls > 0;
    OO.AddImgEnabled = S.chkAddImageChecked;
    OO.AddImageFileName = S.edtImageFileText.toStdString();
    OO.AddImageLeft = S.sEdAddImageLeftValue;
    OO.AddImageTop = S.sEdAddImageTopValue;
    OO.TransparentColor = S.btnTransparentColorColorValue;
    if (OO.AddImgEnabled) {
        // The picture is loaded from its file when the editor has not loaded it yet; a picture
        // that cannot be had leaves the overlay out of this conversion, with a word to the user.
        // The task keeps its settings: the file may be back (a drive plugged in) next time.
        QImage img = S.AddBitmap;
        QString why;
        if (img.isNull() && !S.edtImageFileText.isEmpty())
            img = ReadPictureFile(S.edtImageFileText, &why);
        if (img.isNull()) {
            if (ctx.Warn)
                ctx.Warn(QStringLiteral("The overlay picture \"%1\" cannot be read%2: the picture overlay is left out.")
                             .arg(S.edtImageFileText, why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
            OO.AddImgEnabled = false;
            OO.AddImageFileName.clear();
            OO.VideoInputHook = S.chkAddTextChecked;
        } else {
            OO.FBitmapImg = ToBitmap(img);
            OO.AlphaBlendValue = S.edtAlphaBlendValue;
        }
    }
    OO.AddImgStartTime = S.AddImgStartTimeValue;
    OO.AddImgEndTime = S.AddImgEndTimeValue;
    OO.AddTxetEnabled = S.chkAddTextChecked;
    OO.AddTxet = S.edtAddTextText.toStdString();
    OO.AddTextLeft = S.sEdAddTextLeftValue;
    OO.AddTextTop = S.sEdAddTextTopValue;
    OO.AddTextStartTime = S.AddTextStartTimeValue;
    OO.AddTextEndTime = S.AddTextEndTimeValue;
    OO.AddTextFontDalogName = S.TextFontDalog.Name.toStdString();
    OO.AddTextFontDalogSize = S.TextFontDalog.Size;
    OO.AddTextFontDalogColor = S.TextFontDalog.Color;
    OO.AddTextFontDalogStyle = S.TextFontDalog.Style;
    OO.AudioFilterChennls = S.AudioFilterChennls;
    // Source timestamps kept.
    if (S.chkCopyTimestampChecked)
        add(QStringLiteral("-async 1 "));
    // The extension rules (folded into the choice) override the profile's encoders.
    venc = choice.venc;
    aenc = choice.aenc;
    ext = choice.ext;
    if (!choice.channels.isEmpty())
        channels = choice.channels;
    if (!choice.rate.isEmpty())
        rate = choice.rate;
    if (!choice.size.isEmpty())
        size = choice.size;
    fmt = choice.fmt;
    // Disc targets.
    if (!choice.target.isEmpty())
        add(QStringLiteral("-target ") + choice.target);
    for (const QString& o : choice.DiscOptions)
        add(o);
    if (!choice.fps.isEmpty())
        fps = choice.fps;

    // Crop and pad numbers.
    const int SW = S.IFP_VideoWidth, SH = S.IFP_VideoHeight;
    int cT = ToIntOr(S.edtCropTopText, 0), cB = ToIntOr(S.edtCropBottomText, 0), cL = ToIntOr(S.edtCropLeftText, 0),
        cR = ToIntOr(S.edtCropRightText, 0);
    int pT = ToIntOr(S.edtPadTopText, 0), pB = ToIntOr(S.edtPadBottomText, 0), pL = ToIntOr(S.edtPadLeftText, 0),
        pR = ToIntOr(S.edtPadRightText, 0);
    const int mode = S.AutoPadBlackBarOrCropLeftRight;
    bool aspectFitted = false; // the automatic pad or crop gave the picture the profile's shape
    if (S.chkCropChecked && !S.toAVSFile && hasVideo) {
        pT = pB = (cT + cB) / 2;
        pL = pR = (cL + cR) / 2;
    }
    const int W = GetVedioWidth(S.ProfileStr), H = GetVedioHeight(S.ProfileStr);
    if (mode == 1 && !S.hasAutoPadBlackBar && hasVideo && W > 0 && W <= SW) {
        const int64_t T = (RoundHalfEven(static_cast<double>(SW) * H / W) - SH) / 2;
        if (T > 0) {
            pT = static_cast<int>((pT + T) / 2 * 2);
            pB = pT;
            aspect = Fixed3(static_cast<double>(W) / H);
            aspectFitted = true;
            S.edtPadTopText = QStringLiteral("0");
            S.edtPadBottomText = QStringLiteral("0");
        }
    }
    if (mode == 2 && !S.hasAutoCropLeftRight && hasVideo && H > 0 && H <= SH - cT - cB) {
        const int64_t D = ((SW - cL - cR) - RoundHalfEven(static_cast<double>(SH) * W / H)) / 2;
        if (D >= 0) {
            cL = static_cast<int>((cL + D) / 2 * 2);
            cR = static_cast<int>((D + cR) / 2 * 2);
            pL = pR = 0;
        } else {
            pL = pR = static_cast<int>(-D);
        }
        aspect = Fixed3(static_cast<double>(W) / H);
        aspectFitted = true;
    }
    // Crop, then pad.
    QString chain;
    if ((S.chkCropChecked || mode == 2) && !S.toAVSFile && hasVideo)
        AddVideoFilter(chain, GetCropFilter(cT, cB, cL, cR, SW, SH));
    if ((S.chkCropChecked || mode == 1) && !S.hasAutoPadBlackBar && hasVideo && S.chkCropAddBarChecked) {
        int w = SW, h = SH;
        if ((S.chkCropChecked || mode == 2) && hasVideo && (cT > 0 || cB > 0 || cL > 0 || cR > 0)) {
            w = w - cL - cR;
            h = h - cT - cB;
        }
        AddVideoFilter(chain, GetPadFilter(cT, cB, cL, cR, pT, pB, pL, pR, w, h));
    }
    // Frame size.
    QString frameSize; // as "-s" gives it
    if (hasVideo) {
        if (!size.isEmpty()) {
            frameSize = size;
            if (const qsizetype star = frameSize.indexOf(u'*'); star >= 0) frameSize[star] = u'x';
        } else {
            frameSize = QString::asprintf("%dx%d", SW, SH);
        }
        add(QStringLiteral("-s ") + frameSize);
    }
    // Flips, negate, rotation.
    if (S.chkVertFlipChecked)
        AddVideoFilter(chain, QStringLiteral("vflip"));
    if (S.chkHoriFlipChecked)
        AddVideoFilter(chain, QStringLiteral("hflip"));
    if (S.chkNegateChecked)
        AddVideoFilter(chain, QStringLiteral("negate"));
    if (S.RotateDegree > 0)
        AddVideoFilter(chain, QStringLiteral("transpose=%1").arg(S.RotateDegree));
    // Every task gets the deinterlacer; a -vf below takes its place in the engine.
    add(QStringLiteral("-filter:v yadif"));
    // Brightness, saturation and hue.
    const int Bp = S.trbBrightnessPosition, Sa = S.trbSaturationPosition, Hu = S.trbHuePosition;
    if (Bp != 0 || Sa != 0 || Hu != 0) {
        QString t;
        if (Bp != 0)
            t += QStringLiteral(":b=") + Dec(Bp / 10.0);
        if (Sa != 0)
            t += QStringLiteral(":s=") + Dec(Sa / 10.0);
        if (Hu != 0)
            t += QStringLiteral(":H=") + Dec(Hu / 100.0 * M_PI);
        AddVideoFilter(chain, QStringLiteral("hue=") + t.mid(1));
    }
    // What a copy would leave undone: then the streams are converted after all.
    const bool copy =
        choice.VideoCopy && choice.AudioCopy &&
        !NeedsDecoding(S, ctx, chain, OO.EnableCliped || OO.VideoInputHook || OO.AudioOutputHook,
                       aspectFitted);
    // GIF: the picture is brought to its size first, then given a palette made from the whole
    // clip (palettegen waits for the clip's end, so a cut ends the clip here too: only the cut
    // is held in memory).
    if (choice.Gif && hasVideo) {
        QString gif;
        if (OO.EnableCliped) gif = QStringLiteral("trim=duration=%1us,").arg(OO.mTimeLength);
        gif += QStringLiteral("scale=%1:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse")
                   .arg(QString(frameSize).replace(u'x', u':'));
        AddVideoFilter(chain, gif);
    }
    // No video.
    if (OO.mDisableVideo)
        add(QStringLiteral("-vn"));
    // The muxer (iPod and iPad profiles write the ipod flavour of MP4).
    if (P.FileFormats.contains(QStringLiteral("ipod")))
        fmt = QStringLiteral("ipod");
    if (fmt.contains(QStringLiteral("ipad")))
        fmt = QStringLiteral("ipod");
    if (!fmt.isEmpty())
        add(QStringLiteral("-f ") + fmt);
    // Channels, rate, frame rate, encoders and the filter chain.
    if (!channels.isEmpty())
        add(QStringLiteral("-ac ") + channels);
    if (!rate.isEmpty())
        add(QStringLiteral("-ar ") + rate);
    if (!fps.isEmpty())
        add(QStringLiteral("-r ") + fps);
    if (!aenc.isEmpty())
        add(QStringLiteral("-c:a ") + aenc);
    if (aenc == QStringLiteral("aac"))
        add(QStringLiteral("-astrict experimental"));
    if (!venc.isEmpty())
        add(QStringLiteral("-c:v ") + venc);
    if (!chain.isEmpty())
        add(QStringLiteral("-vf \"") + chain + u'"');
    // Encoder threads (x264 only, and not inside a join).
    if (!ctx.Join && ctx.CPUThreadsCount > 1 && ctx.MultiThreadingEncoding && venc == QStringLiteral("libx264"))
        add(QString::asprintf("-threads %d", ctx.CPUThreadsCount));
    // The task's own extra options (audio track choice and the like).
    opts += u' ' + S.MyExtOptions;
    // Output file name: always in the current output folder.
    const QString folder = ctx.OutPath;
    if (S.OutputFileName.isEmpty())
        S.OutputFileName = folder + QStringLiteral("~temp") + ext;
    S.OutputFileName = folder + QFileInfo(S.OutputFileName).fileName();
    auto taken = [&](const QString& p) { return ctx.NameTaken && ctx.NameTaken(p); };
    if (ctx.ReplaceExistingOutput && !taken(S.OutputFileName) && exists(S.OutputFileName))
        remove(S.OutputFileName); // a failure leaves the engine to meet the file
    if (taken(S.OutputFileName) || (exists(S.OutputFileName) && !ctx.ReplaceExistingOutput)) {
        const QString base = folder + QFileInfo(S.OutputFileName).completeBaseName();
        QString name = base + ext;
        for (int n = 1; exists(name) || taken(name); ++n)
            name = base + u'_' + QString::number(n) + ext;
        S.OutputFileName = name;
    }
    OO.FileName = QFile::encodeName(S.OutputFileName).toStdString();
    // Aspect, no subtitle streams, B-frames for MPEG-2.
    if (!aspect.isEmpty())
        add(QStringLiteral("-aspect ") + aspect);
    add(QStringLiteral("-sn"));
    if (venc == QStringLiteral("mpeg2video"))
        add(QStringLiteral("-bf 2"));
    // Constant bit rate.
    if (S.EnabledCBR) {
        add(QStringLiteral("-minrate ") + Dec(P.V_BitRate) + u'k');
        add(QStringLiteral("-maxrate ") + Dec(P.V_BitRate) + u'k');
        add(QStringLiteral("-bufsize ") + Dec(static_cast<double>(RoundHalfEven(P.V_BitRate * 0.45875))) + u'k');
    }
    // Hook pictures are 32-bit; RGB sources stay RGB.
    OO.VideoHookBitsPixel = 32;
    if (S.IFP_Format == QStringLiteral("RGB") || S.chkConvertToRGB32)
        add(QStringLiteral(" -pix_fmt rgb32"));
    // The audio hook needs 16-bit samples from these encoders.
    if (OO.AudioOutputHook) {
        if (aenc == QStringLiteral("libvo_aacenc"))
            add(QStringLiteral("-sample_fmt s16"));
        else if (aenc == QStringLiteral("libmp3lame"))
            add(QStringLiteral("-sample_fmt s16p"));
    }
    // Copied streams: the muxer, the copy and the task's own stream choice; nothing an encoder
    // or a filter would read.
    if (copy) {
        QString c;
        if (!fmt.isEmpty()) AddOutputOption(c, QStringLiteral("-f ") + fmt);
        if (OO.mDisableVideo)
            AddOutputOption(c, QStringLiteral("-vn"));
        else
            AddOutputOption(c, QStringLiteral("-c:v copy"));
        AddOutputOption(c, QStringLiteral("-c:a copy"));
        AddOutputOption(c, QStringLiteral("-sn"));
        c += u' ' + S.MyExtOptions;
        opts = c;
        OO.mVideoBitrate = 0;
        OO.mAudioBitrate = 0;
    }
    OO.Options = opts.toStdString();
}

} // namespace clivora
