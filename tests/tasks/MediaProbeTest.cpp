// Probing and the file information report on small media made at test time.
#include "engine/Decoder.h"
#include "i18n/Language.h"
#include "profiles/TOutFileSet.h"
#include "tasks/FileInfoReport.h"
#include "tasks/MediaProbe.h"
#include "tasks/TMyRec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace clivora;

namespace {

// Each test here reads the same set of small generated media files, built once for the whole
// suite. Probe runs the decoder open first and, only if that succeeds, the source probe and the
// audio labelling. So a failed open leaves every probed field at its default and the decoder's
// error text in TProbed.
class ProbeFixture : public ::testing::Test {
protected:
    // Heap-allocated so the folder outlives every test in the suite; TearDownTestSuite deletes it,
    // and QTemporaryDir then removes the folder and every file made in it.
    static QTemporaryDir* dir;
    // Filled once in SetUpTestSuite and only read afterwards, so tests must not overwrite these
    // files; BadSourcesNeverCrash writes its own extra files beside them instead.
    static QString mp4, mkv, mp3, odd, ts, m2ts, png, avi, hd;

    static void SetUpTestSuite() {
        ResetLanguage();
        dir = new QTemporaryDir;
        // Needs dir to exist already, which is why it comes after the allocation; names are taken
        // as UTF-8 so paths with spaces like "two tracks.mkv" pass through as written.
        auto f = [](const char* name) { return dir->filePath(QString::fromUtf8(name)); };
        mp4 = f("clip.mp4");
        mkv = f("two tracks.mkv");
        mp3 = f("song.mp3");
        odd = f("odd.mp4");
        ts = f("cam.ts");
        m2ts = f("cam.m2ts");
        png = f("still.png");
        avi = f("old.avi");
        hd = f("hd.mp4");
        // Both generated inputs last 2 seconds, so every file built from v and a is about 2 s
        // long; H264AacMp4 checks both durations against 2.0 within 0.05.
        const QStringList v = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2"};
        const QStringList a = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2"};
        using test::MakeMedia;
        // "-shortest" cuts the output at the shorter input; with both at 2 s the file stays 2 s.
        ASSERT_TRUE(MakeMedia(v + a + QStringList{"-ac", "2", "-c:v", "libx264", "-c:a", "aac", "-shortest", mp4}));
        // The subtitle must be written before the Matroska step below, which reads it as its
        // fourth input.
        QFile srt(f("sub.srt"));
        ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,000 --> 00:00:01,000\nHello\n");
        srt.close();
        // Inputs are video (0), a stereo sine (1), a second sine spread to six channels as [s]
        // (2), and the subtitle (3). The first audio track is forced to two channels and tagged
        // English; the second keeps six channels and is tagged French with the title Surround.
        // These settings are what MatroskaWithTwoTracksAndASubtitle finds in its labels and
        // counts.
        ASSERT_TRUE(MakeMedia(v + a +
                              QStringList{"-f", "lavfi", "-i", "sine=frequency=660:duration=2", "-i", f("sub.srt"),
                                          "-filter_complex", "[2]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[s]",
                                          "-map", "0", "-map", "1", "-map", "[s]", "-map", "3", "-c:v", "libx264",
                                          "-c:a", "aac", "-ac:a:0", "2", "-c:s", "srt", "-metadata:s:a:0",
                                          "language=eng", "-metadata:s:a:1", "language=fra", "-metadata:s:a:1",
                                          "title=Surround", mkv}));
        // Audio only, with no video stream, so the probe must fall back to its video defaults.
        ASSERT_TRUE(MakeMedia(a + QStringList{"-ac", "2", "-c:a", "libmp3lame", mp3}));
        // An odd width: the probe rounds it down to the even 852, as
        // AudioOnlyOddWidthStreamsAndStills checks.
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=853x480:duration=1", "-c:v", "libx264", odd}));
        ASSERT_TRUE(MakeMedia(v + QStringList{"-c:v", "libx264", "-f", "mpegts", ts}));
        // A byte-for-byte copy, so only the extension differs; the tests expect the MTS flag false
        // for ".ts" and true for ".m2ts", so that flag follows the file name, not the content.
        ASSERT_TRUE(QFile::copy(ts, m2ts));
        // One frame only, making a still picture that the decoder opens with the "image2" format.
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", png}));
        ASSERT_TRUE(MakeMedia(v + a + QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame", avi}));
        // A short full-HD clip made with the fastest preset, used by the trim-group decoder report
        // for its 1920 x 1080 line.
        ASSERT_TRUE(MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:duration=0.2", "-c:v", "libx264",
                               "-preset", "ultrafast", hd}));
    }
    static void TearDownTestSuite() { delete dir; }

