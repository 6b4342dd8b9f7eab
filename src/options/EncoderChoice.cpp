/*
 * Maps a parsed output profile to ffmpeg encoder names, a muxer, a target and extra options.
 * ChooseEncoders applies its rules in a fixed order: video encoder, audio encoder, audio-only, the
 * extension rules (first match only), the disc rules, then the muxer. Later steps may overwrite
 * what earlier ones chose. The exists callback reports which optional encoders are available and
 * steers the AAC choice.
 */
#include "options/EncoderChoice.h"

#include <cmath>
#include <initializer_list>

namespace clivora {

QString GetAACEncoderName(const TEncoderExists& exists) {
    // The first available encoder in this order wins. With no callback, or none available, the
    // result is the built-in "aac".
    for (const char* name : {"libfdk_aac", "libaacplus", "libfaac", "libvo_aacenc"})
        if (exists && exists(QString::fromLatin1(name)))
            return QString::fromLatin1(name);
    return QStringLiteral("aac");
}

QString H264DeviceOptions(const QString& ff, bool* isIpod) {
    *isIpod = false;
    // isIpod is set for any name containing "ipod", whatever options follow.
    if (ff.contains(QStringLiteral("ipod"))) {
        *isIpod = true;
        if (ff == QStringLiteral("ipod"))
            return QStringLiteral("-vprofile baseline");
        if (ff == QStringLiteral("ipod4"))
            return QStringLiteral("-vprofile main  -level 31");
        if (ff == QStringLiteral("ipod5"))
            return QStringLiteral("-vprofile high -level 31");
        if (ff == QStringLiteral("ipod6"))
            return QStringLiteral("-vprofile high -level 41");
        // Other names: the fifth character picks the profile, the sixth and seventh the level.
        const QChar fifth = ff.size() >= 5 ? ff[4] : QChar();
        const QString level = ff.mid(5, 2);
        if (fifth == u'0')
            return QStringLiteral("-vprofile baseline -level ") + level;
        if (fifth == u'1')
            return QStringLiteral("-vprofile main -level ") + level;
        if (fifth == u'2')
            return QStringLiteral("-vprofile high -level ") + level;
        return QStringLiteral("-vprofile baseline");
    }
    if (ff.contains(QStringLiteral("ipad"))) {
        if (ff == QStringLiteral("ipad"))
            return QStringLiteral("-vprofile main -level 30");
        if (ff == QStringLiteral("ipad2"))
            return QStringLiteral("-vprofile high -level 31");
        if (ff == QStringLiteral("ipad3"))
            return QStringLiteral("-vprofile high -level 41");
        // Other iPad names add no options.
        return {};
    }
    if (ff == QStringLiteral("psp"))
        return QStringLiteral("-subq 6 -trellis 0 -bf 0 -refs 1 -vprofile main -level 30");
    return {};
}

QString TargetMuxer(const QString& target) {
    // Returns the part after the first dash, so "pal-dvd" gives "dvd" and "ntsc-dv" gives "dv".
    const QString kind = target.section(u'-', 1);
    if (kind == QStringLiteral("dv"))
        return QStringLiteral("dv");
    return kind; // vcd, svcd, dvd
}

namespace {

bool OneOf(const QString& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s == QLatin1String(n)) return true;
    return false;
}

// Containers of the QuickTime family: HEVC there needs the hvc1 tag for Apple's players.
bool QuickTimeFamily(const QString& ext, const QString& fmt) {
    // Either the output extension or the format name places the file in this family.
    return OneOf(ext, {".mp4", ".mov", ".m4v"}) || OneOf(fmt, {"mp4", "mov", "ipod"});
}

// The encoders of newer formats, by the names a profile may give them. False when the name is
// none of them; the extension rules leave an encoder found here alone.
bool NewerVideoEncoder(TEncoderChoice& c, const QString& fmt) {
    const QString v = c.venc;
    if (OneOf(v, {"x265", "h265", "hevc", "libx265"})) {
        // "fast": a good share of x265's compression at a speed a desktop bears for 1080p.
        c.venc = QStringLiteral("libx265");
        c.VideoOptions << QStringLiteral("-preset fast -x265-params log-level=error");
        // The hvc1 tag is added only for output in the QuickTime family.
        if (QuickTimeFamily(c.ext, fmt)) c.VideoOptions << QStringLiteral("-tag:v hvc1");
    } else if (OneOf(v, {"av1", "svt-av1", "svtav1", "libsvtav1"})) {
        // Preset 8 of SVT-AV1: faster than real time for 1080p on a few cores, still ahead of
        // VP9 at the same bit rate; the slower presets cost many times the time for little.
        c.venc = QStringLiteral("libsvtav1");
        c.VideoOptions << QStringLiteral("-preset 8");
    } else if (OneOf(v, {"vp9", "libvpx-vp9"})) {
        c.venc = QStringLiteral("libvpx-vp9");
        c.VideoOptions << QStringLiteral("-deadline good -cpu-used 4 -row-mt 1");
    } else if (v == QStringLiteral("gif")) {
        c.Gif = true;
        c.mDisableAudio = true;
        // GIF output drops audio twice: in the choice flags and with -an.
        c.VideoOptions << QStringLiteral("-an");
    } else if (OneOf(v, {"prores", "prores_ks"})) {
        c.venc = QStringLiteral("prores_ks");
        c.VideoOptions << QStringLiteral("-profile:v 2 -pix_fmt yuv422p10le"); // ProRes 422
    } else if (OneOf(v, {"prores hq", "prores_hq"})) {
        c.venc = QStringLiteral("prores_ks");
        c.VideoOptions << QStringLiteral("-profile:v 3 -pix_fmt yuv422p10le"); // ProRes 422 HQ
    } else if (OneOf(v, {"dnxhr", "dnxhr_hq"})) {
        c.venc = QStringLiteral("dnxhd");
        c.VideoOptions << QStringLiteral("-profile:v dnxhr_hq -pix_fmt yuv422p");
    } else if (v == QStringLiteral("copy")) {
        // An edited task is converted instead: VP9 in WebM, H.264 anywhere else.
        c.VideoCopy = true;
        if (c.ext == QStringLiteral(".webm")) {
            c.venc = QStringLiteral("libvpx-vp9");
            c.VideoOptions << QStringLiteral("-deadline good -cpu-used 4 -row-mt 1");
        } else {
            c.venc = QStringLiteral("libx264");
        }
    } else {
        return false;
    }
    return true;
}

bool NewerAudioEncoder(TEncoderChoice& c, const TEncoderExists& exists) {
    if (OneOf(c.aenc, {"opus", "libopus"})) {
        c.aenc = QStringLiteral("libopus");
    } else if (c.aenc == QStringLiteral("copy")) {
        // Likewise, AudioCopy keeps a real audio encoder: Opus for WebM and AAC elsewhere.
        c.AudioCopy = true;
        c.aenc = c.ext == QStringLiteral(".webm") ? QStringLiteral("libopus") : GetAACEncoderName(exists);
    } else {
        return false;
    }
    return true;
}

} // namespace

