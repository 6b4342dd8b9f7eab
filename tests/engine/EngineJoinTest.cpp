// Joining inputs that differ (frame size and shape, frame rate, sample rate, channels, a member
// without sound, sound shorter than the picture) into one output, on media made at test time.
#include "engine/Encoder.h"
#include "engine/OutputMuxer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace clivora::engine;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using clivora::test::Capture;

namespace {

// Options as the output option builder writes them for a joined task.
const std::string kJoinOptions =
    " -b:v 1200k -b:a 128k -s 640x360 -filter:v yadif -ac 2 -ar 44100 -r 25 -c:a aac "
    "-astrict experimental -c:v libx264 -aspect 1.778 -sn";
constexpr double kFps = 25;

// A member: its display shape, its length, and its tone (0: no sound) for how long.
struct TMember {
    std::string File;
    double Dar = 0;     // 0: no picture
    double Seconds = 0; // the member's whole length
    double Tone = 0;    // Hz
    double ToneSeconds = 0;
};

class EngineJoin : public ::testing::Test {
protected:
    static inline fs::path dir;
    static inline std::string made; // empty, or why the fixtures could not be made
    static inline TMember A, B, C, D, E;

    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("clivora-join-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        auto path = [](const char* name) { return QString::fromStdString((dir / name).string()); };
        // Plain white pictures: where the picture ends and the black bars begin is exact.
        const QStringList h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
        const struct {
            TMember* member;
            TMember value;
            QStringList args;
        } fixtures[] = {
            // 4:3, 25 fps, 44.1 kHz stereo.
            {&A,
             {"a.mp4", 4.0 / 3, 2, 440, 2},
             QStringList{"-f", "lavfi", "-i", "color=c=white:size=320x240:rate=25:duration=2", "-f", "lavfi",
                         "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2"} +
                 h264 + QStringList{"-c:a", "aac", path("a.mp4")}},
            // 16:9, 30000/1001 fps, 48 kHz in six channels.
            {&B,
             {"b.mp4", 16.0 / 9, 1.5, 2000, 1.5},
             QStringList{"-f", "lavfi", "-i", "color=c=white:size=640x360:rate=30000/1001:duration=1.5", "-f",
                         "lavfi", "-i", "sine=frequency=2000:sample_rate=48000:duration=1.5", "-ac", "6"} +
                 h264 + QStringList{"-c:a", "aac", path("b.mp4")}},
            // 11:9, 15 fps, no sound.
            {&C,
             {"c.mp4", 11.0 / 9, 1, 0, 0},
             QStringList{"-f", "lavfi", "-i", "color=c=white:size=176x144:rate=15:duration=1"} + h264 +
                 QStringList{path("c.mp4")}},
            // 352x288 pixels shown 16:9 (wide pixels); the sound stops half-way.
            {&D,
             {"d.mp4", 16.0 / 9, 1, 1000, 0.5},
             QStringList{"-f", "lavfi", "-i", "color=c=white:size=352x288:rate=25:duration=1,setsar=16/11",
                         "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=0.5", "-ac",
                         "2"} +
                 h264 + QStringList{"-c:a", "aac", path("d.mp4")}},
            // Sound only, 22.05 kHz mono.
            {&E,
             {"e.m4a", 0, 1, 3000, 1},
             QStringList{"-f", "lavfi", "-i", "sine=frequency=3000:sample_rate=22050:duration=1", "-c:a",
                         "aac", path("e.m4a")}},
        };
        for (const auto& f : fixtures) {
            *f.member = f.value;
            f.member->File = (dir / f.value.File).string();
            if (const ::testing::AssertionResult r = clivora::test::MakeMedia(f.args); !r && made.empty())
                made = r.message();
        }
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void SetUp() override { ASSERT_TRUE(made.empty()) << made; }

    static std::string Out(const std::string& name) { return (dir / name).string(); }

    struct TRun {
        bool Added = false;
        TTerminateInfo Task;
        TProgressInfo Last; // the last progress event
    };
    // Joins the inputs into out and waits for the engine to end.
    static TRun Join(const std::vector<std::string>& inputs, const std::string& out,
                     const std::string& options = kJoinOptions) {
        TRun run;
        TFFEncoder e;
        std::promise<void> ended;
        e.OnTerminate = [&](TFFEncoder&, const TTerminateInfo& t) {
            if (t.TaskIndex >= 0)
                run.Task = t;
            else
                ended.set_value();
        };
        e.OnProgress = [&](TFFEncoder&, const TProgressInfo& p) { run.Last = p; };
        TInputOptions in;
        const int t = e.AddTask(inputs[0], in);
        EXPECT_GE(t, 0) << e.LastErrMsg();
        for (size_t i = 1; i < inputs.size() && t >= 0; ++i)
            EXPECT_GE(e.AddInput(t, inputs[i], in), 0) << e.LastErrMsg();
        TOutputOptions o;
        o.Options = options;
        o.Join = true;
        if (t < 0 || e.SetOutput(t, out, o) < 0) {
            ADD_FAILURE() << e.LastErrMsg();
            return run;
        }
        run.Added = true;
        e.Start();
        EXPECT_EQ(ended.get_future().wait_for(180s), std::future_status::ready) << "the engine did not end";
        return run;
    }

    // ffprobe's key=value lines for one stream ("v:0", "a:0") or, with an empty selector, the file.
    static std::map<std::string, std::string> Probe(const std::string& file, const std::string& stream) {
        const std::string what = stream.empty()
                                     ? "-show_entries format=duration"
                                     : "-select_streams " + stream +
                                           " -show_entries stream=codec_name,width,height,r_frame_rate,"
                                           "sample_aspect_ratio,sample_rate,channels,duration,nb_frames";
        std::istringstream lines(Capture("ffprobe -v error " + what + " -of default=nw=1 '" + file + "'"));
        std::map<std::string, std::string> values;
        for (std::string line; std::getline(lines, line);)
            if (const size_t eq = line.find('='); eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
        return values;
    }
    static double Number(const std::string& text) { return text.empty() ? -1 : std::atof(text.c_str()); }

    // The output's sound as 44.1 kHz mono samples.
    static std::vector<float> Sound(const std::string& file) {
        const std::string raw =
            Capture("ffmpeg -v error -i '" + file + "' -map 0:a:0 -ac 1 -ar 44100 -f f32le -");
        std::vector<float> s(raw.size() / sizeof(float));
        std::memcpy(s.data(), raw.data(), s.size() * sizeof(float));
        return s;
    }
    static double Rms(const std::vector<float>& s, size_t from, size_t n) {
        double sum = 0;
        for (size_t i = from; i < from + n; ++i)
            sum += double(s[i]) * s[i];
        return std::sqrt(sum / n);
    }
    // The tone's frequency from the first and last zero crossing (interpolated) of the window.
    static double Frequency(const std::vector<float>& s, size_t from, size_t n) {
        double first = -1, last = -1;
        int crossings = 0;
        for (size_t i = from + 1; i < from + n; ++i)
            if ((s[i - 1] < 0) != (s[i] < 0)) {
                const double at = i - 1 + s[i - 1] / (s[i - 1] - s[i]);
                if (first < 0) first = at;
                last = at;
                ++crossings;
            }
        return crossings < 3 ? 0 : (crossings - 1) / (2 * (last - first) / 44100.0);
    }

    // Where the white picture lies in each asked frame of the output (gray, w x h): measured
    // along the middle row and the middle column. An empty extent is an all-black frame.
    struct TExtent {
        int X0 = -1, X1 = -1, Y0 = -1, Y1 = -1;
        bool Empty() const { return X0 < 0 || Y0 < 0; }
        int Width() const { return X1 - X0 + 1; }
        int Height() const { return Y1 - Y0 + 1; }
    };
    static std::map<int, TExtent> Extents(const std::string& file, const std::set<int>& frames, int w,
                                          int h) {
        std::string select;
        for (int n : frames)
            select += (select.empty() ? "" : "+") + std::string("eq(n\\,") + std::to_string(n) + ")";
        const std::string raw = Capture("ffmpeg -v error -i '" + file + "' -vf \"select='" + select +
                                        "'\" -fps_mode passthrough -f rawvideo -pix_fmt gray -");
        std::map<int, TExtent> out;
        const size_t size = size_t(w) * h;
        auto it = frames.begin();
        for (size_t at = 0; at + size <= raw.size() && it != frames.end(); at += size, ++it) {
            const auto* p = reinterpret_cast<const uint8_t*>(raw.data() + at);
            TExtent e;
            for (int x = 0; x < w; ++x)
                if (p[h / 2 * w + x] > 128) {
                    e.X0 = e.X0 < 0 ? x : e.X0;
                    e.X1 = x;
                }
            for (int y = 0; y < h; ++y)
                if (p[y * w + w / 2] > 128) {
                    e.Y0 = e.Y0 < 0 ? y : e.Y0;
                    e.Y1 = y;
                }
            out[*it] = e;
        }
        return out;
    }
};

// Every member keeps its place and length: the picture fits the output frame with its own shape
// (black bars where it is narrower or wider), the sound of each member starts at its boundary,
// and silence stands in where a member has none or has less sound than picture.
TEST_F(EngineJoin, MembersThatDifferKeepTheirLengthShapeAndSound) {
    const struct {
        const char* name;
        std::vector<TMember> members;
        std::string options;
        int w, h;      // the output frame
        double shape;  // and how it is shown
        double length; // the output's length when -t cuts it, else 0
    } cases[] = {
        {"mixed", {A, D, C, B}, kJoinOptions, 640, 360, 16.0 / 9, 0},
        {"silent first, short sound last", {C, A, D}, kJoinOptions, 640, 360, 16.0 / 9, 0},
        {"sound only in the middle", {B, E, C}, kJoinOptions, 640, 360, 16.0 / 9, 0},
        // No size asked: the first member's frame and shape.
        {"the first member's frame",
         {A, B},
         " -c:v libx264 -c:a aac -r 25 -ar 44100 -ac 2",
         320,
         240,
         4.0 / 3,
         0},
        // -t ends the whole output, not each member.
        {"cut to a length", {A, D, C, B}, kJoinOptions + " -t 3.5", 640, 360, 16.0 / 9, 3.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> inputs;
        double total = 0;
        for (const TMember& m : c.members) {
            inputs.push_back(m.File);
            total += m.Seconds;
        }
        if (c.length > 0) total = std::min(total, c.length);
        const int kW = c.w, kH = c.h;
        const std::string out = Out(std::string("joined-") + std::to_string(&c - cases) + ".mp4");
        const TRun run = Join(inputs, out, c.options);
        ASSERT_TRUE(run.Added);
        ASSERT_TRUE(run.Task.Finished) << run.Task.ExceptionMsg;
        // Progress counts the whole join.
        EXPECT_NEAR(run.Last.TotalDuration / 1e6, total, 0.08);
        EXPECT_NEAR(run.Last.CurrentDuration / 1e6, total, 0.08);

        // The streams the options ask for, as long as the members together.
        auto v = Probe(out, "v:0"), a = Probe(out, "a:0"), f = Probe(out, "");
        EXPECT_EQ(v["codec_name"], "h264");
        EXPECT_EQ(v["width"], std::to_string(kW));
        EXPECT_EQ(v["height"], std::to_string(kH));
        EXPECT_EQ(v["r_frame_rate"], "25/1");
        EXPECT_EQ(a["codec_name"], "aac");
        EXPECT_EQ(a["sample_rate"], "44100");
        EXPECT_EQ(a["channels"], "2");
        EXPECT_NEAR(Number(f["duration"]), total, 0.08);
        EXPECT_NEAR(Number(v["duration"]), total, 0.08);
        EXPECT_NEAR(Number(a["duration"]), total, 0.08);
        EXPECT_NEAR(Number(v["nb_frames"]), total * kFps, 2);
        int sarNum = 1, sarDen = 1;
        std::sscanf(v["sample_aspect_ratio"].c_str(), "%d:%d", &sarNum, &sarDen);
        const double sar = sarDen > 0 && sarNum > 0 ? double(sarNum) / sarDen : 1;
        EXPECT_NEAR(kW * sar / kH, c.shape, 0.01); // the frame is shown as asked

        // Sound: each member's tone from its start, silence where it has none.
        const std::vector<float> s = Sound(out);
        EXPECT_NEAR(s.size() / 44100.0, total, 0.08);
        const size_t block = 882, hop = 441; // 20 ms windows every 10 ms
        double start = 0;
        for (const TMember& m : c.members) {
            const struct {
                double from, to, tone;
            } parts[] = {{start, std::min(total, start + m.ToneSeconds), m.Tone},
                         {start + m.ToneSeconds, std::min(total, start + m.Seconds), 0}};
            for (const auto& part : parts) {
                for (size_t i = size_t((part.from + 0.025) * 44100);
                     (i + block) / 44100.0 <= part.to - 0.025 && i + block <= s.size(); i += hop) {
                    const double t = i / 44100.0;
                    if (part.tone > 0) {
                        EXPECT_GT(Rms(s, i, block), 0.02) << m.File << " at " << t << " s";
                        EXPECT_NEAR(Frequency(s, i, block), part.tone, part.tone * 0.05)
                            << m.File << " at " << t << " s";
                    } else {
                        EXPECT_LT(Rms(s, i, block), 0.003)
                            << m.File << " at " << t << " s (should be silent)";
                    }
                    if (HasFailure()) break; // one window tells; the rest would only repeat it
                }
            }
            start += m.Seconds;
        }

        // Pictures: the first, a middle and the last frame of each member.
        std::set<int> frames;
        std::vector<std::pair<const TMember*, std::vector<int>>> wanted;
        start = 0;
        for (const TMember& m : c.members) {
            if (start >= total) break;
            const int first = int(std::lround(start * kFps));
            const int last = int(std::lround(std::min(total, start + m.Seconds) * kFps)) - 1;
            wanted.push_back({&m, {first, (first + last) / 2, last}});
            frames.insert({first, (first + last) / 2, last});
            start += m.Seconds;
        }
        const std::map<int, TExtent> extents = Extents(out, frames, kW, kH);
        ASSERT_EQ(extents.size(), frames.size());
        for (const auto& [m, list] : wanted)
            for (int n : list) {
                const TExtent& e = extents.at(n);
                if (m->Dar == 0) {
                    EXPECT_TRUE(e.Empty()) << m->File << ": frame " << n << " should be black";
                    continue;
                }
                ASSERT_FALSE(e.Empty()) << m->File << ": frame " << n << " is black";
                EXPECT_NEAR(e.Width() * sar / e.Height(), m->Dar, m->Dar * 0.025)
                    << m->File << ": frame " << n << " shows " << e.Width() << "x" << e.Height();
                EXPECT_TRUE(e.Width() >= kW - 2 || e.Height() >= kH - 2)
                    << m->File << ": frame " << n << " not fitted";
                EXPECT_NEAR(e.X0, kW - 1 - e.X1, 3) << m->File << ": frame " << n << " not centred";
                EXPECT_NEAR(e.Y0, kH - 1 - e.Y1, 3) << m->File << ": frame " << n << " not centred";
            }
    }
}

// A member that cannot be added is refused by name; one that disappears before the task runs
// fails the task with a message that names it, and no output is left behind.
TEST_F(EngineJoin, AMemberThatCannotBeOpenedIsNamed) {
    TFFEncoder e;
    TInputOptions in;
    const int t = e.AddTask(A.File, in);
    ASSERT_GE(t, 0) << e.LastErrMsg();
    const std::string missing = Out("missing.mp4");
    EXPECT_LT(e.AddInput(t, missing, in), 0);
    EXPECT_EQ(e.LastErrCode(), TEngineError::OpenInput);
    EXPECT_NE(e.LastErrMsg().find(missing), std::string::npos) << e.LastErrMsg();
    EXPECT_LT(e.AddInput(t + 1, B.File, in), 0);
    EXPECT_EQ(e.LastErrCode(), TEngineError::State);

    const std::string gone = Out("gone.mp4");
    fs::copy_file(C.File, gone, fs::copy_options::overwrite_existing);
    EXPECT_EQ(e.AddInput(t, gone, in), 1) << e.LastErrMsg();
    EXPECT_EQ(e.LastErrCode(), TEngineError::None);
    ASSERT_EQ(e.Task(t)->Inputs.size(), 2u); // the refused one was not kept
    TOutputOptions o;
    o.Options = kJoinOptions;
    o.Join = true;
    const std::string out = Out("never.mp4");
    ASSERT_GE(e.SetOutput(t, out, o), 0) << e.LastErrMsg();
    fs::remove(gone);

    std::promise<TTerminateInfo> task;
    std::promise<void> ended;
    e.OnTerminate = [&](TFFEncoder&, const TTerminateInfo& info) {
        if (info.TaskIndex >= 0)
            task.set_value(info);
        else
            ended.set_value();
    };
    e.Start();
    ASSERT_EQ(ended.get_future().wait_for(60s), std::future_status::ready);
    const TTerminateInfo info = task.get_future().get();
    EXPECT_FALSE(info.Finished);
    EXPECT_TRUE(info.Exception);
    EXPECT_EQ(info.ErrorCode, TEngineError::OpenInput);
    EXPECT_NE(info.ExceptionMsg.find(gone), std::string::npos) << info.ExceptionMsg;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(TOutputMuxer::PartNameFor(out)));
}

} // namespace
