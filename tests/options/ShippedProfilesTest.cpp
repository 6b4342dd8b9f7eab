// Every profile we ship, on three kinds of source, builds options that our engine and the ffmpeg
// command both accept and convert (half a second of output each, the two side by side), into
// files that decode and hold the codecs the options ask for. To keep the loop quick, a frame
// larger than 640x480 is asked at 640x360 (disc targets keep theirs, which their muxers need).
#include "engine/Decoder.h"
#include "engine/Encoder.h"
#include "engine/OptionParser.h"
#include "i18n/Language.h"
#include "options/OutputOptions.h"
#include "profiles/ProfileCatalogue.h"
#include "profiles/ProfileStr.h"
#include "tasks/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <future>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace clivora;
using namespace std::chrono_literals;

namespace {

// The codecs of a file's first video and audio streams, and how many frames of each decode.
struct TDecoded {
    std::string Video, Audio;
    int VideoFrames = 0, AudioFrames = 0;
    int Errors = 0;
};

// Opens the file, sets up a decoder only for the first video stream and the first audio stream,
// feeds every packet, then flushes each decoder. If the file cannot be opened, it returns with
// Errors at 1 and both names empty.
TDecoded DecodeAll(const std::string& path) {
    TDecoded d;
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) {
        d.Errors = 1;
        return d;
    }
    avformat_find_stream_info(fc, nullptr);
    std::vector<AVCodecContext*> dec(fc->nb_streams, nullptr);
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVCodecParameters* par = fc->streams[i]->codecpar;
        // Any stream that is not video binds to Audio here. A subtitle or data stream is still
        // skipped by the next test, and so is a second stream of a kind whose name is already set.
        std::string& name = par->codec_type == AVMEDIA_TYPE_VIDEO ? d.Video : d.Audio;
        if ((par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) || !name.empty())
            continue;
        name = avcodec_get_name(par->codec_id);
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        // An unknown decoder leaves dec[i] null but keeps the codec name. That stream then counts
        // one error, and all its packets are dropped below.
        dec[i] = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!dec[i] || avcodec_parameters_to_context(dec[i], par) < 0 ||
            avcodec_open2(dec[i], codec, nullptr) < 0)
            ++d.Errors;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    // Drains every frame the decoder has ready, counting it by the decoder's media type. Each
    // frame is unreferenced so f can be reused.
    auto receive = [&](AVCodecContext* c) {
        while (avcodec_receive_frame(c, f) == 0) {
            ++(c->codec_type == AVMEDIA_TYPE_VIDEO ? d.VideoFrames : d.AudioFrames);
            av_frame_unref(f);
        }
    };
    while (av_read_frame(fc, pkt) >= 0) {
        // Packets of streams without a decoder, such as a second audio track, are read and
        // discarded.
        AVCodecContext* c = dec[pkt->stream_index];
        // A rejected packet counts one error, but frames already decoded are still collected.
        if (c && avcodec_send_packet(c, pkt) < 0) ++d.Errors;
        av_packet_unref(pkt);
        if (c) receive(c);
    }
    for (AVCodecContext* c : dec)
        if (c) {
            // A null packet puts the decoder in drain mode, so frames it still holds (delayed or
            // reordered ones) are counted before the context is freed.
            avcodec_send_packet(c, nullptr);
            receive(c);
            avcodec_free_context(&c);
        }
    av_frame_free(&f);
    av_packet_free(&pkt);
    avformat_close_input(&fc);
    return d;
}

// The codec the last "-c:v" / "-c:a" of the options makes ("copy": the source's); empty when the
// options name none (the muxer or a target decides).
std::string ExpectedCodec(const std::vector<std::string>& options, const char* which,
                          const std::string& source) {
    std::string enc;
    // The last match wins. For {"-c:v","libx264","-c:v","copy"} enc ends as "copy". The bound i +
    // 1 < size ignores a flag with no value after it.
    for (size_t i = 0; i + 1 < options.size(); ++i)
        if (options[i] == which) enc = options[i + 1];
    if (enc == "copy") return source;
    // Maps an encoder name to its codec name, e.g. "libx264" to "h264". An encoder this libavcodec
    // lacks yields an empty string, which callers read as "no check".
    const AVCodec* c = enc.empty() ? nullptr : avcodec_find_encoder_by_name(enc.c_str());
    return c ? avcodec_get_name(c->id) : std::string();
}

} // namespace

// One source per test, so the three run side by side.
struct TShippedSource {
    const char* Name;
    // The output path is left out so the test can append the source's path inside its own
    // temporary directory.
    QStringList Args; // the ffmpeg command that makes it, its output last
};

// Lets gtest print the source's name in messages instead of the struct's raw bytes.
void PrintTo(const TShippedSource& s, std::ostream* os) { *os << s.Name; }

