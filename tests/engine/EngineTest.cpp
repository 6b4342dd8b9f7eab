// The conversion engine on real media made at test time by the ffmpeg command.
#include "engine/Decoder.h"
#include "engine/Encoder.h"
#include "engine/OutputMuxer.h"
#include "engine/EngineError.h"
#include "engine/Logger.h"
#include "engine/OptionParser.h"

#include <gtest/gtest.h>
#include <sstream>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

using namespace clivora::engine;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using clivora::test::Capture;

class EngineFixture : public ::testing::Test {
protected:
    static fs::path dir;
    static std::string src;  // 2 s, 320x240 at 25 fps, stereo 44.1 kHz, H.264/AAC in MP4
    static std::string src2; // 1 s, 160x120 at 25 fps, another picture
    static std::string longSrc; // 20 s, for pause and stop

    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("clivora-engine-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        src = (dir / "src.mp4").string();
        src2 = (dir / "src2.mp4").string();
        longSrc = (dir / "long.mp4").string();
        const std::string ff = "ffmpeg -v error -y ";
        std::system((ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                          "sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:v libx264 -preset ultrafast "
                          "-pix_fmt yuv420p -c:a aac -shortest " + src).c_str());
        std::system((ff + "-f lavfi -i smptebars=size=160x120:rate=25:duration=1 -f lavfi -i "
                          "sine=frequency=880:sample_rate=44100:duration=1 -ac 2 -c:v libx264 -preset ultrafast "
                          "-pix_fmt yuv420p -c:a aac -shortest " + src2).c_str());
        std::system((ff + "-f lavfi -i testsrc2=size=640x480:rate=25:duration=20 -f lavfi -i "
                          "sine=frequency=440:sample_rate=44100:duration=20 -ac 2 -c:v libx264 -preset ultrafast "
                          "-pix_fmt yuv420p -c:a aac -shortest " + longSrc).c_str());
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string Out(const std::string& name) const { return (dir / name).string(); }

    // Runs the ffmpeg command to make a fixture; a failure ends the test with its message.
    static void MakeMedia(const std::string& args) {
        const std::string said = Capture("ffmpeg -v error -y " + args + " 2>&1 && echo ok");
        ASSERT_NE(said.find("ok\n"), std::string::npos) << "ffmpeg " << args << ": " << said;
    }
    static void InsertBytes(const std::string& file, size_t at, const std::string& bytes) {
        std::string data = clivora::test::ReadText(file);
        ASSERT_LE(at, data.size());
        data.insert(at, bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
    }
    // Overwrites `spots` runs of `length` bytes spread over the middle of the file with noise
    // (always the same noise: the fixture is the same on every run).
    static void Damage(const std::string& file, int spots, int length) {
        std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
        const auto size = static_cast<int64_t>(fs::file_size(file));
        uint32_t x = 1;
        for (int k = 0; k < spots; ++k) {
            f.seekp(size * (k + 3) / (spots + 6));
            for (int i = 0; i < length; ++i) {
                x = (x * 1103515245u + 12345u) & 0x7fffffffu;
                f.put(static_cast<char>((x >> 16) & 0xff));
            }
        }
    }

    // The output options Convert starts from (the hook switches, say).
    TOutputOptions OutputBase;
    // Called after Convert has noted a progress event (on the engine's thread).
    std::function<void(TFFEncoder&, const TProgressInfo&)> AlsoOnProgress;

    // Converts synchronously; the events are run on the engine's thread.
    struct TResult {
        bool Added = false, OutputSet = false;
        std::string Error;
        std::vector<TTerminateInfo> Terminations;
        std::vector<TProgressInfo> Progress;
    };
    TResult Convert(TFFEncoder& e, const std::vector<std::string>& inputs, const std::string& out,
                    const std::string& outOptions, const std::string& inOptions = {}, bool join = false,
                    std::function<void(TFFEncoder&)> whileRunning = {}) {
        TResult r;
        std::promise<void> done;
        std::mutex m;
        e.OnTerminate = [&](TFFEncoder&, const TTerminateInfo& t) {
            std::lock_guard lock(m);
            r.Terminations.push_back(t);
            if (t.TaskIndex < 0)
                done.set_value();
        };
        e.OnProgress = [&](TFFEncoder& eng, const TProgressInfo& p) {
            {
                std::lock_guard lock(m);
                r.Progress.push_back(p);
            }
            if (AlsoOnProgress)
                AlsoOnProgress(eng, p);
        };
        TInputOptions in;
        in.Options = inOptions;
        const int t = e.AddTask(inputs[0], in);
        if (t < 0) {
            r.Error = e.LastErrMsg();
            return r;
        }
        r.Added = true;
        for (size_t i = 1; i < inputs.size(); ++i)
            EXPECT_GE(e.AddInput(t, inputs[i], in), 0) << e.LastErrMsg();
        TOutputOptions o = OutputBase;
        o.Options = outOptions;
        o.Join = join;
        if (e.SetOutput(t, out, o) < 0) {
            r.Error = e.LastErrMsg();
            return r;
        }
        r.OutputSet = true;
        e.Start();
        if (whileRunning)
            whileRunning(e);
        EXPECT_EQ(done.get_future().wait_for(120s), std::future_status::ready) << "the engine did not end";
        e.Stop(true);
        return r;
    }

    struct TParams {
        std::string VCodec, ACodec;
        int W = 0, H = 0, Rate = 0, Channels = 0;
        double Fps = 0, Duration = 0, Dar = 0;
    };
    static TParams Probe(const std::string& file) {
        TParams p;
        TFFDecoder d;
        if (!d.LoadFile(file))
            return p;
        if (d.FirstVideoStreamIndex() >= 0) {
            const TVideoStreamInfo v = d.FirstVideoStreamInfo();
            p.VCodec = v.CodecName;
            p.W = v.Width;
            p.H = v.Height;
            p.Fps = v.FrameRate.Den ? double(v.FrameRate.Num) / v.FrameRate.Den : 0;
            p.Dar = v.DisplayAspectRatio;
        }
        if (d.FirstAudioStreamIndex() >= 0) {
            const TAudioStreamInfo a = d.FirstAudioStreamInfo();
            p.ACodec = a.CodecName;
            p.Rate = a.SampleRate;
            p.Channels = a.Channels;
        }
        p.Duration = d.FileStreamInfo().Duration / 1e6;
        return p;
    }
};

fs::path EngineFixture::dir;
std::string EngineFixture::src, EngineFixture::src2, EngineFixture::longSrc;

} // namespace

TEST(OptionParser, SplitsAtBlanksAndGroupsQuotes) {
    EXPECT_EQ(SplitOptions(" -b:v 1000k  -vf \"crop=10:10:0:0, hflip\" -sn"),
              (std::vector<std::string>{"-b:v", "1000k", "-vf", "crop=10:10:0:0, hflip", "-sn"}));
    TOutputSettings s;
    EXPECT_EQ(ParseOutputOptions(" -filter:v yadif -vf \"hue=s=1\"", s), "");
    EXPECT_EQ(s.VideoFilter, "hue=s=1"); // the later one wins
    TOutputSettings t;
    EXPECT_EQ(ParseOutputOptions(" -b:v 1000k -target pal-dvd -s 640x480", t), "");
    EXPECT_EQ(t.Width, 640);          // a later -s overrides the target's size
    EXPECT_EQ(t.FrameRate, "25");
    EXPECT_EQ(t.Options[0].Value, "1000k"); // the earlier bit rate stays: the target's is skipped
    TOutputSettings u;
    EXPECT_NE(ParseOutputOptions(" -s", u), "");
    EXPECT_NE(ParseOutputOptions(" -target moon-dvd", u), "");
    EXPECT_NE(ParseOutputOptions(" -map x:y", u), "");
}

// The same option strings through our engine and through the ffmpeg command give outputs with the
// same stream parameters.
TEST_F(EngineFixture, MatchesTheFfmpegCommand) {
    const struct {
        const char* ext;
        const char* out;
        const char* in;
    } cases[] = {
        {"mp4", " -b:v 1000k -b:a 128k -s 640x480 -filter:v yadif -f mp4 -ac 2 -ar 44100 -r 25.000 -c:a aac "
                "-astrict experimental -c:v libx264 -vf \"hue=s=1\" -threads 4  -aspect 1.778 -sn", ""},
        {"avi", " -b:v 1200k -b:a 128k -s 640x480 -f avi -ar 44100 -r 25.000 -c:a libmp3lame -c:v libxvid -sn", ""},
        {"avi", " -c:v mpeg4 -tag:v DIVX -vstrict unofficial -b:v 800k -c:a libmp3lame -g 300 -mbd rd", ""},
        {"mkv", " -c:v libx264 -c:a aac -s 320x240 -r 12 -sn", ""},
        {"wmv", " -b:v 1200k -s 640x480 -f asf -c:a wmav2 -c:v wmv2 -sn", ""},
        {"flv", " -b:v 600k -s 480x360 -f flv -ar 22050 -r 25 -c:a libmp3lame -c:v flv -sn", ""},
        {"mpg", " -target pal-dvd -sn", ""},
        {"mpg", " -target ntsc-vcd -sn", ""},
        {"vob", " -b:v 6000k -target pal-dvd -sn", ""},
        {"mpg", " -s 352x288 -c:v mpeg1video -c:a mp2 -r 25 -b:v 1150k", ""},
        {"3gp", " -s 352x288 -f 3gp -ac 1 -ar 8000 -r 15 -c:a aac -c:v h263 -b:v 256k -sn", ""},
        {"webm", " -s 640x360 -c:v libvpx -c:a libvorbis -b:v 1000k -sn", ""},
        {"mp3", " -vn -f mp3 -ar 44100 -c:a libmp3lame -b:a 192k", ""},
        {"m4a", " -vn -f ipod -c:a aac -b:a 160k", ""},
        {"ogg", " -vn -c:a libvorbis -ar 48000", ""},
        {"wav", " -vn -c:a pcm_s16le -ac 1", ""},
        {"mp4", " -c:v libx264 -c:a aac -vf \"crop=300:200:10:20,pad=320:240:10:20,hflip,vflip,negate,transpose=1,"
                "hue=h=30:s=1.2\" -sn", ""},
        {"mp4", " -t 00:00:01.500 -async 1 -c:v libx264 -c:a aac", " -ss 00:00:00.500"},
        {"mp4", " -map 0:v -map 0:a:0 -c:v libx264 -c:a aac -vol 512", ""},
        {"mp4", " -c:v libx264 -vprofile baseline -level 30 -c:a aac -pix_fmt yuv420p", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string ours = Out("ours" + std::to_string(n) + "." + c.ext);
        const std::string ref = Out("ref" + std::to_string(n) + "." + c.ext);
        ++n;
        TFFEncoder e;
        const TResult r = Convert(e, {src}, ours, c.out, c.in);
        ASSERT_TRUE(r.OutputSet) << c.out << ": " << r.Error;
        ASSERT_FALSE(r.Terminations.empty());
        EXPECT_TRUE(r.Terminations[0].Finished) << c.out << ": " << r.Terminations[0].ExceptionMsg;
        std::system(("ffmpeg -v error -y " + std::string(c.in) + " -i " + src + " " + c.out + " " + ref).c_str());
        const TParams a = Probe(ours), b = Probe(ref);
        ASSERT_FALSE(b.VCodec.empty() && b.ACodec.empty()) << "the ffmpeg command failed for " << c.out;
        EXPECT_EQ(a.VCodec, b.VCodec) << c.out;
        EXPECT_EQ(a.ACodec, b.ACodec) << c.out;
        EXPECT_EQ(a.W, b.W) << c.out;
        EXPECT_EQ(a.H, b.H) << c.out;
        EXPECT_NEAR(a.Fps, b.Fps, 0.01) << c.out;
        EXPECT_EQ(a.Rate, b.Rate) << c.out;
        EXPECT_EQ(a.Channels, b.Channels) << c.out;
        const double frame = b.Fps > 0 ? 1 / b.Fps : 0.05;
        EXPECT_NEAR(a.Duration, b.Duration, frame + 1e-3) << c.out;
        // What the filters, the volume and the shape did shows in the pictures and the sound.
        EXPECT_NEAR(a.Dar, b.Dar, 0.01) << c.out;
        if (!b.VCodec.empty()) {
            const QByteArray x = clivora::test::GreyFrame(QString::fromStdString(ours), 0.62, 64, 48),
                             y = clivora::test::GreyFrame(QString::fromStdString(ref), 0.62, 64, 48);
            ASSERT_EQ(y.size(), 64 * 48) << c.out;
            ASSERT_EQ(x.size(), y.size()) << c.out;
            EXPECT_LT(clivora::test::MeanDiff(x, y, 64, 0, 48), 1.0) << c.out;
        }
        if (!b.ACodec.empty()) {
            EXPECT_NEAR(clivora::test::MeanVolume(QString::fromStdString(ours)),
                        clivora::test::MeanVolume(QString::fromStdString(ref)), 0.5)
                << c.out;
        }
    }
}

// A cut (-ss on the input, -t on the output) starts on the source's picture at its start and
// holds as many pictures as its length has room for at the output rate. In MPEG-TS the demuxer
// finds the start by searching timestamps and may land past the key frame before it; the rate
// may change on the way (30000/1001 to 25).
TEST_F(EngineFixture, ACutStartsOnThePictureAtItsStartAndLastsItsLength) {
    const struct {
        const char* rate;
        const char* container;
        const char* outRate;
        double rate_, outRate_;
    } cases[] = {
        {"25", "mp4", "25", 25, 25},
        {"30000/1001", "mpegts", "25", 30000 / 1001.0, 25},
        {"30000/1001", "mpegts", "29.970", 30000 / 1001.0, 29.97},
    };
    const double start = 2.48, length = 3.04;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.container) + " at " + c.rate + " to " + c.outRate);
        const std::string source = Out("numbered" + std::to_string(n) + ".src");
        const std::string out = Out("cut" + std::to_string(n++) + ".mp4");
        // Key frames 50 pictures apart: the start lies between two of them.
        MakeMedia("-f lavfi -i \"" + clivora::test::NumberedPictures(c.rate, 8) +
                  "\" -f lavfi -i sine=duration=8 -c:v libx264 -preset ultrafast -g 50 -c:a aac -f " + c.container +
                  " " + source);
        TFFEncoder e;
        const TResult r = Convert(e, {source}, out,
                                  std::string(" -t 00:00:03.040 -async 1 -r ") + c.outRate + " -c:v libx264 -c:a aac",
                                  " -ss 00:00:02.480");
        ASSERT_TRUE(r.OutputSet) << r.Error;
        ASSERT_FALSE(r.Terminations.empty());
        ASSERT_TRUE(r.Terminations[0].Finished) << r.Terminations[0].ExceptionMsg;
        const std::vector<int> numbers = clivora::test::PictureNumbers(QString::fromStdString(out));
        ASSERT_FALSE(numbers.empty());
        EXPECT_NEAR(numbers.front(), start * c.rate_, 1.0);
        if (std::abs(c.rate_ - c.outRate_) < 0.01) { // no picture repeated or left out on the way
            for (size_t i = 1; i < numbers.size(); ++i)
                ASSERT_EQ(numbers[i], numbers[0] + static_cast<int>(i)) << "picture " << i;
        }
        EXPECT_NEAR(static_cast<double>(numbers.size()), length * c.outRate_, 1.0);
        EXPECT_NEAR(Probe(out).Duration, length, 1 / c.outRate_ + 1e-3);
    }
}

