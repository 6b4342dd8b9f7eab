/*
 * Fills a task's probed source fields (the IFP_ members of TOutFileSet) from MediaInfo and the
 * open FFmpeg decoder, with fixed defaults where neither knows a value. It also builds the audio
 * track list and the conversion options that a chosen track implies. ProbeSource needs the decoder
 * open on the file. It uses a TMediaInfo the caller has already opened, or opens its own.
 * ReadAudioLabels makes one label per decoder audio stream, each ending in the stream index.
 * FillAudioBox adds the keep-all and disable entries after these labels, and AudioTrackOption
 * reads a chosen entry's position and label back into options.
 */
#include "tasks/MediaProbe.h"

#include "common/TimeText.h"
#include "engine/Decoder.h"
#include "i18n/Language.h"
#include "profiles/ProfileStr.h"
#include "tasks/MediaInfoDll.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace clivora {
namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// The decoder's frame rate where it is a real one: the stream's average rate, within what video
// uses; 0 otherwise. The rate FFmpeg guesses may be a container's clock (an ASF stream's 1000/1),
// which would convert a two-second clip of two pictures to a thousand pictures a second.
double DecoderFrameRate(const engine::TVideoStreamInfo& v) {
    // 30000/1001 gives 29.97 and is kept. 1000/1 gives 1000 and becomes 0, as does any zero or
    // negative term.
    constexpr double kLowest = 1, kHighest = 240;
    if (v.AvgFrameRate.Num <= 0 || v.AvgFrameRate.Den <= 0) return 0;
    const double rate = static_cast<double>(v.AvgFrameRate.Num) / v.AvgFrameRate.Den;
    return rate >= kLowest && rate <= kHighest ? rate : 0;
}

} // namespace

// A bit rate that MediaInfo gives for the first video stream wins outright. Without one, the
// overall rate comes from MediaInfo or from size and duration: 10,000,000 bytes over 40 seconds
// gives 2,000,000 bit/s. The rates of up to 64 audio streams are subtracted, and an audio total
// that reaches the overall rate gives 0.
int64_t EstimateVideoBitRate(const TMediaInfo& mi, int64_t fileBytes, int64_t durationUs, bool hasVideo) {
    using K = TMIStream;
    if (const int64_t reported = mi.GetInt(K::Video, 0, QStringLiteral("BitRate"), 0); reported > 0)
        return reported;
    if (!hasVideo)
        return 0;
    // Many Matroska and WebM files name no stream bit rate: take the file's overall rate less
    // the audio streams that name theirs. An unknown audio rate counts as 0, which errs high,
    // and a rate too high only means the optimisation leaves the profile alone.
    int64_t overall = mi.GetInt(K::General, 0, QStringLiteral("OverallBitRate"), 0);
    if (overall <= 0 && fileBytes > 0 && durationUs > 0)
        overall = static_cast<int64_t>(fileBytes * 8.0 / (durationUs / 1e6));
    if (overall <= 0)
        return 0;
    const int64_t audioCount = std::clamp<int64_t>(mi.GetInt(K::General, 0, QStringLiteral("AudioCount"), 0), 0, 64);
    int64_t audio = 0;
    for (int i = 0; i < audioCount; ++i)
        audio += std::max<int64_t>(0, mi.GetInt(K::Audio, i, QStringLiteral("BitRate"), 0));
    return overall > audio ? overall - audio : 0;
}

