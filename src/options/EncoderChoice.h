#pragma once
// Which engine encoders and muxer a profile leads to: the profile's encoder names translated to
// engine names, then the device, extension and disc rules, in the order the output options are
// built. Pure: the engine's encoder lookup is passed in.
#include "profiles/ProfileStr.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace clivora {

using TEncoderExists = std::function<bool(const QString& name)>;

struct TEncoderChoice {
    QString ext;        // output extension (device rules may give "_psp.mp4" and the like)
    QString fmt;        // muxer for "-f"; empty lets the extension or a target decide
    QString venc;       // "-c:v"; empty when the options carry it themselves (DivX) or no video
    QString aenc;       // "-c:a"
    QString channels;   // "-ac" override from the rules ("1" for 3GP, "2" for DV)
    QString rate;       // "-ar" override from the rules
    QString fps;        // "-r" override from the disc and PSP rules
    QString size;       // "-s" override from the iPod rule (profile form, "320*240")
    QString target;     // "-target" of the extension and disc rules, empty when none
    bool mDisableVideo = false;
    bool mDisableAudio = false; // the format holds no sound (GIF): "-an"
    // "copy" profiles: the streams are copied when nothing asks for decoding; venc and aenc are
    // then the encoders an edited task is converted with instead.
    bool VideoCopy = false, AudioCopy = false;
    bool Gif = false;           // the picture goes through a palette made from the clip
    QStringList VideoOptions;   // added by the video encoder rule, in order
    QStringList DiscOptions;    // "-maxrate"/"-bufsize" of the NTSC DVD rule
};

// The first of the library AAC encoders the engine has, else the native "aac".
QString GetAACEncoderName(const TEncoderExists& exists);

// normItemIndex: the task's video norm (0 original, 1 PAL, 2 NTSC).
TEncoderChoice ChooseEncoders(const TOutputProfileOptions& P, int normItemIndex, const TEncoderExists& exists);

// The H.264 options a device selector asks for (FileFormats as written, case kept).
QString H264DeviceOptions(const QString& fileFormats, bool* isIpod);

// The muxer a "-target" value implies ("pal-dvd" gives "dvd").
QString TargetMuxer(const QString& target);

} // namespace clivora