// Files from the wild that the ffmpeg command converts, made small: damaged packets, odd channel
// layouts, audio timestamps that jump or run backwards, a sample rate that changes midway. Our
// engine must convert each of them too, with the same stream parameters.
TEST_F(EngineFixture, ConvertsTheFilesTheFfmpegCommandConverts) {
    const std::string ff = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 ";
    const std::string tone48 = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 ";
    const std::string six = "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0";
    // RealMedia AC-3 with a few bytes of junk after one frame: the decoder rejects that packet
    // with an error number FFmpeg has no text for.
    const std::string ac3 = Out("junk.ac3");
    MakeMedia(tone48 + "-ac 2 -c:a ac3 -b:a 192k " + ac3);
    InsertBytes(ac3, 768 * 10, std::string(100, '\0')); // 192 kbit/s at 48 kHz: 768-byte frames
    const std::string rm = Out("ac3.rm");
    MakeMedia("-i " + ac3 + " -c copy -f rm " + rm);
    // MPEG-2 and AC-3 in MPEG-TS with four damaged spots in the middle.
    const std::string ts = Out("damaged.ts");
    MakeMedia(ff + tone48 + "-c:v mpeg2video -c:a ac3 -ac 2 " + ts);
    Damage(ts, 4, 100);
    // Matroska (1/1000 time base), MPEG-4 (DivX-style) video and 5.1 AAC whose timestamps step back
    // half a second after one second.
    const std::string back = Out("backwards.mkv");
    MakeMedia(ff + tone48 + "-filter_complex \"[1:a]" + six + ",asetpts='PTS-gte(T\\,1)*0.5/TB'[a]\" -map 0:v -map \"[a]\" "
              "-c:v mpeg4 -c:a aac " + back);
    // The same with a gap of 1.5 s in the sound.
    const std::string gap = Out("gap.mkv");
    MakeMedia(ff + tone48 + "-filter_complex \"[1:a]" + six + ",asetpts='PTS+gte(T\\,1)*1.5/TB'[a]\" -map 0:v -map \"[a]\" "
              "-c:v mpeg4 -c:a aac " + gap);
    const std::string l30 = Out("3.0.m4a"), l21 = Out("2.1.mkv");
    MakeMedia(tone48 + "-af aformat=channel_layouts=3.0 -c:a aac " + l30);
    MakeMedia(ff + tone48 + "-af aformat=channel_layouts=2.1 -c:v mpeg4 -c:a ac3 " + l21);
    // Two MP3 streams back to back, 44.1 kHz stereo then 48 kHz mono: the sound changes midway.
    const std::string a = Out("a.mp3"), b = Out("b.mp3"), mixed = Out("mixed.mp3");
    MakeMedia("-f lavfi -i sine=sample_rate=44100:duration=1.5 -ac 2 -c:a libmp3lame " + a);
    MakeMedia("-f lavfi -i sine=frequency=660:sample_rate=48000:duration=1.5 -ac 1 -c:a libmp3lame " + b);
    {
        std::ofstream out(mixed, std::ios::binary);
        out << std::ifstream(a, std::ios::binary).rdbuf() << std::ifstream(b, std::ios::binary).rdbuf();
    }
    const struct {
        std::string in;
        const char* ext;
        const char* out;
        double slack; // seconds the lengths may differ by: damage costs both tools some frames
    } cases[] = {
        {rm, "m4a", " -vn -c:a aac -ac 2 -ar 44100", 0.1},
        {ts, "mp4", " -c:v libx264 -c:a aac -ac 2 -ar 44100", 0.2},
        {back, "mp4", " -c:v libx264 -c:a aac -ac 2 -ar 44100", 0.6},
        {back, "avi", " -c:v mpeg4 -c:a libmp3lame -ac 2 -ar 44100", 0.6},
        {gap, "mp4", " -b:v 1000k -b:a 128k -s 320x240 -f mp4 -ac 2 -ar 44100 -r 25.000 -c:a aac -c:v libx264", 0.1},
        {l30, "mp3", " -vn -c:a libmp3lame -ac 2", 0.1},
        {l21, "mp4", " -c:v libx264 -c:a aac -ac 2 -ar 44100", 0.1},
        {mixed, "mp2", " -vn -c:a mp2 -ar 44100", 0.2},
        {mixed, "ac3", " -vn -c:a ac3", 0.2},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string ours = Out("wild" + std::to_string(n) + "." + c.ext);
        const std::string ref = Out("wildref" + std::to_string(n) + "." + c.ext);
        ++n;
        const std::string what = fs::path(c.in).filename().string() + c.out;
        const std::string refError = Capture("ffmpeg -v error -y -i " + c.in + " " + c.out + " " + ref + " 2>&1");
        const TParams b = Probe(ref);
        ASSERT_FALSE(b.VCodec.empty() && b.ACodec.empty()) << "the ffmpeg command failed for " << what << ": " << refError;
        TFFEncoder e;
        const TResult r = Convert(e, {c.in}, ours, c.out);
        ASSERT_TRUE(r.OutputSet) << what << ": " << r.Error;
        ASSERT_FALSE(r.Terminations.empty());
        if (!r.Terminations[0].Finished) {
            ADD_FAILURE() << what << ": " << r.Terminations[0].ExceptionMsg;
            continue;
        }
        const TParams p = Probe(ours);
        EXPECT_EQ(p.VCodec, b.VCodec) << what;
        EXPECT_EQ(p.ACodec, b.ACodec) << what;
        EXPECT_EQ(p.W, b.W) << what;
        EXPECT_EQ(p.H, b.H) << what;
        EXPECT_NEAR(p.Fps, b.Fps, 0.01) << what;
        EXPECT_EQ(p.Rate, b.Rate) << what;
        EXPECT_EQ(p.Channels, b.Channels) << what;
        EXPECT_NEAR(p.Duration, b.Duration, c.slack) << what;
    }
}