    struct TProbed {
        bool Opened = false;
        QString Error;
        TOutFileSet S;
        double Length = 0;
        QStringList AudioList;
    };
    // Length comes from the decoder's stream duration, which is in microseconds: the 2 s clip
    // gives about 2,000,000, hence the division by 1e6 in the tests. ReadAudioLabels receives that
    // length along with the open decoder.
    static TProbed Probe(const QString& path) {
        TProbed r;
        engine::TFFDecoder dec;
        // encodeName gives the path in the file system's local encoding, so names with accents,
        // quotes or Japanese reach the decoder unchanged.
        if (!dec.LoadFile(QFile::encodeName(path).toStdString())) {
            // BadSourcesNeverCrash requires this text to be non-empty on every failed open.
            r.Error = QString::fromStdString(dec.LastErrMsg());
            return r;
        }
        r.Opened = true;
        ProbeSource(path, r.S, dec);
        r.Length = static_cast<double>(dec.FileStreamInfo().Duration);
        ReadAudioLabels(path, dec, r.Length, r.AudioList);
        return r;
    }
};

QTemporaryDir* ProbeFixture::dir = nullptr;
QString ProbeFixture::mp4, ProbeFixture::mkv, ProbeFixture::mp3, ProbeFixture::odd, ProbeFixture::ts,
    ProbeFixture::m2ts, ProbeFixture::png, ProbeFixture::avi, ProbeFixture::hd;

// Output profiles passed to AudioTrackOption. The tests treat the first as a video output, the
// second as an audio output that refuses several tracks and disabling sound, and the third as an
// audio output that does accept keeping all tracks.
const QString kVideoProfile = QStringLiteral("C||K||K||mp4||1&MP4@640*480&x264&Original&1000&44100&aac&2&128+");
const QString kMp3Profile = QStringLiteral("C||K||K||mp3||18&MP3@&&&0&44100&mp3&2&192+");
const QString kM4aProfile = QStringLiteral("C||K||K||ipod||19&M4A@&&&0&44100&aac&2&160+");

} // namespace

TEST_F(ProbeFixture, H264AacMp4) {
    const TProbed p = Probe(mp4);
    ASSERT_TRUE(p.Opened) << p.Error.toStdString();
    EXPECT_EQ(p.S.IFP_VideoWidth, 320);
    EXPECT_EQ(p.S.IFP_VideoHeight, 240);
    EXPECT_EQ(p.S.IFP_VideoWidth_Original, -1);
    EXPECT_DOUBLE_EQ(p.S.IFP_VideoFrameRate, 25);
    EXPECT_GT(p.S.IFP_VideoBitRate, 0);
    EXPECT_EQ(p.S.IFP_AudioSampleRate, 44100);
    EXPECT_EQ(p.S.IFP_InputChannels, 2);
    EXPECT_EQ(p.S.IFP_AudioCount, 1);
    // Stream indices follow the order in which the streams were written: video first, then audio.
    EXPECT_EQ(p.S.IFP_FirstVideoStreamIndex, 0);
    EXPECT_EQ(p.S.IFP_FirstAudioStreamIndex, 1);
    EXPECT_NEAR(p.S.IFP_IOFileDuration / 1e6, 2.0, 0.05);
    EXPECT_NEAR(p.Length / 1e6, 2.0, 0.05);
    EXPECT_EQ(p.S.IFP_Format, "AVC");
    EXPECT_EQ(p.S.IFP_Caption, "clip.mp4");
    EXPECT_EQ(p.S.ChangeToDisplayAspectRatio, p.S.IFP_DisplayAspectRatio);
    EXPECT_FALSE(p.S.IFP_IsMKVVideo || p.S.IFP_IsAVIVideo || p.S.IFP_IsMPEGVideo || p.S.IFP_IsMTSVideo);
    // The number after "x" is the stream's index, here 1 because video is stream 0.
    EXPECT_EQ(p.AudioList, QStringList({"aac, 2ch [x1]"}));
}