void ProbeSource(const QString& path, TOutFileSet& S, const engine::TFFDecoder& dec, const TMediaInfo* opened) {
    const QFileInfo info(path);
    // Only a regular file is read with MediaInfo. Anything else takes its values from the decoder
    // and fixed defaults alone.
    if (info.isFile()) {
        TMediaInfo own;
        // A TMediaInfo the caller opened is used as it is; otherwise one is opened here and closed
        // when own goes out of scope. If that open fails, every Get is empty and every number
        // takes its default.
        if (!opened)
            own.Open(path);
        const TMediaInfo& mi = opened ? *opened : own;
        using K = TMIStream;
        const QString duration = mi.Get(K::General, 0, QStringLiteral("PlayTime/String3"));
        // An empty text gives 0. Any value under 1000 is replaced by the decoder's duration
        // further down.
        S.IFP_IOFileDuration = duration.isEmpty() ? 0 : ParseTimeText(duration);
        S.IFP_VideoWidth = static_cast<int>(mi.GetInt(K::Video, 0, QStringLiteral("Width"), 0));
        // The original size is read with -1 meaning none, and it overrides the coded size only
        // when it is positive.
        S.IFP_VideoWidth_Original = static_cast<int>(mi.GetInt(K::Video, 0, QStringLiteral("Width_Original"), -1));
        S.IFP_VideoHeight = static_cast<int>(mi.GetInt(K::Video, 0, QStringLiteral("Height"), 0));
        S.IFP_VideoHeight_Original = static_cast<int>(mi.GetInt(K::Video, 0, QStringLiteral("Height_Original"), -1));
        if (S.IFP_VideoWidth_Original > 0)
            S.IFP_VideoWidth = S.IFP_VideoWidth_Original;
        if (S.IFP_VideoHeight_Original > 0)
            S.IFP_VideoHeight = S.IFP_VideoHeight_Original;
        S.IFP_DisplayAspectRatio = mi.Get(K::Video, 0, QStringLiteral("DisplayAspectRatio"));
        // The target aspect ratio starts out equal to the source's.
        S.ChangeToDisplayAspectRatio = S.IFP_DisplayAspectRatio;
        S.IFP_ScanType = mi.Get(K::Video, 0, QStringLiteral("ScanType/String"));
        S.IFP_Format = mi.Get(K::Video, 0, QStringLiteral("Format"));
        S.IFP_VideoFrameRate = mi.GetDouble(K::Video, 0, QStringLiteral("FrameRate"), -1);
        S.IFP_VideoBitRate = static_cast<int>(std::clamp<int64_t>(
            EstimateVideoBitRate(mi, info.size(), dec.FileStreamInfo().Duration, dec.FirstVideoStreamIndex() >= 0), 0,
            std::numeric_limits<int>::max()));
        // An estimate of 0 is marked as guessed and replaced by 1000000.
        S.IFP_VideoBitRateGuessed = S.IFP_VideoBitRate <= 0;
        if (S.IFP_VideoBitRateGuessed)
            S.IFP_VideoBitRate = 1000000;
        // Video defaults. MediaInfo reports a still image's size as an image stream, so the
        // decoder's size comes before the 640x480 fall-back, not after it.
        const engine::TVideoStreamInfo dv = dec.FirstVideoStreamInfo();
        if (S.IFP_VideoWidth < 1)
            S.IFP_VideoWidth = dv.Width >= 1 ? dv.Width : 640;
        if (S.IFP_VideoHeight < 1)
            S.IFP_VideoHeight = dv.Height >= 1 ? dv.Height : 480;
        // MediaInfo names no rate for some streams (H.264 in a short MPEG-TS): the decoder's own
        // rate before the 25 fall-back, or such a 29.97 fps source would be converted at 25.
        if (!(S.IFP_VideoFrameRate > 0))
            S.IFP_VideoFrameRate = DecoderFrameRate(dv);
        if (!(S.IFP_VideoFrameRate > 0))
            S.IFP_VideoFrameRate = 25;
        if (S.IFP_VideoBitRate < 1)
            S.IFP_VideoBitRate = 128000;
        // Audio values default to 44100 Hz, 2 channels and 128000 bit/s. A channel count outside
        // 1..255 also becomes 2, so that it fits the byte field.
        S.IFP_AudioSampleRate = static_cast<int>(mi.GetInt(K::Audio, 0, QStringLiteral("SamplingRate"), 44100));
        const int64_t channels = mi.GetInt(K::Audio, 0, QStringLiteral("Channels"), 2);
        S.IFP_AudioBitRate = mi.GetDouble(K::Audio, 0, QStringLiteral("BitRate"), 128000);
        if (S.IFP_AudioSampleRate < 1)
            S.IFP_AudioSampleRate = 44100;
        S.IFP_InputChannels = static_cast<uint8_t>(channels <= 0 || channels > 255 ? 2 : channels);
        if (!(S.IFP_AudioBitRate > 0))
            S.IFP_AudioBitRate = 128000;
        // The audio stream count is clamped to 0..255 to fit its byte field. A count of 0 also
        // gates the libfaad flag at the end.
        S.IFP_AudioCount = static_cast<uint8_t>(std::clamp<int64_t>(mi.GetInt(K::General, 0, QStringLiteral("AudioCount"), 0), 0, 255));
    } else {
        // Without MediaInfo every value is its default.
        S.IFP_VideoWidth = dec.FirstVideoStreamInfo().Width >= 1 ? dec.FirstVideoStreamInfo().Width : 640;
        S.IFP_VideoHeight = dec.FirstVideoStreamInfo().Height >= 1 ? dec.FirstVideoStreamInfo().Height : 480;
        S.IFP_VideoWidth_Original = S.IFP_VideoHeight_Original = -1;
        const double rate = DecoderFrameRate(dec.FirstVideoStreamInfo());
        S.IFP_VideoFrameRate = rate > 0 ? rate : 25;
        S.IFP_VideoBitRate = 1000000;
        S.IFP_VideoBitRateGuessed = true;
        S.IFP_AudioSampleRate = 44100;
        S.IFP_InputChannels = 2;
        S.IFP_AudioBitRate = 128000;
        S.IFP_AudioCount = 0;
    }
    // With the decoder still open.
    const engine::TVideoStreamInfo v = dec.FirstVideoStreamInfo();
    if (S.IFP_VideoWidth < 1)
        S.IFP_VideoWidth = v.Width;
    if (S.IFP_VideoHeight < 1)
        S.IFP_VideoHeight = v.Height;
    // Width and height are rounded down to even numbers: 1281 x 721 becomes 1280 x 720.
    S.IFP_VideoWidth = S.IFP_VideoWidth / 2 * 2;
    S.IFP_VideoHeight = S.IFP_VideoHeight / 2 * 2;
    S.IFP_FirstVideoStreamIndex = dec.FirstVideoStreamIndex();
    S.IFP_FirstAudioStreamIndex = dec.FirstAudioStreamIndex();
    // A duration under 1000 counts as missing and the decoder's is used instead, with kNoTime
    // counting as 0.
    if (S.IFP_IOFileDuration < 1000) {
        const int64_t d = dec.FileStreamInfo().Duration;
        S.IFP_IOFileDuration = d == engine::kNoTime ? 0 : d;
    }
    S.IFP_ForceFormat = Q(dec.ForceFormat());
    if (S.IFP_VideoWidth < 0 || S.IFP_VideoHeight < 0) {
        S.IFP_VideoWidth = v.Width >= 1 ? v.Width : 640;
        S.IFP_VideoHeight = v.Height >= 1 ? v.Height : 360;
    }
    if (S.IFP_VideoFrameRate < 0 && DecoderFrameRate(v) > 0)
        S.IFP_VideoFrameRate = DecoderFrameRate(v);
    // The caption is the file name without its folder.
    S.IFP_Caption = QFileInfo(path).fileName();

    // Container flags: the first match wins.
    const QString format = Q(dec.FormatName());
    const QString videoCodec = Q(dec.VideoStreamInfo(dec.FirstVideoStreamIndex()).CodecName);
    const QString audioCodec = Q(dec.FirstAudioStreamInfo().CodecName);
    // An "rm" format matches first and sets no flag, so none of the later tests run for it.
    if (format == QStringLiteral("rm")) {
    } else if (format.contains(QStringLiteral("matroska"))) {
        S.IFP_IsMKVVideo = true;
        // Matroska sources also record how many subtitle streams the decoder found.
        S.AVSFile.SubTitleCount = dec.SubtitleStreamCount();
    } else if (format == QStringLiteral("asf") && videoCodec.contains(QStringLiteral("WVP2"), Qt::CaseInsensitive)) {
        S.IFP_IsAsfWVP2Video = true;
    } else if (format == QStringLiteral("asf") && audioCodec.contains(QStringLiteral("wmalossless"))) {
        S.IFP_ACodecIswmalossless = true;
    } else if (format == QStringLiteral("mpeg")) {
        S.IFP_IsMPEGVideo = true;
    } else if (format == QStringLiteral("avi")) {
        S.IFP_IsAVIVideo = true;
    } else if (format == QStringLiteral("mpegts") && videoCodec.contains(QStringLiteral("h264")) &&
               QFileInfo(path).suffix().toLower() != QStringLiteral("ts")) {
        // This branch is reached only for an mpegts container with h264 video whose file suffix,
        // in lower case, is not "ts".
        S.IFP_IsMTSVideo = true;
    }
    // This flag stands apart from the chain above and is set only when the audio count is 0.
    if (S.IFP_AudioCount == 0 && audioCodec.contains(QStringLiteral("libfaad")))
        S.IFP_ACodecIslibfaad = true;
}