// Sound from a container that counts milliseconds is timed by its samples: the output's audio
// packets follow each other exactly, one frame apart, instead of jittering with the rounding.
TEST_F(EngineFixture, SoundFromAMillisecondTimeBaseStaysSampleExact) {
    const std::string mkv = Out("ms51.mkv");
    MakeMedia("-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i sine=sample_rate=48000:duration=2 "
              "-filter_complex \"[1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]\" -map 0:v -map \"[a]\" "
              "-c:v mpeg4 -c:a aac " + mkv);
    TFFEncoder e;
    const std::string out = Out("ms51.mp4");
    const TResult r = Convert(e, {mkv}, out, " -c:v libx264 -c:a aac -ac 2 -ar 44100");
    ASSERT_TRUE(r.Terminations.at(0).Finished) << r.Terminations[0].ExceptionMsg;
    std::string error;
    InputFormatPtr in = OpenInput(out, "", &error);
    ASSERT_TRUE(in) << error;
    const int audio = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ASSERT_GE(audio, 0);
    std::vector<int64_t> dts;
    PacketPtr p = MakePacket();
    while (av_read_frame(in.get(), p.get()) >= 0) {
        if (p->stream_index == audio)
            dts.push_back(p->dts);
        av_packet_unref(p.get());
    }
    ASSERT_GT(dts.size(), 80u);
    int uneven = 0;
    // The encoder's priming and the resampler's start make the first steps uneven (the ffmpeg
    // command's too), and the last frame may be short.
    for (size_t i = 4; i + 1 < dts.size(); ++i)
        uneven += dts[i] - dts[i - 1] != 1024;
    EXPECT_EQ(uneven, 0) << "of " << dts.size() << " packets";
}

TEST_F(EngineFixture, ProgressReportsEveryField) {
    TFFEncoder e;
    e.ProgressInterval = 0;
    const TResult r = Convert(e, {src}, Out("progress.mp4"), " -c:v libx264 -c:a aac");
    ASSERT_FALSE(r.Progress.empty());
    const TProgressInfo& last = r.Progress.back();
    EXPECT_EQ(last.FrameNumber, 50);
    EXPECT_GT(last.CurrentSize, 0);
    EXPECT_NEAR(last.CurrentDuration / 1e6, 2.0, 0.1);
    EXPECT_NEAR(last.TotalDuration / 1e6, 2.0, 0.05);
    EXPECT_GT(last.BitRate, 0);
    EXPECT_GT(last.Quality, 0); // the encoder's quantiser
    EXPECT_GT(last.FPS, 0);
    for (size_t i = 1; i < r.Progress.size(); ++i)
        EXPECT_GE(r.Progress[i].CurrentDuration, r.Progress[i - 1].CurrentDuration);
}