TEST_F(ProbeFixture, MatroskaWithTwoTracksAndASubtitle) {
    const TProbed p = Probe(mkv);
    ASSERT_TRUE(p.Opened);
    EXPECT_TRUE(p.S.IFP_IsMKVVideo);
    EXPECT_EQ(p.S.AVSFile.SubTitleCount, 1);
    EXPECT_EQ(p.S.IFP_AudioCount, 2);
    EXPECT_EQ(p.AudioList, QStringList({"English, aac, 2ch [x1]", "French - Surround, aac, 6ch [x2]"}));
    // With two tracks the box gains both "Keep the original" and "Disable audio", and the
    // requested selection of 1 is kept because it lies within the list.
    const TAudioBox box = FillAudioBox(p.AudioList, 1);
    EXPECT_EQ(box.Items, QStringList({p.AudioList[0], p.AudioList[1], "Keep the original", "Disable audio"}));
    EXPECT_EQ(box.Selected, 1);
}

TEST_F(ProbeFixture, AudioOnlyOddWidthStreamsAndStills) {
    const TProbed song = Probe(mp3);
    ASSERT_TRUE(song.Opened);
    EXPECT_EQ(song.S.IFP_VideoWidth, 640); // no video: the defaults
    EXPECT_EQ(song.S.IFP_VideoHeight, 480);
    EXPECT_DOUBLE_EQ(song.S.IFP_VideoFrameRate, 25);
    EXPECT_EQ(song.S.IFP_VideoBitRate, 1000000);
    EXPECT_EQ(song.S.IFP_FirstVideoStreamIndex, -1);
    EXPECT_EQ(song.AudioList, QStringList({"mp3, 2ch [x0]"}));

    // 853 wide becomes 852.
    EXPECT_EQ(Probe(odd).S.IFP_VideoWidth, 852);
    EXPECT_FALSE(Probe(ts).S.IFP_IsMTSVideo);
    EXPECT_TRUE(Probe(m2ts).S.IFP_IsMTSVideo);
    EXPECT_TRUE(Probe(avi).S.IFP_IsAVIVideo);

    const TProbed still = Probe(png);
    ASSERT_TRUE(still.Opened);
    EXPECT_EQ(still.S.IFP_VideoWidth, 320); // the picture's own size, from the decoder
    EXPECT_EQ(still.S.IFP_VideoHeight, 240);
    engine::TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(QFile::encodeName(png).toStdString()));
    EXPECT_EQ(d.FormatName(), "image2");
}

// Each bad source must fail at open with an error message. The list covers an empty file, plain
// text, a folder and a path that does not exist.
TEST_F(ProbeFixture, BadSourcesNeverCrash) {
    const QString empty = dir->filePath("empty.mkv");
    QFile(empty).open(QIODevice::WriteOnly);
    const QString text = dir->filePath("notes.mkv");
    QFile t(text);
    t.open(QIODevice::WriteOnly);
    t.write("just some text\n");
    t.close();
    const QString cut = dir->filePath("cut.mp4");
    QFile::copy(mp4, cut);
    // Truncated to a third of its size, leaving a file whose header may be intact while the data
    // ends early.
    QFile::resize(cut, QFileInfo(mp4).size() / 3);
    for (const QString& bad : {empty, text, dir->path(), dir->filePath("missing.mp4")}) {
        const TProbed p = Probe(bad);
        EXPECT_FALSE(p.Opened) << bad.toStdString();
        EXPECT_FALSE(p.Error.isEmpty());
    }
    Probe(cut); // opens or not; must not crash or hang
    // Odd names go through unchanged.
    const QString odd1 = dir->filePath(QStringLiteral("a \"quoted\" vidéo ビデオ.mp4"));
    ASSERT_TRUE(QFile::copy(mp4, odd1));
    const TProbed p = Probe(odd1);
    ASSERT_TRUE(p.Opened) << p.Error.toStdString();
    EXPECT_EQ(p.S.IFP_VideoWidth, 320);
    EXPECT_EQ(p.S.IFP_AudioCount, 1); // MediaInfo read it too
    // Three sections: General, Video and a single "Audio".
    EXPECT_EQ(BuildMediaInfoReport(odd1).size(), 3);
}