// Joins language and title with " - ", or uses whichever one exists, and adds ", " only if
// something was written. Then come the codec's short name, the channel count and the stream index
// in hex. Language "eng", no title, codec "aac (LC)", 2 channels and stream 10 give "eng, aac, 2ch
// [xa]". AudioTrackOption reads the bracketed index back.
QString AudioTrackLabel(const QString& language, const QString& title, const QString& codecName, int channels,
                        int streamIndex) {
    QString text = language;
    if (!language.isEmpty() && !title.isEmpty())
        text += QStringLiteral(" - ") + title;
    else if (language.isEmpty())
        text = title;
    if (!text.isEmpty())
        text += QStringLiteral(", ");
    // The codec's short name: the text before a "(" when the name carries a description.
    const QString codec = codecName.section(u'(', 0, 0).trimmed();
    return text + QStringLiteral("%1, %2ch [x%3]").arg(codec).arg(channels).arg(streamIndex, 0, 16);
}

// Length is written only when MediaInfo's duration parses above 1; otherwise the caller's value
// stands. Labels are appended to AudioList without clearing it, in decoder stream order. The n-th
// decoder audio stream takes its language and title from the n-th MediaInfo audio stream, matched
// by order alone.
void ReadAudioLabels(const QString& path, const engine::TFFDecoder& dec, double& Length, QStringList& AudioList,
                     const TMediaInfo* opened) {
    TMediaInfo own;
    // Only a regular file is opened. Otherwise the labels carry no language or title.
    if (!opened && QFileInfo(path).isFile())
        own.Open(path);
    const TMediaInfo& mi = opened ? *opened : own;
    const bool haveInfo = mi.IsOpen();
    if (haveInfo) {
        const QString d = mi.Get(TMIStream::General, 0, QStringLiteral("PlayTime/String3"));
        const int64_t us = d.isEmpty() ? 0 : ParseTimeText(d);
        if (us > 1)
            Length = static_cast<double>(us);
    }
    int audio = 0;
    for (int i = 0; i < dec.StreamCount(); ++i) {
        if (!dec.IsAudioStream(i))
            continue;
        const engine::TAudioStreamInfo a = dec.AudioStreamInfo(i);
        QString language, title;
        if (haveInfo) {
            language = mi.Get(TMIStream::Audio, audio, QStringLiteral("Language/String"));
            title = mi.Get(TMIStream::Audio, audio, QStringLiteral("Title"));
        }
        AudioList << AudioTrackLabel(language, title, Q(a.CodecName), a.Channels, i);
        ++audio;
    }
}