TEST_F(EngineFixture, PauseHoldsTheConversionAndResumeFinishesIt) {
    TFFEncoder e;
    e.ProgressInterval = 0; // an event after every frame
    std::atomic<int> pictures{0};
    e.OnVideoInputHook = [&](TFFEncoder&, THookInfo&) { ++pictures; };
    OutputBase.VideoInputHook = true;
    // Paused from the first progress event, on the engine's own thread: the conversion is under
    // way however fast the machine, and no frame is in flight when the pause begins.
    std::mutex m;
    std::condition_variable changed;
    int atPause = -1;
    AlsoOnProgress = [&](TFFEncoder& eng, const TProgressInfo&) {
        std::lock_guard lock(m);
        if (atPause < 0) {
            eng.Pause();
            atPause = pictures;
        }
        changed.notify_all();
    };
    const std::string out = Out("paused.mp4");
    const TResult r = Convert(e, {longSrc}, out, " -c:v libx264 -preset ultrafast -c:a aac", "", false,
                              [&](TFFEncoder& eng) {
                                  std::unique_lock lock(m);
                                  ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return atPause >= 0; }));
                                  EXPECT_TRUE(eng.Paused());
                                  const auto size = fs::exists(out) ? fs::file_size(out) : 0;
                                  // Nothing may move while paused: no picture, no event, no byte. (This
                                  // waits for something that must not happen; it cannot fail a
                                  // working engine, however slow.)
                                  EXPECT_FALSE(changed.wait_for(lock, 500ms, [&] { return pictures != atPause; }))
                                      << "a picture was converted while paused";
                                  EXPECT_EQ(fs::exists(out) ? fs::file_size(out) : 0, size) << "the file grew while paused";
                                  eng.Resume();
                                  EXPECT_FALSE(eng.Paused());
                              });
    ASSERT_EQ(r.Terminations.size(), 2u);
    EXPECT_TRUE(r.Terminations[0].Finished);
    EXPECT_EQ(pictures, 500); // every picture, once
    EXPECT_NEAR(Probe(out).Duration, 20.0, 0.1);
}

TEST_F(EngineFixture, AStoppedTaskLeavesNoFileThatLooksFinished) {
    TFFEncoder e;
    e.ProgressInterval = 0;
    // Stopped (from the engine's thread) once a second of pictures has gone to the encoder.
    AlsoOnProgress = [](TFFEncoder& eng, const TProgressInfo& p) {
        if (p.FrameNumber >= 25 && !eng.StopRequested())
            eng.Stop(false);
    };
    const std::string out = Out("stopped.mp4");
    const TResult r = Convert(e, {longSrc}, out, " -c:v libx264 -preset ultrafast -c:a aac");
    ASSERT_EQ(r.Terminations.size(), 2u);
    EXPECT_FALSE(r.Terminations[0].Finished);
    EXPECT_FALSE(r.Terminations[0].Exception);
    EXPECT_EQ(r.Terminations[0].ErrorCode, TEngineError::Stopped);
    EXPECT_EQ(r.Terminations[1].TaskIndex, -1);
    EXPECT_TRUE(e.Terminated());
    // Nothing under the output's name, and no part file left beside it.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(TOutputMuxer::PartNameFor(out)));

    // Paused and stopped at once, most likely before anything was decoded: at whatever moment
    // the stop lands, it is no error, and no file is left.
    AlsoOnProgress = {};
    TFFEncoder e2;
    const std::string early = Out("stopped-early.mp4");
    const TResult r2 = Convert(e2, {longSrc}, early, " -c:v libx264 -c:a aac", "", false, [](TFFEncoder& eng) {
        eng.Pause();
        eng.Stop(true);
    });
    ASSERT_EQ(r2.Terminations.size(), 2u);
    EXPECT_FALSE(r2.Terminations[0].Finished);
    EXPECT_FALSE(r2.Terminations[0].Exception) << r2.Terminations[0].ExceptionMsg;
    EXPECT_FALSE(std::filesystem::exists(early));
    EXPECT_FALSE(std::filesystem::exists(TOutputMuxer::PartNameFor(early)));
}

TEST_F(EngineFixture, JoinConcatenatesTheInputs) {
    TFFEncoder e;
    const std::string out = Out("joined.mp4");
    const TResult r = Convert(e, {src, src2, src}, out, " -c:v libx264 -c:a aac -s 320x240", "", true);
    ASSERT_FALSE(r.Terminations.empty());
    EXPECT_TRUE(r.Terminations[0].Finished) << r.Terminations[0].ExceptionMsg;
    const TParams p = Probe(out);
    EXPECT_EQ(p.W, 320);
    EXPECT_EQ(p.H, 240);
    EXPECT_NEAR(p.Duration, 5.0, 0.1);
    // Audio and video stay in step: both streams end together.
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(out));
    EXPECT_NEAR(d.FirstVideoStreamInfo().DurationScaled / 1e6, d.FirstAudioStreamInfo().DurationScaled / 1e6, 0.1);
}

TEST_F(EngineFixture, VideoHookPaintsIntoTheOutput) {
    TFFEncoder e;
    std::atomic<int> calls{0};
    e.OnVideoInputHook = [&](TFFEncoder&, THookInfo& h) {
        ++calls;
        EXPECT_EQ(h.Bitmap.Width, 320);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                uint8_t* p = h.Bitmap.Bits + y * h.Bitmap.Stride + x * 4;
                p[0] = 0, p[1] = 0, p[2] = 255; // blue, green, red: a red square
            }
    };
    OutputBase.VideoInputHook = true;
    const std::string out = Out("hooked.mp4");
    const TResult r = Convert(e, {src}, out, " -c:v libx264 -an");
    ASSERT_TRUE(r.OutputSet) << r.Error;
    EXPECT_EQ(calls, 50);
    const std::string rgb =
        Capture("ffmpeg -v error -i " + out + " -frames:v 1 -vf crop=32:32:16:16 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(rgb.size(), 32u * 32u * 3u);
    const auto px = reinterpret_cast<const unsigned char*>(rgb.data());
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 60);
    EXPECT_LT(px[2], 60);
}

