#include "options/EncoderChoice.h"

#include <cmath>

namespace clivora {

QString GetAACEncoderName(const TEncoderExists& exists) {
    for (const char* name : {"libfdk_aac", "libaacplus", "libfaac", "libvo_aacenc"})
        if (exists && exists(QString::fromLatin1(name)))
            return QString::fromLatin1(name);
    return QStringLiteral("aac");
}

QString H264DeviceOptions(const QString& ff, bool* isIpod) {
    *isIpod = false;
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
        return {};
    }
    if (ff == QStringLiteral("psp"))
        return QStringLiteral("-subq 6 -trellis 0 -bf 0 -refs 1 -vprofile main -level 30");
    return {};
}

QString TargetMuxer(const QString& target) {
    const QString kind = target.section(u'-', 1);
    if (kind == QStringLiteral("dv"))
        return QStringLiteral("dv");
    return kind; // vcd, svcd, dvd
}

TEncoderChoice ChooseEncoders(const TOutputProfileOptions& P, int norm, const TEncoderExists& exists) {
    TEncoderChoice c;
    c.ext = QStringLiteral(".") + P.Formats.toLower();
    const QString ff = P.FileFormats.toLower();
    c.fmt = (ff == QStringLiteral("fix") || ff.size() > 18) ? QString() : ff;

    // Video encoder rules.
    if (!P.V_Encoder.isEmpty()) {
        c.venc = P.V_Encoder.toLower();
        if (c.venc == QStringLiteral("divx")) {
            c.venc.clear();
            c.VideoOptions << QStringLiteral("-c:v mpeg4 -tag:v DIVX -vstrict unofficial");
        } else if (c.venc == QStringLiteral("xvid")) {
            c.venc = QStringLiteral("libxvid");
        } else if (c.venc == QStringLiteral("x264") || c.venc == QStringLiteral("h264")) {
            c.venc = QStringLiteral("libx264");
            bool ipod = false;
            const QString opts = H264DeviceOptions(P.FileFormats, &ipod);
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
            c.VideoOptions << QStringLiteral("-target pal-dv");
            c.channels = QStringLiteral("2");
        } else if (c.venc == QStringLiteral("mpeg4")) {
            c.VideoOptions << QStringLiteral("-g 300 -mbd rd");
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
            c.mDisableVideo = true;
        } else if (c.aenc == QStringLiteral("amr_nb"))
            c.aenc = QStringLiteral("libopencore_amrnb");
        if (c.venc == QStringLiteral("dvvideo"))
            c.aenc = QStringLiteral("pcm_s16le");
    }
    if (P.IsAudioOnly())
        c.mDisableVideo = true;

    // Extension rules: the first match only.
    const QString& e = c.ext;
    if (e == QStringLiteral(".flv") || e == QStringLiteral(".swf")) {
        const QString rate = P.A_SampleRate > 0 ? QString::number(P.A_SampleRate) : QString();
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
        c.venc = QStringLiteral("libvpx");
        c.aenc = QStringLiteral("libvorbis");
    } else if (e == QStringLiteral(".wmv")) {
        c.venc = QStringLiteral("wmv2");
        c.aenc = QStringLiteral("wmav2");
    } else if (e == QStringLiteral(".mkv")) {
        c.venc = QStringLiteral("libx264");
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
        QString t = P.FileFormats == QStringLiteral("vcd")    ? QStringLiteral("vcd")
                    : P.FileFormats == QStringLiteral("svcd") ? QStringLiteral("svcd")
                                                              : QStringLiteral("dvd");
        c.fmt.clear();
        c.target = (norm == 1 ? QStringLiteral("pal-") : QStringLiteral("ntsc-")) + t;
    }
    // Disc rules, independent of the extension rules.
    if (!P.FileFormats.isEmpty() && QStringLiteral(".pvcd.nvcd.pdvd.ndvd").contains(P.FileFormats)) {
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
            c.DiscOptions << QStringLiteral("-maxrate ") + br + u'k' << QStringLiteral("-bufsize ") + br + u'k';
        }
        c.fmt.clear();
    }
    // The muxer last: device selectors write through the iPod muxer.
    if (P.FileFormats.contains(QStringLiteral("ipod")))
        c.fmt = QStringLiteral("ipod");
    if (c.fmt.contains(QStringLiteral("ipad")))
        c.fmt = QStringLiteral("ipod");
    return c;
}

} // namespace clivora