// No tracks gives a single no-audio entry. Otherwise the tracks come first, then keep-original
// when there are two or more, then disable-audio, so three tracks give five items. A selection
// outside 1..size-1 falls back to item 0.
TAudioBox FillAudioBox(const QStringList& AudioList, int AudioIndex) {
    TAudioBox box;
    if (AudioList.isEmpty()) {
        box.Items << Tr(LK::Main_NoAudio);
        return box;
    }
    box.Items = AudioList;
    if (AudioList.size() >= 2)
        box.Items << Tr(LK::Main_KeepOriginal);
    box.Items << Tr(LK::Main_DisableAudio);
    box.Selected = AudioIndex > 0 && AudioIndex < box.Items.size() ? AudioIndex : 0;
    return box;
}

bool IsAudioOnlyProfile(const QString& profileStr) {
    return ParseProfileStr(profileStr).IsAudioOnly();
}

// n is a position in the list FillAudioBox built. When there are more than three items, the
// second-to-last is keep-original; when there is more than one, the last is disable-audio. A
// single item is the no-audio entry, and choosing it returns the default choice.
TAudioChoice AudioTrackOption(const QStringList& items, int n, const QString& profileStr, bool subtitleEnabled) {
    TAudioChoice c;
    const int count = static_cast<int>(items.size());
    const bool audioOnly = IsAudioOnlyProfile(profileStr);
    static const QRegularExpression streamRe(QStringLiteral("\\[x([0-9a-fA-F]+)\\]"));
    auto streamOf = [](const QString& label) {
        const auto m = streamRe.match(label);
        bool ok = false;
        const int s = m.hasMatch() ? m.captured(1).toInt(&ok, 16) : -1;
        return ok ? s : -1;
    };
    // Keeping every track maps all input streams with -map 0. An audio-only profile allows this
    // only for .m4a, .wma, .mka or .ogg output; otherwise the call returns a message and asks for
    // the first item to be selected.
    if (n == count - 2 && count > 3) { // keep all tracks
        const QString ext = GetProfileFileExt(profileStr);
        if (audioOnly && ext != QStringLiteral(".m4a") && ext != QStringLiteral(".wma") && ext != QStringLiteral(".mka") &&
            ext != QStringLiteral(".ogg")) {
            c.Message = Tr(LK::Dialog_NotSupMulAudio);
            c.SelectFirst = true;
            return c;
        }
        c.PlayerStream = streamOf(items.value(0));
        c.Option = QStringLiteral(" -map 0");
        return c;
    }
    // Disabling audio is refused for an audio-only profile. Otherwise the track index becomes -2
    // and the player is muted, and -an is given only when subtitles are off.
    if (count > 1 && n == count - 1) { // disable audio
        if (audioOnly) {
            c.Message = Tr(LK::Dialog_CanNotDisAudio);
            c.SelectFirst = true;
            return c;
        }
        c.IFP_AudioTrackIndex = -2;
        if (!subtitleEnabled)
            c.Option = QStringLiteral("-an");
        c.PlayerMute = true;
        return c;
    }
    if (count == 1 && n == 0)
        return c;
    const QString label = items.value(n);
    const qsizetype ch = label.lastIndexOf(QStringLiteral("ch ["));
    // The channel count is the single digit just before "ch [", so "2ch [x1]" gives 2.
    if (ch > 0 && label[ch - 1].isDigit())
        c.InputChannels = label[ch - 1].digitValue();
    const int stream = streamOf(label);
    c.PlayerStream = stream;
    // The first track (n = 0) is the default and adds no option. Any other track sets the track
    // index to its decoder stream. Without subtitles it also maps the audio stream at position n,
    // and maps video too unless the profile is audio-only.
    if (n != 0) {
        c.IFP_AudioTrackIndex = stream;
        if (!subtitleEnabled)
            c.Option = (audioOnly ? QStringLiteral(" -map 0:a:") : QStringLiteral(" -map 0:v -map 0:a:")) + QString::number(n);
    }
    return c;
}

} // namespace clivora