// With parts asked for, the hook gets only those (whole chroma rows, columns from a 32-pixel
// boundary, parts that touch made one) and draws in frame points through its origin; the rest
// of the picture keeps its pixels, and an empty list skips the hook.
TEST_F(EngineFixture, VideoHookOnThePartsAskedFor) {
    TFFEncoder e;
    std::atomic<int> calls{0}, bad{0};
    e.OnVideoHookRows = [](TFFEncoder&, int, int64_t pts, int, int) {
        THookRows rows;
        if (pts >= 1000000) {
            rows.Add(101, 131, 70, 150);
            rows.Add(120, 141, 140, 200); // touches the first: one part
            rows.Add(11, 20, 250, 300);   // alone, up to the right edge
        }
        return rows;
    };
    std::mutex seenLock;
    std::set<std::array<int, 4>> seen;
    e.OnVideoInputHook = [&](TFFEncoder&, THookInfo& h) {
        ++calls;
        {
            std::lock_guard lock(seenLock);
            seen.insert({h.OriginX, h.OriginY, h.Bitmap.Width, h.Bitmap.Height});
        }
        // A red box over frame rows 110..120, columns 80..140, clipped to the part.
        for (int y = std::max(110, h.OriginY); y < std::min(120, h.OriginY + h.Bitmap.Height); ++y)
            for (int x = std::max(80, h.OriginX); x < std::min(140, h.OriginX + h.Bitmap.Width); ++x) {
                uint8_t* p = h.Bitmap.Bits + (y - h.OriginY) * h.Bitmap.Stride + (x - h.OriginX) * 4;
                p[0] = 0, p[1] = 0, p[2] = 255;
            }
        if (h.Bitmap.Width > 320 - h.OriginX || h.Bitmap.Height > 240 - h.OriginY)
            ++bad;
    };
    OutputBase.VideoInputHook = true;
    const std::string out = Out("rows.mp4");
    const TResult r = Convert(e, {src}, out, " -c:v libx264 -qp 0 -an");
    ASSERT_TRUE(r.OutputSet) << r.Error;
    EXPECT_EQ(calls, 2 * 25); // two parts of each picture of the second half
    EXPECT_EQ(bad, 0);
    const std::set<std::array<int, 4>> parts = {{64, 100, 160, 42}, {224, 10, 96, 10}};
    EXPECT_EQ(seen, parts);
    const std::string ref = Capture("ffmpeg -v error -i " + src + " -ss 1.5 -frames:v 1 -f rawvideo -pix_fmt gray -");
    const std::string got = Capture("ffmpeg -v error -i " + out + " -ss 1.5 -frames:v 1 -f rawvideo -pix_fmt gray -");
    const std::string early = Capture("ffmpeg -v error -i " + out + " -frames:v 1 -f rawvideo -pix_fmt gray -");
    const std::string early0 = Capture("ffmpeg -v error -i " + src + " -frames:v 1 -f rawvideo -pix_fmt gray -");
    ASSERT_EQ(got.size(), ref.size());
    ASSERT_GE(got.size(), 320u * 240u);
    auto diff = [](const std::string& a, const std::string& b, int y0, int y1, int x0 = 0, int x1 = 320) {
        int worst = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                worst = std::max(worst, std::abs(int(uint8_t(a[y * 320 + x])) - int(uint8_t(b[y * 320 + x]))));
        return worst;
    };
    EXPECT_LE(diff(got, ref, 0, 100), 3);         // above the parts: as decoded
    EXPECT_LE(diff(got, ref, 142, 240), 3);       // below them
    EXPECT_LE(diff(got, ref, 100, 142, 0, 64), 3); // left of them, in their rows
    EXPECT_GT(diff(got, ref, 110, 120, 80, 140), 20); // the red box
    EXPECT_LE(diff(early, early0, 0, 240), 3);     // skipped pictures stay as they were
}

TEST_F(EngineFixture, AudioHookSilencesTheLeftChannel) {
    TFFEncoder e;
    e.OnOutputAudioHook = [](TFFEncoder&, int, int64_t, AVFrame* f, int size, int, int channels, int format) {
        ASSERT_EQ(channels, 2);
        ASSERT_EQ(format, AV_SAMPLE_FMT_S16);
        EXPECT_EQ(size, f->nb_samples * 2 * 2);
        auto* s = reinterpret_cast<int16_t*>(f->data[0]);
        for (int i = 0; i < f->nb_samples; ++i)
            s[2 * i] = 0; // interleaved: left, right
    };
    OutputBase.AudioOutputHook = true;
    const std::string out = Out("left-silent.wav");
    const TResult r = Convert(e, {src}, out, " -vn -c:a pcm_s16le");
    ASSERT_TRUE(r.OutputSet) << r.Error;
    const std::string raw = Capture("ffmpeg -v error -i " + out + " -f s16le -acodec pcm_s16le -");
    ASSERT_GT(raw.size(), 44100u * 4u);
    const auto* s = reinterpret_cast<const int16_t*>(raw.data());
    int64_t left = 0, right = 0;
    for (size_t i = 0; i + 1 < raw.size() / 2; i += 2) {
        left += std::abs(s[i]);
        right += std::abs(s[i + 1]);
    }
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 1000000);
}

TEST_F(EngineFixture, PreviewPicturesAreSpacedByTheInterval) {
    TFFEncoder e;
    e.Preview = true;
    std::vector<int64_t> stamps; // when the engine took each picture: what its interval is measured on
    uint32_t interval = 0;
    e.PreviewSink = [&](TFFEncoder& eng, int task, const TBitmap& b, int, int64_t) {
        const TTaskObject* t = eng.Task(task);
        stamps.push_back(t->PreviewStamp);
        interval = t->PreviewInterval;
        std::this_thread::sleep_for(20ms); // a slow painter must not make pictures pile up
        EXPECT_EQ(task, 0);
        EXPECT_EQ(b.Width, 640);
        EXPECT_EQ(b.Stride, 640 * 4);
        return true;
    };
    const TResult r = Convert(e, {longSrc}, Out("preview.mp4"), " -c:v libx264 -preset ultrafast -an");
    ASSERT_TRUE(r.Terminations.at(0).Finished);
    ASSERT_GE(stamps.size(), 2u);
    EXPECT_EQ(interval, 100000u);
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now().time_since_epoch()).count();
    EXPECT_LE(stamps.back(), now); // the steady clock, like ours
    for (size_t i = 1; i < stamps.size(); ++i)
        EXPECT_GT(stamps[i] - stamps[i - 1], int64_t(interval)) << i;
}

// Given a box, the pictures come at the size that fits it with their shape kept; a picture that
// fits already keeps its own size.
TEST_F(EngineFixture, PreviewPicturesFitTheBox) {
    const struct {
        int boxW, boxH, w, h;
    } cases[] = {{320, 320, 320, 180}, {100, 90, 100, 56}, {1000, 1000, 640, 360}};
    for (const auto& c : cases) {
        TFFEncoder e;
        e.Preview = true;
        e.PreviewMaxWidth = c.boxW;
        e.PreviewMaxHeight = c.boxH;
        int w = 0, h = 0, stride = 0;
        e.PreviewSink = [&](TFFEncoder&, int, const TBitmap& b, int, int64_t) {
            w = b.Width, h = b.Height, stride = b.Stride;
            return false; // one is enough
        };
        const TResult r = Convert(e, {src}, Out("box.mp4"), " -s 640x360 -c:v libx264 -preset ultrafast -an");
        ASSERT_TRUE(r.Terminations.at(0).Finished);
        EXPECT_EQ(w, c.w) << c.boxW;
        EXPECT_EQ(h, c.h) << c.boxW;
        EXPECT_GE(stride, w * 4);
    }
}

TEST_F(EngineFixture, BadInputsFailWithAClearMessage) {
    const std::string empty = Out("empty.mp4");
    std::ofstream(empty).close();
    const std::string text = Out("text.mp4");
    std::ofstream(text) << "this is not a video\n";
    const std::string script = Out("clip.avs");
    std::ofstream(script) << "BlankClip()\nreturn Nothing\n";
    const struct {
        std::string file;
        const char* expect;
        TEngineError code;
    } inputs[] = {
        {Out("missing.mp4"), "No such file", TEngineError::OpenInput},
        {empty, "", TEngineError::OpenInput},
        {text, "", TEngineError::OpenInput},
        {dir.string(), "not a regular file", TEngineError::OpenInput},
        {script, "line 2", TEngineError::OpenInput}, // a script error names its line
    };
    for (const auto& in : inputs) {
        TFFEncoder e;
        TInputOptions o;
        EXPECT_LT(e.AddTask(in.file, o), 0) << in.file;
        EXPECT_NE(e.LastErrMsg().find(in.file), std::string::npos) << e.LastErrMsg(); // names the file
        EXPECT_NE(e.LastErrMsg().find(in.expect), std::string::npos) << e.LastErrMsg();
        EXPECT_EQ(e.LastErrCode(), in.code) << e.LastErrMsg();
        EXPECT_EQ(e.TasksCount(), 0);
    }

    const struct {
        std::string out;
        const char* options;
        const char* expect;
        TEngineError code;
    } outputs[] = {
        {Out("x.mp4"), " -c:v nosuchcodec", "nosuchcodec", TEngineError::Option},
        {Out("x.mp4"), " -f nosuchmuxer", "nosuchmuxer", TEngineError::Option},
        {Out("x.mp4"), " -frobnicate 3", "-frobnicate", TEngineError::Option},
        {Out("x.mp4"), " -c:v libx264 -vf \"nosuchfilter=1\"", "nosuchfilter", TEngineError::Option},
        {Out("no/such/folder/x.mp4"), " -c:v libx264", "folder", TEngineError::Output},
    };
    for (const auto& o : outputs) {
        TFFEncoder e;
        TInputOptions in;
        const int t = e.AddTask(src, in);
        ASSERT_GE(t, 0);
        EXPECT_EQ(e.LastErrCode(), TEngineError::None);
        TOutputOptions opts;
        opts.Options = o.options;
        EXPECT_LT(e.SetOutput(t, o.out, opts), 0) << o.options << " " << o.out;
        EXPECT_NE(e.LastErrMsg().find(o.expect), std::string::npos) << e.LastErrMsg();
        EXPECT_EQ(e.LastErrCode(), o.code) << e.LastErrMsg();
        EXPECT_EQ(e.TasksCount(), 1); // the task stays for the caller to remove
    }
}