// A label joins language and title with " - " and drops whichever is empty. It keeps the codec
// name up to its parenthesised profile ("aac (LC)" becomes "aac"), then adds the channel count.
// The last argument follows "x" in hex, so 11 gives "b".
TEST(AudioTrack, LabelsAndBox) {
    EXPECT_EQ(AudioTrackLabel("English", "Commentary", "ac3", 6, 11), "English - Commentary, ac3, 6ch [xb]");
    EXPECT_EQ(AudioTrackLabel("", "Commentary", "aac (LC)", 2, 1), "Commentary, aac, 2ch [x1]");
    EXPECT_EQ(AudioTrackLabel("", "", "mp3", 1, 0), "mp3, 1ch [x0]");
    ResetLanguage();
    // An empty list gives only "No Audio"; one track gets "Disable audio" but no "Keep the
    // original". An out-of-range selection such as 5 falls back to 0.
    EXPECT_EQ(FillAudioBox({}, -1).Items, QStringList({"No Audio"}));
    EXPECT_EQ(FillAudioBox({"a, 2ch [x1]"}, -1).Items, QStringList({"a, 2ch [x1]", "Disable audio"}));
    EXPECT_EQ(FillAudioBox({"a, 2ch [x1]"}, 5).Selected, 0);
}

TEST(AudioTrack, ChoosingATrack) {
    ResetLanguage();
    const QStringList two = FillAudioBox({"English, aac, 2ch [x1]", "French, aac, 6ch [x2]"}, 0).Items;
    const QStringList one = FillAudioBox({"aac, 2ch [x1]"}, 0).Items;

    // The index points into the box's items, not the track list. Item 1 of the two-track box is
    // the second track: it maps audio stream 1, reports stream index 2 and takes its channel count
    // from the label's "6ch". For the audio-only profile the video map is left out.
    TAudioChoice c = AudioTrackOption(two, 1, kVideoProfile, false);
    EXPECT_EQ(c.Option, " -map 0:v -map 0:a:1");
    EXPECT_EQ(c.IFP_AudioTrackIndex, 2);
    EXPECT_EQ(c.InputChannels, 6);
    EXPECT_EQ(c.PlayerStream, 2);
    EXPECT_EQ(AudioTrackOption(two, 1, kMp3Profile, false).Option, " -map 0:a:1");
    EXPECT_EQ(AudioTrackOption(two, 1, kVideoProfile, true).Option, ""); // a subtitle: no stream choice

    // The first track needs no mapping, so the option is empty and the track index stays -1.
    c = AudioTrackOption(two, 0, kVideoProfile, false);
    EXPECT_EQ(c.Option, "");
    EXPECT_EQ(c.IFP_AudioTrackIndex, -1);
    EXPECT_EQ(c.InputChannels, 2);

    c = AudioTrackOption(two, 2, kVideoProfile, false); // keep the original
    EXPECT_EQ(c.Option, " -map 0");
    EXPECT_EQ(c.PlayerStream, 1);
    // Keeping every track is refused for the MP3 output: the result carries a message and asks for
    // the first item to be selected instead.
    c = AudioTrackOption(two, 2, kMp3Profile, false);
    EXPECT_EQ(c.Message, "Currently selected output audio format does not support multiple audio !");
    EXPECT_TRUE(c.SelectFirst);
    EXPECT_EQ(AudioTrackOption(two, 2, kM4aProfile, false).Option, " -map 0");

    // In the one-track box item 1 is "Disable audio": "-an", track index -2 and a muted player.
    c = AudioTrackOption(one, 1, kVideoProfile, false); // disable audio
    EXPECT_EQ(c.Option, "-an");
    EXPECT_EQ(c.IFP_AudioTrackIndex, -2);
    EXPECT_TRUE(c.PlayerMute);
    c = AudioTrackOption(one, 1, kMp3Profile, false);
    EXPECT_EQ(c.Message, "When audio is output formatting, disable the audio feature is not available!");
    EXPECT_EQ(AudioTrackOption({"No Audio"}, 0, kVideoProfile, false).Option, "");
}