class ShippedProfiles : public ::testing::TestWithParam<TShippedSource> {};

TEST_P(ShippedProfiles, BuildOptionsBothConvertersAccept) {
    ResetLanguage();
    QTemporaryDir dir;
    // The file name comes from the parameter, and its extension picks the container the command
    // writes.
    const QString source = dir.filePath(QString::fromLatin1(GetParam().Name));
    ASSERT_TRUE(test::MakeMedia(GetParam().Args + QStringList{source}));

    TProfileCatalogue cat;
    ASSERT_TRUE(cat.Load(QStringLiteral(CLIVORA_BIN_DIR "/QZVCP.qzv")));
    TBuildContext ctx;
    ctx.OutPath = dir.path() + "/";
    ctx.CPUThreadsCount = 2;
    // The builder can ask whether the linked libavcodec has an encoder; a null result converts to
    // false.
    ctx.EncoderExists = [](const QString& n) { return avcodec_find_encoder_by_name(n.toLatin1().constData()); };

    // n gives each profile its own output file name (out0, out1, ...) in the shared directory.
    int n = 0;
    QStringList failures;
    {
        engine::TFFDecoder dec;
        ASSERT_TRUE(dec.LoadFile(source.toStdString()));
        TOutFileSet probed;
        // The source is probed and decoded once, and each profile below starts from a copy of this
        // result.
        ProbeSource(source, probed, dec);
        dec.CloseFile();
        probed.FileName = source;
        const TDecoded sourceCodecs = DecodeAll(source.toStdString());
        for (int c = 0; c < static_cast<int>(cat.Categories.size()); ++c) {
            for (int r = 0; r < cat.ProfileCount(c); ++r) {
                TOutFileSet S = probed;
                S.ProfileStr = cat.sgProfile.At(c, r);
                const TOutputProfileOptions P = ParseProfileStr(S.ProfileStr);
                // FileFormats is matched as a substring of the list, so "dvd" or "vob" counts as a
                // disc target and keeps its resolution.
                const bool disc = !P.FileFormats.isEmpty() &&
                                  QString(".vcd.svcd.dvd.vob.pvcd.nvcd.pdvd.ndvd").contains(P.FileFormats);
                // E.g. 1280*720 = 921600 and 720*576 = 414720 both exceed 307200 and become
                // 640*360. The replacement only changes a resolution written between '@' and '&'
                // in the profile string.
                if (!disc && GetVedioWidth(S.ProfileStr) * GetVedioHeight(S.ProfileStr) > 640 * 480)
                    S.ProfileStr.replace(u'@' + P.V_Resolution + u'&', QStringLiteral("@640*360&"));
                S.OutputFileName = ctx.OutPath + QString("out%1").arg(n++) + GetProfileFileExt(S.ProfileStr);
                // Half a second of output per conversion keeps the loop over every profile short.
                S.MyExtOptions = " -t 0.5";
                engine::TInputOptions IO;
                engine::TOutputOptions OO;
                SetInputOptions(IO, S);
                SetOutputOptions(OO, S, ctx);
                const std::string what = ProfileName(S.ProfileStr).toStdString() + " on " +
                                         QFileInfo(source).fileName().toStdString() + ": " + OO.Options;

                engine::TFFEncoder e;
                const int t = e.AddTask(IO.FileName, IO);
                ASSERT_GE(t, 0) << e.LastErrMsg();
                // An ASSERT here ends the whole test at the first profile the engine cannot set
                // up, and the message names that profile and its options.
                ASSERT_GE(e.SetOutput(t, OO.FileName, OO), 0) << what << " -> " << e.LastErrMsg();
                std::promise<engine::TTerminateInfo> done;
                // Calling set_value a second time on a promise throws, so only the first
                // termination report is kept.
                bool set = false;
                e.OnTerminate = [&](engine::TFFEncoder&, const engine::TTerminateInfo& i) {
                    if (!set) {
                        set = true;
                        done.set_value(i);
                    }
                };
                // The ffmpeg command converts beside our engine.
                QStringList args = IO.Options.empty() ? QStringList()
                                                      : QString::fromStdString(IO.Options).split(' ', Qt::SkipEmptyParts);
                // Input options go before -i and output options after it, in the order the engine
                // received them.
                args << "-i" << source;
                const std::vector<std::string> options = engine::SplitOptions(OO.Options);
                for (const std::string& a : options)
                    args << QString::fromStdString(a);
                // The reference file is our output name plus ".ref" and the profile's extension.
                // That keeps the same extension, from which ffmpeg picks its muxer.
                const QString ref =
                    QString::fromStdString(OO.FileName) + ".ref" + GetProfileFileExt(S.ProfileStr);
                args << ref;
                QProcess ff;
                // With "-v error", stderr holds only errors, which become the failure message.
                // "-y" overwrites without asking.
                ff.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
                e.Start();
                auto fut = done.get_future();
                // A conversion still running after 120 s fails the test instead of blocking it.
                ASSERT_EQ(fut.wait_for(120s), std::future_status::ready) << what;
                const engine::TTerminateInfo info = fut.get();
                ASSERT_TRUE(ff.waitForFinished(120000)) << what;
                const bool ffOk = ff.exitStatus() == QProcess::NormalExit && ff.exitCode() == 0;
                const QString err = QString::fromUtf8(ff.readAllStandardError());
                // Output files are only decoded when both converters reported success.
                // Disagreement is checked separately below.
                if (info.Finished && ffOk) {
                    // Both outputs decode whole, with the codecs the options name.
                    const TDecoded ours = DecodeAll(OO.FileName), theirs = DecodeAll(ref.toStdString());
                    EXPECT_EQ(ours.Errors, 0) << what;
                    EXPECT_EQ(ours.Video, theirs.Video) << what;
                    EXPECT_EQ(ours.Audio, theirs.Audio) << what;
                    // A stream the output has must decode at least one frame, and frames count
                    // only for a stream it has.
                    EXPECT_EQ(ours.VideoFrames > 0, !ours.Video.empty()) << what;
                    EXPECT_EQ(ours.AudioFrames > 0, !ours.Audio.empty()) << what;
                    EXPECT_FALSE(ours.Video.empty() && ours.Audio.empty()) << what;
                    const std::string v = ExpectedCodec(options, "-c:v", sourceCodecs.Video);
                    const std::string a = ExpectedCodec(options, "-c:a", sourceCodecs.Audio);
                    // The video codec is only checked when video is kept and the source has any to
                    // encode.
                    if (!v.empty() && !OO.mDisableVideo && !sourceCodecs.Video.empty()) {
                        EXPECT_EQ(ours.Video, v) << what;
                    }
                    // MP4 and MOV record MPEG audio of every layer as one type, read back as MP3.
                    const bool mpegAudio =
                        (a == "mp2" || a == "mp3") && (ours.Audio == "mp2" || ours.Audio == "mp3");
                    // The audio check is skipped when "-an" drops audio, when the source has none,
                    // or when the MPEG-audio case above applies.
                    if (!a.empty() && !sourceCodecs.Audio.empty() &&
                        options.end() == std::find(options.begin(), options.end(), "-an") && !mpegAudio) {
                        EXPECT_EQ(ours.Audio, a) << what;
                    }
                }
                // Both converters agree, and a failure says why.
                EXPECT_EQ(info.Finished, ffOk) << what << " -> ours: " << info.ExceptionMsg
                                               << " ffmpeg: " << err.toStdString();
                // A failure on both sides must carry a message from our engine. Its profile and
                // source are collected for the exact comparison at the end.
                if (!info.Finished) {
                    EXPECT_FALSE(info.ExceptionMsg.empty());
                    failures << ProfileName(S.ProfileStr) + " on " + QFileInfo(source).fileName();
                }
            }
        }
    }
    // The PSP muxer needs a picture, and a GIF is nothing but pictures: a video-less source
    // cannot become either.
    const QStringList expected =
        source.endsWith("song.m4a")
            ? QStringList({"GIF - Animated 320x240 (palette from the clip) on song.m4a",
                           "GIF - Animated 480x270 (palette from the clip) on song.m4a", "PSP on song.m4a"})
            : QStringList();
    // Compares the lists in catalogue order. Any other failing profile, or an expected one that
    // converts, fails here.
    EXPECT_EQ(failures, expected);
}

// The three sources are a 320x180 H.264 clip with 5.1 AAC, a 720x576 4:3 MPEG-2 clip with stereo
// MP2, and stereo AAC with no video.
INSTANTIATE_TEST_SUITE_P(
    Sources, ShippedProfiles,
    ::testing::Values(
        TShippedSource{"wide.mp4",
                       {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=1", "-f", "lavfi", "-i",
                        "sine=duration=1:sample_rate=48000", "-filter_complex",
                        "[1]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]", "-map", "0", "-map", "[a]", "-c:v",
                        "libx264", "-c:a", "aac"}},
        TShippedSource{"tv.mpg",
                       {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=1", "-f", "lavfi", "-i",
                        "sine=duration=1", "-ac", "2", "-c:v", "mpeg2video", "-aspect", "4:3", "-c:a", "mp2"}},
        TShippedSource{"song.m4a", {"-f", "lavfi", "-i", "sine=duration=1", "-ac", "2", "-c:a", "aac"}}),
    [](const ::testing::TestParamInfo<TShippedSource>& info) {
        // The test name is the file name up to its first dot, e.g. "wide.mp4" becomes "wide".
        return QString::fromLatin1(info.param.Name).section(u'.', 0, 0).toStdString();
    });