// A lavfi graph is an input like a file (-f lavfi), through the same source factory: each open
// output a stream.
TEST_F(EngineFixture, ConvertsALavfiInput) {
    const struct {
        const char* graph;
        const char* options;
        int width, rate;
    } cases[] = {
        {"testsrc2=size=160x120:rate=25:duration=1", " -c:v libx264 -an", 160, 0},
        {"testsrc2=size=176x144:rate=25:duration=1[out0];sine=sample_rate=22050:duration=1[out1]",
         " -c:v libx264 -c:a aac", 176, 22050},
    };
    int n = 0;
    for (const auto& c : cases) {
        TFFEncoder e;
        const std::string out = Out("lavfi" + std::to_string(n++) + ".mp4");
        const TResult r = Convert(e, {c.graph}, out, c.options, " -f lavfi");
        ASSERT_TRUE(r.OutputSet) << c.graph << ": " << r.Error;
        EXPECT_TRUE(r.Terminations.at(0).Finished) << r.Terminations[0].ExceptionMsg;
        const TParams p = Probe(out);
        EXPECT_EQ(p.W, c.width) << c.graph;
        EXPECT_EQ(p.Rate, c.rate) << c.graph;
        EXPECT_NEAR(p.Duration, 1.0, 0.05) << c.graph;
    }
    TFFEncoder e;
    TInputOptions lavfi;
    lavfi.Options = " -f lavfi";
    EXPECT_LT(e.AddTask("nosuchsource=3", lavfi), 0);
    EXPECT_EQ(e.LastErrCode(), TEngineError::OpenInput);
    EXPECT_NE(e.LastErrMsg().find("nosuchsource"), std::string::npos) << e.LastErrMsg();
}

// Only a source of which nothing at all can be decoded fails, and it says why in words.
TEST_F(EngineFixture, ASourceThatYieldsNothingFailsWithTheDecodersReason) {
    const std::string ac3 = Out("alljunk.ac3");
    MakeMedia("-f lavfi -i sine=sample_rate=48000:duration=1 -ac 2 -c:a ac3 -b:a 192k " + ac3);
    std::string data = clivora::test::ReadText(ac3);
    std::string junky;
    for (size_t i = 0; i < data.size(); i += 768)
        junky += data.substr(i, 768) + std::string(100, '\0'); // junk after every frame
    std::ofstream(ac3, std::ios::binary | std::ios::trunc) << junky;
    const std::string rm = Out("alljunk.rm");
    MakeMedia("-i " + ac3 + " -c copy -f rm " + rm);
    TFFEncoder e;
    const std::string out = Out("alljunk.m4a");
    const TResult r = Convert(e, {rm}, out, " -c:a aac");
    ASSERT_TRUE(r.OutputSet) << r.Error;
    ASSERT_EQ(r.Terminations.size(), 2u);
    const TTerminateInfo& t = r.Terminations[0];
    EXPECT_TRUE(t.Exception);
    EXPECT_EQ(t.ErrorCode, TEngineError::Decode) << t.ExceptionMsg;
    EXPECT_NE(t.ExceptionMsg.find(rm), std::string::npos) << t.ExceptionMsg;
    EXPECT_NE(t.ExceptionMsg.find("AC-3/AAC frame sync error"), std::string::npos) << t.ExceptionMsg;
    EXPECT_EQ(t.ExceptionMsg.find("Error number"), std::string::npos) << t.ExceptionMsg;
    EXPECT_FALSE(fs::exists(out)); // no empty file left behind
}

// A start at or after the input's end leaves nothing to convert: the task fails saying so and
// leaves no file (not an empty output that looks finished). A start before the end converts
// what is left, however long the cut asks for.
TEST_F(EngineFixture, AStartAfterTheEndFailsAndOneBeforeItConvertsWhatIsLeft) {
    const std::string out = Out("late.mp4");
    {
        TFFEncoder e;
        const TResult r = Convert(e, {longSrc}, out, " -t 00:00:02.000 -async 1 -c:v libx264 -c:a aac",
                                  " -ss 00:00:30.000");
        ASSERT_TRUE(r.OutputSet) << r.Error;
        ASSERT_FALSE(r.Terminations.empty());
        const TTerminateInfo& t = r.Terminations[0];
        EXPECT_FALSE(t.Finished);
        EXPECT_TRUE(t.Exception);
        EXPECT_EQ(t.ErrorCode, TEngineError::Decode) << t.ExceptionMsg;
        EXPECT_NE(t.ExceptionMsg.find(longSrc + " ends before the start time 00:00:30.000"), std::string::npos)
            << t.ExceptionMsg;
        EXPECT_FALSE(fs::exists(out));
    }
    TFFEncoder e;
    const TResult r =
        Convert(e, {longSrc}, out, " -t 00:00:05.000 -async 1 -c:v libx264 -c:a aac", " -ss 00:00:19.000");
    ASSERT_TRUE(r.OutputSet) << r.Error;
    ASSERT_TRUE(r.Terminations.at(0).Finished) << r.Terminations[0].ExceptionMsg;
    EXPECT_NEAR(Probe(out).Duration, 1.0, 0.05);
}

TEST_F(EngineFixture, DamagedSourcesConvertWhatTheyHoldOrAreRefusedByName) {
    // Cut in half, MP4 (fragmented) and Matroska still hold three seconds of pictures and sound.
    std::vector<std::string> cut;
    for (const char* ext : {"mp4", "mkv"}) {
        const std::string whole = Out(std::string("whole.") + ext);
        MakeMedia("-i " + longSrc + " -t 6 -c copy -movflags frag_keyframe " + whole);
        cut.push_back(Out(std::string("cut.") + ext));
        fs::copy_file(whole, cut.back(), fs::copy_options::overwrite_existing);
        fs::resize_file(cut.back(), fs::file_size(whole) / 2);
    }
    // Noise from the first byte on is no media at all.
    const std::string noise = Out("noise.mkv");
    {
        std::ofstream f(noise, std::ios::binary);
        uint32_t x = 7;
        for (int i = 0; i < 65536; ++i) {
            x = (x * 1103515245u + 12345u) & 0x7fffffffu;
            f.put(static_cast<char>((x >> 16) & 0xff));
        }
    }
    const struct {
        std::string file;
        bool converts; // else refused at AddTask, by name
    } cases[] = {{cut[0], true}, {cut[1], true}, {noise, false}};
    for (const auto& c : cases) {
        TFFEncoder e;
        const std::string out = c.file + ".out.mp4";
        const TResult r = Convert(e, {c.file}, out, " -c:v libx264 -preset ultrafast -c:a aac");
        if (!c.converts) {
            EXPECT_FALSE(r.Added) << c.file;
            EXPECT_NE(r.Error.find(c.file), std::string::npos) << r.Error;
            EXPECT_EQ(e.LastErrCode(), TEngineError::OpenInput) << r.Error;
            continue;
        }
        ASSERT_TRUE(r.Added) << c.file << ": " << r.Error;
        ASSERT_EQ(r.Terminations.size(), 2u) << c.file;
        EXPECT_TRUE(r.Terminations[0].Finished) << c.file << ": " << r.Terminations[0].ExceptionMsg;
        const TParams p = Probe(out);
        EXPECT_EQ(p.VCodec, "h264") << c.file;
        EXPECT_EQ(p.ACodec, "aac") << c.file;
        EXPECT_GT(p.Duration, 1.5) << c.file;
    }
}