// RatioText reduces a value to a small whole-number pair. 2.35 gives 47 : 20 because 2.35 = 47/20,
// and 1.7777778 is close enough to 16/9. A whole number prints alone, as 2 does. Zero and NaN
// print "0", the sign of a negative is kept, and a huge value prints as a plain number.
TEST(FileInfoReport, RatioText) {
    const struct {
        double x;
        const char* text;
    } cases[] = {{1.7777778, "16 : 9"}, {1.3333334, "4 : 3"}, {1.25, "5 : 4"}, {2.35, "47 : 20"}, {0.5, "1 : 2"},
                 {2, "2"},              {0, "0"},            {-1.5, "-3 : 2"}, {NAN, "0"},       {1e300, "1e+300"}};
    for (const auto& c : cases)
        EXPECT_EQ(RatioText(c.x), c.text) << c.x;
}

TEST_F(ProbeFixture, MediaInfoReportSections) {
    ResetLanguage();
    const TReport r = BuildMediaInfoReport(mkv);
    // One General and one Video section, then one section per audio track, numbered only when
    // there are several (the MP3 gets a bare "Audio").
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].Heading, "General");
    EXPECT_EQ(r[1].Heading, "Video");
    EXPECT_EQ(r[2].Heading, "Audio 1");
    EXPECT_EQ(r[3].Heading, "Audio 2");
    EXPECT_EQ(r[0].Lines[0], "File Name : " + mkv);
    EXPECT_EQ(r[0].Lines[1], "Type Video");
    EXPECT_TRUE(r[0].Lines[4].startsWith("Format : Matroska"));
    EXPECT_TRUE(r[1].Lines[0].startsWith("Resolution: 320 x 240 ( DAR: 4:3 , PAR: "));
    EXPECT_EQ(r[3].Lines[1], "Channel(s): 6");

    const TReport still = BuildMediaInfoReport(png);
    ASSERT_EQ(still.size(), 1);
    EXPECT_EQ(still[0].Lines[1], "Type Image");
    // Four lines because a still has no duration or bit rate line.
    EXPECT_EQ(still[0].Lines.size(), 4); // no duration, no bit rate

    const TReport song = BuildMediaInfoReport(mp3);
    ASSERT_EQ(song.size(), 2);
    EXPECT_EQ(song[1].Heading, "Audio");
    EXPECT_EQ(song[1].Lines[2], "Encoder: MP3");

    const TReport old = BuildMediaInfoReport(avi);
    ASSERT_EQ(old.size(), 3);
    EXPECT_EQ(old[2].Lines[2], "Encoder: MP3"); // a numeric codec tag still names the codec

    // A path that cannot be read gives an empty report rather than a section with blanks.
    EXPECT_TRUE(BuildMediaInfoReport(dir->filePath("missing.mp4")).isEmpty());
    const QString text = ReportAsText(r);
    // As text, each heading stands on its own line with its lines indented two spaces under it.
    EXPECT_TRUE(text.startsWith("General\n  File Name : "));
}

TEST_F(ProbeFixture, DecoderReportOfATrimGroup) {
    ResetLanguage();
    TMyRec R;
    R.ImageIndex = nkTrim;
    R.InputFileName = hd;
    R.OutFileSet = std::make_unique<TOutFileSet>();
    R.OutFileSet->FileName = hd;
    R.OutFileSet->IFP_VideoFrameRate = 25;
    engine::TFFDecoder d;
    // The decoder is passed in unopened; the report opens it for the source.
    const TReport r = BuildDecoderReport(R, d);
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[1].Lines[0], "Resolution: 1920 x 1080 ( SAR 16 : 9 , DAR 16 : 9 )");
    EXPECT_EQ(r[1].Lines[1], "FrameRate: 25.000 fps");
    // Size in megabytes with exactly six decimals.
    EXPECT_TRUE(QRegularExpression("^File Size : \\d+\\.\\d{6} MB$").match(r[0].Lines[2]).hasMatch()) << r[0].Lines[2].toStdString();
    // The report closes the decoder again, so the same object serves the calls below.
    EXPECT_FALSE(d.IsOpen());
    // Converted through a trim-merge script that the clean-up has removed since: the source.
    R.OutFileSet->FileName = dir->filePath("Temp/~temp3.avs");
    ASSERT_EQ(BuildDecoderReport(R, d).size(), 2);

    R.InputFileName = dir->filePath("missing.mp4");
    // With the source gone the report is empty, whatever the settings' file name says.
    EXPECT_TRUE(BuildDecoderReport(R, d).isEmpty());

    R.InputFileName = png;
    R.OutFileSet->FileName = png;
    const TReport still = BuildDecoderReport(R, d);
    ASSERT_EQ(still.size(), 1);
    EXPECT_EQ(still[0].Lines[1], "Type Image");
}