TEncoderChoice ChooseEncoders(const TOutputProfileOptions& P, int norm, const TEncoderExists& exists) {
    TEncoderChoice c;
    // For example, Formats "MKV" gives the extension ".mkv".
    c.ext = QStringLiteral(".") + P.Formats.toLower();
    const QString ff = P.FileFormats.toLower();
    // "fix" and any name longer than 18 characters give no muxer name.
    c.fmt = (ff == QStringLiteral("fix") || ff.size() > 18) ? QString() : ff;
    bool keepVideo = false, keepAudio = false; // a newer encoder the extension rules leave alone

    // Video encoder rules.
    if (!P.V_Encoder.isEmpty()) {
        c.venc = P.V_Encoder.toLower();
        // DivX is written by the mpeg4 encoder with the DIVX tag, so venc is left empty and the
        // codec goes into the options instead.
        if (c.venc == QStringLiteral("divx")) {
            c.venc.clear();
            c.VideoOptions << QStringLiteral("-c:v mpeg4 -tag:v DIVX -vstrict unofficial");
        } else if (c.venc == QStringLiteral("xvid")) {
            c.venc = QStringLiteral("libxvid");
        } else if (c.venc == QStringLiteral("x264") || c.venc == QStringLiteral("h264")) {
            c.venc = QStringLiteral("libx264");
            bool ipod = false;
            const QString opts = H264DeviceOptions(P.FileFormats, &ipod);
            // Any iPod selector forces the iPod muxer.
            if (ipod)
                c.fmt = QStringLiteral("ipod");
            if (!opts.isEmpty())
                c.VideoOptions << opts;
        } else if (c.venc == QStringLiteral("msmpeg4v3")) {
            c.venc = QStringLiteral("msmpeg4");
        } else if (c.venc == QStringLiteral("realvideo")) {
            c.venc = QStringLiteral("rv10");
        } else if (c.venc == QStringLiteral("flv video")) {
            c.venc = QStringLiteral("flv");
        } else if (c.venc == QStringLiteral("dvvideo")) {
            // dvvideo keeps its name; the target option sets the DV format and stereo is forced.
            c.VideoOptions << QStringLiteral("-target pal-dv");
            c.channels = QStringLiteral("2");
        } else if (c.venc == QStringLiteral("mpeg4")) {
            c.VideoOptions << QStringLiteral("-g 300 -mbd rd");
        } else {
            // keepVideo is true only for an encoder that NewerVideoEncoder recognises, so the
            // extension rules below keep it.
            keepVideo = NewerVideoEncoder(c, c.fmt);
        }
    }
    // Audio encoder rules.
    if (!P.A_Encoder.isEmpty()) {
        c.aenc = P.A_Encoder.toLower();
        if (c.aenc == QStringLiteral("aac"))
            c.aenc = GetAACEncoderName(exists);
        else if (c.aenc == QStringLiteral("mp3") || c.aenc == QStringLiteral("mp3 audio"))
            c.aenc = QStringLiteral("libmp3lame");
        else if (c.aenc == QStringLiteral("ogg")) {
            c.aenc = QStringLiteral("libvorbis");
            // Ogg output through libvorbis is audio-only.
            c.mDisableVideo = true;
        } else if (c.aenc == QStringLiteral("amr_nb"))
            c.aenc = QStringLiteral("libopencore_amrnb");
        else
            keepAudio = NewerAudioEncoder(c, exists);
        // A DV profile always gets 16-bit PCM audio, whatever audio encoder it names.
        if (c.venc == QStringLiteral("dvvideo"))
            c.aenc = QStringLiteral("pcm_s16le");
    }
    if (P.IsAudioOnly())
        c.mDisableVideo = true;

    // Extension rules: the first match only.
    const QString& e = c.ext;
    if (e == QStringLiteral(".flv") || e == QStringLiteral(".swf")) {
        const QString rate = P.A_SampleRate > 0 ? QString::number(P.A_SampleRate) : QString();
        // FLV and SWF accept only these three sample rates; any other rate, or none, becomes
        // 22050.
        if (rate != QStringLiteral("11025") && rate != QStringLiteral("22050") && rate != QStringLiteral("44100"))
            c.rate = QStringLiteral("22050");
    } else if (e == QStringLiteral(".ra") || e == QStringLiteral(".aiff") || e == QStringLiteral(".m4a")) {
        c.mDisableVideo = true;
    } else if (e == QStringLiteral(".psp")) {
        c.venc = QStringLiteral("mpeg4");
        c.aenc = GetAACEncoderName(exists);
        c.rate = QStringLiteral("24000");
        c.fps = QStringLiteral("15000/1001");
        c.ext = QStringLiteral("_psp.mp4");
    } else if (e == QStringLiteral(".ipod")) {
        c.venc = QStringLiteral("mpeg4");
        c.aenc = GetAACEncoderName(exists);
        c.size = QStringLiteral("320*240");
        c.ext = QStringLiteral("_ipod.mp4");
    } else if (e == QStringLiteral(".rm10")) {
        c.venc = QStringLiteral("rv10");
        c.ext = QStringLiteral("_rv10.rm");
    } else if (e == QStringLiteral(".rm")) {
        c.venc = QStringLiteral("rv10");
        c.aenc.clear();
    } else if (e == QStringLiteral(".webm")) {
        // Only VP9 or AV1 from the newer-encoder rules survive in WebM. A profile naming x265 gets
        // libvpx here, and so does one naming xvid.
        if (!keepVideo || !OneOf(c.venc, {"libvpx-vp9", "libsvtav1"})) c.venc = QStringLiteral("libvpx");
        // Likewise, only Opus from those rules stays; every other audio encoder becomes Vorbis.
        if (!keepAudio || c.aenc != QStringLiteral("libopus")) c.aenc = QStringLiteral("libvorbis");
    } else if (e == QStringLiteral(".wmv")) {
        c.venc = QStringLiteral("wmv2");
        c.aenc = QStringLiteral("wmav2");
    } else if (e == QStringLiteral(".mkv")) {
        // Matroska keeps only the newer encoders; a profile naming xvid, for one, is encoded with
        // libx264.
        if (!keepVideo) c.venc = QStringLiteral("libx264");
    } else if (e == QStringLiteral(".wma")) {
        c.mDisableVideo = true;
        c.aenc = QStringLiteral("wmav2");
    } else if (e == QStringLiteral(".amr")) {
        c.mDisableVideo = true;
        c.aenc = QStringLiteral("libopencore_amrnb");
    } else if (e == QStringLiteral(".3gp")) {
        c.channels = QStringLiteral("1");
        c.rate = QStringLiteral("8000");
    } else if (!P.FileFormats.isEmpty() && QStringLiteral(".vcd.svcd.dvd.vob").contains(P.FileFormats)) {
        // Any FileFormats found within this list text, such as "vob", selects a target. vcd and
        // svcd keep their names and every other match becomes dvd. For example, "svcd" with norm 0
        // gives "ntsc-svcd", while norm 1 picks PAL.
        QString t = P.FileFormats == QStringLiteral("vcd")    ? QStringLiteral("vcd")
                    : P.FileFormats == QStringLiteral("svcd") ? QStringLiteral("svcd")
                                                              : QStringLiteral("dvd");
        c.fmt.clear();
        c.target = (norm == 1 ? QStringLiteral("pal-") : QStringLiteral("ntsc-")) + t;
    }
    // Disc rules, independent of the extension rules.
    if (!P.FileFormats.isEmpty() && QStringLiteral(".pvcd.nvcd.pdvd.ndvd").contains(P.FileFormats)) {
        // These rules run even after an extension rule has matched, and they overwrite its target
        // and frame rate.
        if (P.FileFormats == QStringLiteral("pvcd")) {
            c.target = QStringLiteral("pal-vcd");
            c.fps = QStringLiteral("25");
        } else if (P.FileFormats == QStringLiteral("nvcd")) {
            c.fps = QStringLiteral("29.97");
            c.target = QStringLiteral("ntsc-vcd");
        } else if (P.FileFormats == QStringLiteral("pdvd")) {
            c.fps = QStringLiteral("25");
            c.target = QStringLiteral("pal-dvd");
        } else if (P.FileFormats == QStringLiteral("ndvd")) {
            c.fps = QStringLiteral("29.97");
            c.target = QStringLiteral("ntsc-dvd");
            const QString br = QString::number(P.V_BitRate);
            // NTSC DVD also caps the rate and the buffer at the profile's bit rate; for example,
            // 6000 gives "-maxrate 6000k -bufsize 6000k".
            c.DiscOptions << QStringLiteral("-maxrate ") + br + u'k' << QStringLiteral("-bufsize ") + br + u'k';
        }
        // The disc target takes the place of a muxer name. The FileFormats check that follows can
        // still set fmt back to ipod.
        c.fmt.clear();
    }
    // The muxer last: device selectors write through the iPod muxer.
    if (P.FileFormats.contains(QStringLiteral("ipod")))
        c.fmt = QStringLiteral("ipod");
    // An iPad selector left in fmt is also written through the iPod muxer.
    if (c.fmt.contains(QStringLiteral("ipad")))
        c.fmt = QStringLiteral("ipod");
    return c;
}

} // namespace clivora