TEST_F(EngineFixture, WriteFailuresEndTheTaskWithAnException) {
    // A file-size limit refuses every write past 64 KiB, as a full disk would (its signal is
    // ignored, as the program ignores it).
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TFFEncoder e;
    const std::string out = Out("full.mp4");
    const TResult r = Convert(e, {longSrc}, out, " -c:v libx264 -preset ultrafast -c:a aac");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    ASSERT_TRUE(r.OutputSet) << r.Error;
    ASSERT_EQ(r.Terminations.size(), 2u);
    const TTerminateInfo& t = r.Terminations[0];
    EXPECT_TRUE(t.Exception);
    EXPECT_NE(t.ExceptionMsg.find("File too large"), std::string::npos) << t.ExceptionMsg;
    EXPECT_NE(t.ExceptionMsg.find(out), std::string::npos) << t.ExceptionMsg;
    EXPECT_EQ(t.ErrorCode, TEngineError::Output);
    // Nothing is left: neither the output's name nor the part written so far.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("full.mp4"), std::string::npos) << entry.path();
}

TEST_F(EngineFixture, LogHoldsEachTaskConfigurationAtTheChosenLevel) {
    TFFLogger& log = TFFLogger::Instance();
    const std::string file = Out("engine.log");
    ASSERT_TRUE(log.SetFileName(file));
    log.SetActive(true);
    log.SetLevel(TLogLevel::llInfo);
    {
        TFFEncoder e;
        Convert(e, {src}, Out("logged.mp4"), " -c:v libx264 -c:a aac -s 176x144");
    }
    log.SetLevel(TLogLevel::llError);
    {
        TFFEncoder e;
        Convert(e, {src}, Out("logged2.mp4"), " -c:v mpeg4 -c:a aac");
    }
    log.SetFileName({});
    log.SetActive(false);
    const std::string text = clivora::test::ReadText(file);
    EXPECT_NE(text.find("Task 0 starts:"), std::string::npos);
    EXPECT_NE(text.find("muxer: mp4"), std::string::npos);
    // What the encoders were opened with, not only what was asked for.
    EXPECT_NE(text.find("video encoder: libx264 from stream 0: 176x144 yuv420p, 25/1 fps"), std::string::npos) << text;
    EXPECT_NE(text.find("audio encoder: aac from stream 1: 44100 Hz stereo fltp, frame size 1024"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("video encoder: mpeg4"), std::string::npos); // below the level: not written
}

// FFmpeg's own warnings never reach the terminal, from the first file opened on; the echo
// switch copies them there on request.
TEST_F(EngineFixture, FfmpegWarningsGoToTheLogNotTheTerminal) {
    // Two MP3 streams back to back: opening it makes FFmpeg estimate the length and say so.
    const std::string a = Out("warn-a.mp3"), b = Out("warn-b.mp3"), mp3 = Out("warn.mp3");
    MakeMedia("-f lavfi -i sine=sample_rate=44100:duration=1 -c:a libmp3lame " + a);
    MakeMedia("-f lavfi -i sine=sample_rate=22050:duration=1 -c:a libmp3lame " + b);
    {
        std::ofstream out(mp3, std::ios::binary);
        out << std::ifstream(a, std::ios::binary).rdbuf() << std::ifstream(b, std::ios::binary).rdbuf();
    }
    // Whatever ran before in this process: FFmpeg starts out printing to stderr.
    av_log_set_callback(av_log_default_callback);
    TFFLogger& log = TFFLogger::Instance();
    const std::string logFile = Out("warnings.log");
    ASSERT_TRUE(log.SetFileName(logFile));
    log.SetActive(true);
    log.SetLevel(TLogLevel::llWarning);
    auto stderrOf = [&](const std::function<void()>& run) {
        const std::string captured = Out("stderr.txt");
        std::fflush(stderr);
        const int saved = dup(2);
        const int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
        run();
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        return clivora::test::ReadText(captured);
    };
    auto probeAndAdd = [&] {
        TFFDecoder d;
        EXPECT_TRUE(d.LoadFile(mp3)) << d.LastErrMsg();
        TFFEncoder e;
        EXPECT_GE(e.AddTask(mp3, TInputOptions{}), 0) << e.LastErrMsg();
    };
    EXPECT_EQ(stderrOf(probeAndAdd), "");
    log.SetEcho(TLogLevel::llWarning);
    const std::string echoed = stderrOf(probeAndAdd);
    log.SetEcho(TLogLevel::llQuiet);
    log.SetFileName({});
    log.SetActive(false);
    log.SetLevel(TLogLevel::llError);
    EXPECT_NE(echoed.find("Estimating duration from bitrate"), std::string::npos) << echoed;
    const std::string logged = clivora::test::ReadText(logFile);
    EXPECT_NE(logged.find("Estimating duration from bitrate"), std::string::npos) << logged;
}

// Outputs are written under a hidden part name and named only once finished, without ever
// writing through a link or over a file someone else made meanwhile.
TEST_F(EngineFixture, TwoEnginesWritingOneNameKeepBothOutputs) {
    const std::string out = Out("same.mp4");
    const std::string opts = " -c:v libx264 -preset ultrafast -c:a aac";
    TResult a, b;
    TFFEncoder ea, eb;
    std::thread ta([&] { a = Convert(ea, {src}, out, opts); });
    std::thread tb([&] { b = Convert(eb, {src2}, out, opts); });
    ta.join();
    tb.join();
    ASSERT_FALSE(a.Terminations.empty());
    ASSERT_FALSE(b.Terminations.empty());
    ASSERT_TRUE(a.Terminations[0].Finished) << a.Terminations[0].ExceptionMsg;
    ASSERT_TRUE(b.Terminations[0].Finished) << b.Terminations[0].ExceptionMsg;
    const std::set<std::string> names{a.Terminations[0].OutputFileName, b.Terminations[0].OutputFileName};
    EXPECT_EQ(names, (std::set<std::string>{out, Out("same_1.mp4")}));
    // Each file is whole and is the one its engine wrote.
    EXPECT_EQ(Probe(a.Terminations[0].OutputFileName).W, 320);
    EXPECT_EQ(Probe(b.Terminations[0].OutputFileName).W, 160);
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().string().find(TOutputMuxer::kPartSuffix), std::string::npos) << entry.path();
}

TEST_F(EngineFixture, ALinkHoldingTheNameIsNeverFollowed) {
    const std::string out = Out("linked.mp4"), target = Out("elsewhere.mp4");
    fs::create_symlink(target, out); // dangling: it points at nothing yet
    TFFEncoder e;
    const TResult r = Convert(e, {src}, out, " -c:v libx264 -preset ultrafast -c:a aac");
    ASSERT_FALSE(r.Terminations.empty());
    ASSERT_TRUE(r.Terminations[0].Finished) << r.Terminations[0].ExceptionMsg;
    EXPECT_EQ(r.Terminations[0].OutputFileName, Out("linked_1.mp4"));
    EXPECT_FALSE(fs::exists(target)) << "the engine wrote through the link";
    EXPECT_TRUE(fs::is_symlink(out));
    EXPECT_EQ(Probe(Out("linked_1.mp4")).W, 320);
}