// An MPEG-4 Part 2 stream at 600k in Matroska carries no stated bit rate. The probe must estimate
// one that is above half the target and no more than 5% over the file's whole average rate.
TEST(ProbeBitRate, AMatroskaStreamWithoutABitRateIsEstimatedFromTheFile) {
    QTemporaryDir dir;
    const QString mkv = dir.filePath("norate.mkv");
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f",
                       "lavfi", "-i", "sine=duration=2", "-c:v", "mpeg4", "-b:v", "600k", "-c:a", "libvorbis",
                       "-shortest", mkv});
    // Generous timeout; on failure ffmpeg's error output is shown with the assertion.
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
    engine::TFFDecoder dec;
    ASSERT_TRUE(dec.LoadFile(QFile::encodeName(mkv).toStdString()));
    TOutFileSet S;
    ProbeSource(mkv, S, dec);
    // (x264 would name its rate in its settings; MPEG-4 Part 2 in Matroska names none.)
    // Not the 1 Mbit/s placeholder: near what the file holds (600k video + the audio's share).
    EXPECT_FALSE(S.IFP_VideoBitRateGuessed);
    EXPECT_NE(S.IFP_VideoBitRate, 1000000);
    // Whole-file average in bits per second over the 2 s length. A 200,000-byte file would give
    // 800,000, so the upper bound would be 840,000.
    const double whole = QFileInfo(mkv).size() * 8.0 / 2.0;
    EXPECT_GT(S.IFP_VideoBitRate, 0.5 * 600000);
    EXPECT_LE(S.IFP_VideoBitRate, 1.05 * whole);

    // No video at all: nothing to estimate, and the placeholder says it is one.
    const QString mp3 = dir.filePath("song.mp3");
    // The same QProcess is reused, which works because the first run has already finished.
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame", mp3});
    ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
    engine::TFFDecoder song;
    ASSERT_TRUE(song.LoadFile(QFile::encodeName(mp3).toStdString()));
    TOutFileSet A;
    ProbeSource(mp3, A, song);
    // With no picture, the placeholder of 1,000,000 is set and flagged as a guess.
    EXPECT_TRUE(A.IFP_VideoBitRateGuessed);
    EXPECT_EQ(A.IFP_VideoBitRate, 1000000);
}

// A stream whose rate MediaInfo does not name (H.264 in a short MPEG-TS) takes the decoder's,
// not the 25 fall-back: a 29.97 fps source converted as 25 fps would lose pictures. Only a real
// frame rate is taken, not a container's clock.
TEST_F(ProbeFixture, AFrameRateMediaInfoDoesNotNameComesFromTheDecoder) {
    const QString ts30 = dir->filePath("ntsc.ts");
    ASSERT_TRUE(test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=2", "-c:v",
                                 "libx264", "-f", "mpegts", ts30}));
    const TProbed p = Probe(ts30);
    ASSERT_TRUE(p.Opened) << p.Error.toStdString();
    // Generated at 30000/1001, about 29.97 fps, so the tolerance of 0.001 leaves no room for the
    // 25 fall-back.
    EXPECT_NEAR(p.S.IFP_VideoFrameRate, 29.97, 0.001);
    EXPECT_DOUBLE_EQ(Probe(ts).S.IFP_VideoFrameRate, 25);
    EXPECT_DOUBLE_EQ(Probe(mp3).S.IFP_VideoFrameRate, 25); // no picture: the fall-back
    // An ASF stream's rate is the container's clock (1000/1), no frame rate: the fall-back.
    const QString wmv = dir->filePath("two.wmv");
    // The source runs at 1 fps, so a result of 25 can only come from the fall-back, never from the
    // stream itself.
    ASSERT_TRUE(test::MakeMedia(
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=1:duration=2", "-c:v", "wmv2", wmv}));
    const TProbed asf = Probe(wmv);
    ASSERT_TRUE(asf.Opened) << asf.Error.toStdString();
    EXPECT_DOUBLE_EQ(asf.S.IFP_VideoFrameRate, 25);
}