TEST_F(EngineFixture, AnAgreedReplacementKeepsTheOldFileWholeUntilTheEnd) {
    const std::string out = Out("replaced.mp4");
    std::ofstream(out, std::ios::binary) << "the old output";
    std::atomic<bool> oldSeenWhole{false}, checked{false};
    AlsoOnProgress = [&](TFFEncoder&, const TProgressInfo& p) {
        if (p.FrameNumber > 0 && !checked.exchange(true))
            oldSeenWhole = fs::file_size(out) == 14;
    };
    OutputBase.ReplaceExisting = true;
    TFFEncoder e;
    e.ProgressInterval = 0;
    const TResult r = Convert(e, {src}, out, " -c:v libx264 -preset ultrafast -c:a aac");
    AlsoOnProgress = {};
    OutputBase = TOutputOptions{};
    ASSERT_FALSE(r.Terminations.empty());
    ASSERT_TRUE(r.Terminations[0].Finished) << r.Terminations[0].ExceptionMsg;
    EXPECT_TRUE(checked);
    EXPECT_TRUE(oldSeenWhole) << "the old file was cut before the new one was complete";
    EXPECT_EQ(r.Terminations[0].OutputFileName, out);
    EXPECT_EQ(Probe(out).W, 320);
}

// Stream copy: the packets reach the new container as they were (the same bytes, in the same
// order), -t ends them, and what copied packets cannot carry is refused by name instead of
// being left undone.
TEST_F(EngineFixture, StreamCopyKeepsThePacketsAndRefusesWhatNeedsDecoding) {
    // Sizes and hashes of a file's packets of one kind, in order.
    auto packets = [](const std::string& file, const char* kind) {
        const std::string lines = Capture(
            std::string("ffprobe -v error -select_streams ") + kind +
            " -show_data_hash md5 -show_entries packet=size,data_hash -of default=nw=1 " + file + " 2>&1");
        std::vector<std::string> out;
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("size=", 0) == 0 || line.rfind("data_hash=", 0) == 0) out.push_back(line);
        return out;
    };
    for (const char* name : {"copy.mkv", "copy.mov"}) {
        TFFEncoder e;
        const std::string out = Out(name);
        const TResult r = Convert(e, {src}, out, " -c:v copy -c:a copy -sn");
        ASSERT_TRUE(r.OutputSet) << r.Error;
        ASSERT_FALSE(r.Terminations.empty());
        EXPECT_TRUE(r.Terminations[0].Finished) << r.Terminations[0].ExceptionMsg;
        for (const char* kind : {"v", "a"}) {
            const auto want = packets(src, kind);
            EXPECT_GT(want.size(), 40u);
            EXPECT_EQ(packets(out, kind), want) << name << " " << kind;
        }
    }
    {
        TFFEncoder e;
        const std::string out = Out("copy-1s.mp4");
        const TResult r = Convert(e, {src}, out, " -f mp4 -c:v copy -c:a copy -t 1");
        ASSERT_FALSE(r.Terminations.empty()) << r.Error;
        EXPECT_TRUE(r.Terminations[0].Finished) << r.Terminations[0].ExceptionMsg;
        const TParams p = Probe(out);
        EXPECT_EQ(p.VCodec, "h264");
        EXPECT_EQ(p.ACodec, "aac");
        EXPECT_NEAR(p.Duration, 1.0, 0.1);
        EXPECT_EQ(packets(out, "v").size(), 2 * 25u);
    }

    {
        // After -ss the copy starts at the key frame before the start, as the ffmpeg command's
        // does: the 20 s source has key frames at 0 and 10 s only.
        TFFEncoder e;
        const std::string out = Out("copy-from-12s.mkv"), ref = Out("copy-from-12s-ref.mkv");
        const TResult r = Convert(e, {longSrc}, out, " -c:v copy -c:a copy -t 1", " -ss 12");
        ASSERT_FALSE(r.Terminations.empty()) << r.Error;
        EXPECT_TRUE(r.Terminations[0].Finished) << r.Terminations[0].ExceptionMsg;
        MakeMedia("-ss 12 -i " + longSrc + " -t 1 -c:v copy -c:a copy " + ref);
        for (const char* kind : {"v", "a"})
            EXPECT_EQ(packets(out, kind), packets(ref, kind)) << kind;
        EXPECT_EQ(packets(out, "v").size(), 2 * 75u);
    }

    const std::string wav = Out("tone.wav");
    MakeMedia("-f lavfi -i sine=duration=1 -c:a pcm_s16le " + wav);
    const struct {
        std::string in;
        const char* options;
        const char* expect;
        bool refusedAtSetOutput;
    } refused[] = {
        {src, " -c:v copy -c:a copy -vf hflip", "filter", true},
        {src, " -c:v copy -c:a aac", "copy both", false},
        {src, " -c:v copy -c:a copy -vol 512", "sound", false},
        {wav, " -f mp4 -c:v copy -c:a copy", "pcm_s16le", false}, // MP4 cannot hold PCM
    };
    for (const auto& c : refused) {
        TFFEncoder e;
        const std::string out = Out("refused.mp4");
        const TResult r = Convert(e, {c.in}, out, c.options);
        std::string said = r.Error;
        if (!r.Terminations.empty()) {
            EXPECT_FALSE(r.Terminations[0].Finished) << c.options;
            said = r.Terminations[0].ExceptionMsg;
        }
        EXPECT_EQ(!r.OutputSet, c.refusedAtSetOutput) << c.options;
        EXPECT_NE(said.find(c.expect), std::string::npos) << c.options << ": " << said;
        EXPECT_FALSE(fs::exists(out)) << c.options;
    }
}

// A source with two sound tracks: the one asked for reaches the output, both when all are kept,
// none when sound is off. The tracks differ in level, so the level says which one it is.
TEST_F(EngineFixture, TheSoundTracksAskedForReachTheOutput) {
    const std::string two = Out("two tracks.mkv");
    MakeMedia("-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i sine=f=300:duration=1 -f lavfi -i "
              "sine=f=600:duration=1 -filter_complex \"[1:a]volume=0.05[q];[2:a]volume=0.8[l]\" -map 0:v -map [q] "
              "-map [l] -c:v libx264 -preset ultrafast -c:a aac \"" + two + "\"");
    const std::string count = "ffprobe -v error -select_streams a -show_entries stream=index -of csv=p=0 ";
    const struct {
        const char* options;
        int tracks;
        int loudAt; // which output track is the loud one (-1: none)
    } cases[] = {
        {" -map 0:v -map 0:a:1 -c:v libx264 -c:a aac", 1, 0},
        {" -map 0:v -map 0:a:0 -c:v libx264 -c:a aac", 1, -1},
        {" -map 0 -c:v libx264 -c:a aac", 2, 1},
        {" -an -c:v libx264", 0, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string out = Out("tracks" + std::to_string(n++) + ".mkv");
        TFFEncoder e;
        const TResult r = Convert(e, {two}, out, c.options);
        ASSERT_TRUE(r.OutputSet) << r.Error;
        ASSERT_FALSE(r.Terminations.empty());
        ASSERT_TRUE(r.Terminations[0].Finished) << r.Terminations[0].ExceptionMsg;
        const std::string listed = Capture(count + "\"" + out + "\"");
        EXPECT_EQ(static_cast<int>(std::count(listed.begin(), listed.end(), '\n')), c.tracks) << listed;
        for (int t = 0; t < c.tracks; ++t) {
            const std::string said = Capture("ffmpeg -v info -i \"" + out + "\" -map 0:a:" + std::to_string(t) +
                                             " -af volumedetect -f null - 2>&1");
            const size_t at = said.find("mean_volume: ");
            ASSERT_NE(at, std::string::npos) << said;
            const double level = std::stod(said.substr(at + 13));
            if (t == c.loudAt)
                EXPECT_GT(level, -30.0) << "track " << t; // about -23 dB
            else
                EXPECT_LT(level, -40.0) << "track " << t; // about -47 dB
        }
    }
}
