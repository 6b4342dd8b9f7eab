// The frame server on real media made at test time: the scripts of the program's script writers
// (their exact lines, written by the small helpers below) against the ffmpeg command given the
// equivalent filter graph, compared by frame size, frame count, length, channels, sound level
// and pictures.
#include "engine/Decoder.h"
#include "engine/Encoder.h"
#include "engine/EngineError.h"
#include "engine/Logger.h"
#include "engine/MediaSource.h"
#include "engine/SubtitleDrawer.h"
#include "engine/script/ScriptGraph.h"
#include "engine/script/ScriptSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

using namespace clivora::engine;
namespace fs = std::filesystem;

namespace {

const std::string kBin = CLIVORA_BIN_DIR;

using clivora::test::Capture;

// What came out of a source: sizes, counts, each channel's level, and the grey picture of a few
// frames.
struct TSummary {
    int Width = 0, Height = 0;
    AVRational SampleAspect{0, 1};
    int64_t Frames = 0;
    int Channels = 0, SampleRate = 0;
    int64_t Samples = 0;
    std::vector<double> Level;                  // root mean square per channel
    std::vector<std::vector<uint8_t>> Pictures; // grey, frames 0, 5 and 10 of the result
    std::vector<std::vector<uint8_t>> Red;      // red plane of the same frames
};

void Grab(TSummary& s, const AVFrame* f) {
    for (const AVPixelFormat target : {AV_PIX_FMT_GRAY8, AV_PIX_FMT_RGB24}) {
        SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                         f->height, target, SWS_POINT, nullptr, nullptr, nullptr);
        const int bpp = target == AV_PIX_FMT_GRAY8 ? 1 : 3;
        // The scaler writes whole aligned rows: give it room, then keep the pixels only.
        const int padded = (f->width * bpp + 63) / 64 * 64;
        std::vector<uint8_t> work(static_cast<size_t>(padded) * (f->height + 1));
        uint8_t* dst[4] = {work.data(), nullptr, nullptr, nullptr};
        int stride[4] = {padded, 0, 0, 0};
        sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
        sws_freeContext(sws);
        std::vector<uint8_t> plane(static_cast<size_t>(f->width) * f->height * bpp);
        for (int y = 0; y < f->height; ++y)
            std::copy_n(work.data() + static_cast<size_t>(y) * padded, f->width * bpp,
                        plane.data() + static_cast<size_t>(y) * f->width * bpp);
        if (bpp == 1) {
            s.Pictures.push_back(std::move(plane));
        } else {
            std::vector<uint8_t> red(static_cast<size_t>(f->width) * f->height);
            for (size_t i = 0; i < red.size(); ++i)
                red[i] = plane[i * 3];
            s.Red.push_back(std::move(red));
        }
    }
}

// The source's pictures as a reader shows them: with its subtitles drawn on each picture.
TSummary Summarize(TMediaSource& src) {
    TSummary s;
    for (TSourceStream& st : src.Streams())
        st.Used = st.Type == AVMEDIA_TYPE_VIDEO || st.Type == AVMEDIA_TYPE_AUDIO;
    TSubtitleDrawer subtitles(src.Subtitles());
    std::vector<double> squares;
    TSourceFrame sf;
    while (src.Read(sf) == 0) {
        AVFrame* f = sf.Frame.get();
        if (src.Streams()[sf.Stream].Type == AVMEDIA_TYPE_VIDEO) {
            subtitles.Draw(f, av_rescale_q(f->pts, src.Streams()[sf.Stream].TimeBase, AVRational{1, 1000000}));
            s.Width = f->width;
            s.Height = f->height;
            s.SampleAspect = f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio
                                                            : src.Streams()[sf.Stream].SampleAspect;
            if (s.Frames == 0 || s.Frames == 5 || s.Frames == 10) Grab(s, f);
            ++s.Frames;
        } else {
            const int ch = f->ch_layout.nb_channels;
            s.Channels = ch;
            s.SampleRate = f->sample_rate;
            squares.resize(ch, 0.0);
            const AVSampleFormat fmt = static_cast<AVSampleFormat>(f->format);
            const bool planar = av_sample_fmt_is_planar(fmt);
            for (int c = 0; c < ch; ++c)
                for (int i = 0; i < f->nb_samples; ++i) {
                    const int plane = planar ? c : 0;
                    const int idx = planar ? i : i * ch + c;
                    double v = 0;
                    switch (av_get_packed_sample_fmt(fmt)) {
                    case AV_SAMPLE_FMT_S16:
                        v = reinterpret_cast<const int16_t*>(f->extended_data[plane])[idx] / 32768.0;
                        break;
                    case AV_SAMPLE_FMT_S32:
                        v = reinterpret_cast<const int32_t*>(f->extended_data[plane])[idx] / 2147483648.0;
                        break;
                    case AV_SAMPLE_FMT_FLT:
                        v = reinterpret_cast<const float*>(f->extended_data[plane])[idx];
                        break;
                    case AV_SAMPLE_FMT_DBL:
                        v = reinterpret_cast<const double*>(f->extended_data[plane])[idx];
                        break;
                    default:
                        break;
                    }
                    squares[c] += v * v;
                }
            s.Samples += f->nb_samples;
        }
    }
    for (double sq : squares)
        s.Level.push_back(s.Samples ? std::sqrt(sq / s.Samples) : 0.0);
    return s;
}

// Mean difference of two grey pictures of one size (255 when the sizes differ).
double Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / a.size();
}

// The mean grey level of a band of rows of a picture.
double BandMean(const TSummary& a, int picture, int fromRow, int toRow) {
    const std::vector<uint8_t>& p = a.Pictures.at(picture);
    double sum = 0;
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < a.Width; ++x)
            sum += p.at(static_cast<size_t>(y) * a.Width + x);
    return sum / (double(toRow - fromRow) * a.Width);
}

// Mean difference of two pictures of one width over a band of rows.
double BandDifference(const TSummary& a, const TSummary& b, int picture, int fromRow, int toRow) {
    const std::vector<uint8_t>& p = a.Pictures.at(picture);
    const std::vector<uint8_t>& q = b.Pictures.at(picture);
    double sum = 0;
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < a.Width; ++x) {
            const size_t i = static_cast<size_t>(y) * a.Width + x;
            sum += std::abs(int(p.at(i)) - int(q.at(i)));
        }
    return sum / (double(toRow - fromRow) * a.Width);
}

// A VobSub pair (name.idx and name.sub) with one picture subtitle: a white box 200x40 at (220,300)
// of a 640x360 frame, shown from 0.2 s to 0.36 s. The ffmpeg command can make DVD pictures only from
// pictures, so the pictures are encoded here with its dvdsub encoder and written as an MPEG
// program stream, and the index is written from where its packs landed.
std::string MakeVobSub(const fs::path& base) {
    const std::string palette = "000000, ffffff, 808080, ff0000, 00ff00, 0000ff, ffff00, ff00ff, 00ffff, "
                                "404040, c0c0c0, 800000, 008000, 000080, 808000, 800080";
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec) return "no dvdsub encoder";
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = 640;
    enc->height = 360;
    enc->time_base = AVRational{1, 1000};
    av_opt_set(enc->priv_data, "palette", palette.c_str(), 0);
    if (avcodec_open2(enc, codec, nullptr) < 0) return "cannot open the dvdsub encoder";
    // The picture: index 1 (white) in a paletted box; the rect's own palette says which colour.
    std::vector<uint8_t> pixels(200 * 40, 1);
    uint32_t rectPalette[256] = {0x00000000, 0xFFFFFFFF};
    AVSubtitleRect rect{};
    rect.x = 220;
    rect.y = 300;
    rect.w = 200;
    rect.h = 40;
    rect.nb_colors = 4;
    rect.type = SUBTITLE_BITMAP;
    rect.data[0] = pixels.data();
    rect.linesize[0] = 200;
    rect.data[1] = reinterpret_cast<uint8_t*>(rectPalette);
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle sub{};
    sub.num_rects = 1;
    sub.rects = rects;
    sub.start_display_time = 0;
    sub.end_display_time = 160;
    sub.pts = 200000;
    std::vector<uint8_t> buf(1 << 20);
    const int size = avcodec_encode_subtitle(enc, buf.data(), static_cast<int>(buf.size()), &sub);
    if (size <= 0) {
        avcodec_free_context(&enc);
        return "cannot encode the picture";
    }
    // The program stream.
    const std::string subPath = base.string() + ".sub";
    AVFormatContext* mux = nullptr;
    avformat_alloc_output_context2(&mux, nullptr, "vob", subPath.c_str());
    AVStream* st = avformat_new_stream(mux, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    st->codecpar->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
    st->time_base = AVRational{1, 90000};
    avio_open(&mux->pb, subPath.c_str(), AVIO_FLAG_WRITE);
    if (avformat_write_header(mux, nullptr) < 0) return "cannot write the program stream";
    AVPacket* pkt = av_packet_alloc();
    av_new_packet(pkt, size);
    std::copy_n(buf.data(), size, pkt->data);
    pkt->pts = pkt->dts = av_rescale_q(200, AVRational{1, 1000}, st->time_base);
    pkt->duration = av_rescale_q(160, AVRational{1, 1000}, st->time_base);
    av_interleaved_write_frame(mux, pkt);
    av_write_trailer(mux);
    av_packet_free(&pkt);
    avio_closep(&mux->pb);
    avformat_free_context(mux);
    avcodec_free_context(&enc);
    // The index points at the pack that holds the picture.
    const std::string data = clivora::test::ReadText(subPath);
    const size_t pes = data.find(std::string("\x00\x00\x01\xBD", 4));
    const size_t pack = pes == std::string::npos ? pes : data.rfind(std::string("\x00\x00\x01\xBA", 4), pes);
    if (pack == std::string::npos) return "no picture pack in the program stream";
    char filepos[32];
    std::snprintf(filepos, sizeof filepos, "%09zX", pack);
    std::ofstream(base.string() + ".idx") << "# VobSub index file, v7 (do not modify this line!)\n"
                                          << "size: 640x360\npalette: " << palette << "\n"
                                          << "id: en, index: 0\n"
                                          << "timestamp: 00:00:00:200, filepos: " << filepos << "\n";
    return {};
}

// Converts a script with the engine; the end of the task.
TTerminateInfo ConvertScript(const std::string& script, const std::string& out, const std::string& options) {
    TFFEncoder e;
    std::promise<TTerminateInfo> done;
    e.OnTerminate = [&](TFFEncoder&, const TTerminateInfo& t) {
        if (t.TaskIndex >= 0) done.set_value(t);
    };
    const int t = e.AddTask(script, {});
    if (t < 0) {
        TTerminateInfo failed;
        failed.ExceptionMsg = e.LastErrMsg();
        return failed;
    }
    TOutputOptions o;
    o.Options = options;
    if (e.SetOutput(t, out, o) < 0) {
        TTerminateInfo failed;
        failed.ExceptionMsg = e.LastErrMsg();
        return failed;
    }
    e.Start();
    auto finished = done.get_future();
    if (finished.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        TTerminateInfo late;
        late.ExceptionMsg = "the task did not end";
        return late;
    }
    const TTerminateInfo end = finished.get();
    e.Stop(true);
    return end;
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class FrameServer : public ::testing::Test {
protected:
    static fs::path dir;
    static std::string six, mono, odd, twoTracks, srt, ass, idx;

    static void MakeMedia(const std::string& args) {
        const std::string said = Capture("ffmpeg -v error -y " + args + " 2>&1 && echo ok");
        ASSERT_NE(said.find("ok\n"), std::string::npos) << "ffmpeg " << args << ": " << said;
    }

    static void SetUpTestSuite() {
        TFFLogger::Instance().Install(); // FFmpeg's remarks go to the (inactive) log, not the terminal
        dir = fs::temp_directory_path() / ("clivora-fs-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // Lossless pictures, so both sides decode the very same frames.
        const std::string video = " -c:v ffv1 -pix_fmt yuv420p -c:a flac ";
        six = (dir / "six ch [x].mkv").string(); // a name with blanks and brackets
        MakeMedia("-f lavfi -i testsrc=size=1280x544:rate=25:duration=1 -f lavfi -i "
                  "\"sine=f=200:r=48000:d=1,asplit=6[a][b][c][d][e][f];[b]volume=0.5[b2];[c]volume=0.25[c2];"
                  "[d]volume=0.125[d2];[e]volume=0.8[e2];[f]volume=0.4[f2];"
                  "[a][b2][c2][d2][e2][f2]join=inputs=6:channel_layout=5.1\"" +
                  video + "-shortest \"" + six + "\"");
        mono = (dir / "mono.mkv").string();
        MakeMedia("-f lavfi -i testsrc=size=1024x436:rate=25:duration=1 -f lavfi -i sine=f=300:r=44100:d=1" +
                  video + "-ac 1 -shortest " + mono);
        odd = (dir / "odd's.mkv").string(); // a quote in the name
        MakeMedia("-f lavfi -i testsrc=size=853x480:rate=25:duration=1 -f lavfi -i sine=f=400:r=44100:d=1" +
                  video + "-ac 2 -shortest \"" + odd + "\"");
        twoTracks = (dir / "two.mkv").string();
        MakeMedia(
            "-f lavfi -i testsrc=size=640x360:rate=25:duration=1 -f lavfi -i sine=f=500:r=44100:d=1 -f lavfi "
            "-i sine=f=700:r=22050:d=1 -map 0 -map 1 -map 2 -c:v ffv1 -pix_fmt yuv420p -c:a flac -ac:a:0 2 "
            "-ac:a:1 1 -shortest " +
            twoTracks);
        // A SubRip copy with the style file the program writes beside it.
        srt = (dir / "1.srt").string();
        std::ofstream(srt) << "1\r\n00:00:00,000 --> 00:00:01,000\r\nBURNT IN SUBTITLE\r\n\r\n";
        std::ofstream(srt + ".style")
            << "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1280\r\nPlayResY: 544\r\n[V4+ Styles]\r\n"
            << "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
               "Bold, "
               "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
               "Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
            << "Style: "
               "Default,Tahoma,26,&H00FFFFFF,&H0000ffff,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,2,0,2,20,"
               "20,20,1\r\n";
        ass = (dir / "top.ass").string();
        std::ofstream(ass)
            << "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n[V4+ Styles]\n"
               "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
               "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
               "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
               "Style: Default,Arial,40,&H00FFFFFF,&H0000FFFF,&H00000000,&H00000000,0,0,0,0,100,100,"
               "0,0,1,2,0,8,10,10,10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, "
               "MarginR, MarginV, Effect, Text\n"
               "Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,AT THE TOP\n";
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Writes a script beside the media (CR LF lines, as the program writes them) and opens it.
    static std::string Write(const std::string& name, const std::vector<std::string>& lines) {
        const std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary);
        for (const std::string& l : lines)
            out << l << "\r\n";
        return path;
    }
    static TSummary RunScript(const std::string& path) {
        std::unique_ptr<TMediaSource> src = script::OpenScriptSource(path, {}, kBin + "/Plugins");
        return Summarize(*src);
    }
    // The ffmpeg command with the equivalent graph, its result decoded the same way.
    static TSummary Reference(const std::string& name, const std::string& args) {
        const std::string out = (dir / (name + ".nut")).string();
        const std::string said =
            Capture("ffmpeg -v error -y " + args + " -c:v rawvideo -c:a pcm_f32le -f nut \"" + out +
                    "\" 2>&1 && echo ok");
        EXPECT_NE(said.find("ok\n"), std::string::npos) << args << ": " << said;
        std::unique_ptr<TMediaSource> src = OpenSource(out, {});
        return Summarize(*src);
    }

    static void ExpectSame(const TSummary& got, const TSummary& want, double pictureTolerance = 1.0) {
        EXPECT_EQ(got.Width, want.Width);
        EXPECT_EQ(got.Height, want.Height);
        EXPECT_EQ(got.Frames, want.Frames);
        auto square = [](AVRational r) { return r.num > 0 ? r : AVRational{1, 1}; }; // 0/1: unknown, square
        EXPECT_EQ(av_cmp_q(square(got.SampleAspect), square(want.SampleAspect)), 0)
            << got.SampleAspect.num << "/" << got.SampleAspect.den << " against " << want.SampleAspect.num
            << "/" << want.SampleAspect.den;
        EXPECT_EQ(got.Channels, want.Channels);
        EXPECT_EQ(got.SampleRate, want.SampleRate);
        EXPECT_NEAR(double(got.Samples), double(want.Samples), want.SampleRate * 0.002);
        ASSERT_EQ(got.Level.size(), want.Level.size());
        for (size_t c = 0; c < got.Level.size(); ++c)
            EXPECT_NEAR(got.Level[c], want.Level[c], 0.01 + want.Level[c] * 0.02) << "channel " << c;
        ASSERT_EQ(got.Pictures.size(), want.Pictures.size());
        for (size_t i = 0; i < got.Pictures.size(); ++i)
            EXPECT_LT(Difference(got.Pictures[i], want.Pictures[i]), pictureTolerance) << "picture " << i;
    }
};

// ---- The script lines of the program's script writers ------------------------------------------

std::string Fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// The down-mix function for a channel count (none for 1, 2 or more than 6), named as given.
std::vector<std::string> MixFunction(int channels, const std::string& name) {
    std::vector<std::string> l;
    if (channels < 3 || channels > 6) {
        if (channels == 1 && name != "MiltChannels") // only the merge writes one for mono
            l = {"function " + name + "(clip A)", "{l = A.getleftchannel", "r = A.getrightchannel",
                 "return mergechannels(L,R).Amplify(2)}"};
        return l;
    }
    l.push_back("function " + name + "(clip A)");
    switch (channels) {
    case 6:
        l.insert(l.end(),
                 {"{FL=GetChannel(A, 1)", "FR=GetChannel(A, 2)", "C=GetChannel(A, 3)",
                  "LFE = GetChannel(A, 4)", "SL = GetChannel(A, 5)", "SR = GetChannel(A, 6)",
                  "l_sl = MixAudio(FL, SL, 0.2929, 0.2929)", "c_lfe = MixAudio(LFE, C, 0.2071, 0.2071)",
                  "r_sr = MixAudio(FR, SR, 0.2929, 0.2929)", "l = MixAudio(l_sl, c_lfe, 1.0, 1.0)",
                  "r = MixAudio(r_sr, c_lfe, 1.0, 1.0)", "return mergechannels(L,R).Amplify(2)}"});
        break;
    case 5:
        l.insert(l.end(),
                 {"{FL=GetChannel(A, 1)", "FR=GetChannel(A, 2)", "FC=GetChannel(A, 3)", "SL=GetChannel(A, 4)",
                  "SR=GetChannel(A, 5)", "fl_sl = MixAudio(fl, sl, 0.3694, 0.3694)",
                  "fr_sr = MixAudio(fr, sr, 0.3694, 0.3694)", "L = MixAudio(fl_sl, fc, 1.0, 0.2612)",
                  "R = MixAudio(fr_sr, fc, 1.0, 0.2612)", "return mergechannels(L,R).Amplify(2)}"});
        break;
    case 4:
        l.insert(l.end(), {"{fl = GetChannel(A, 1)", "fr = GetChannel(A, 2)", "sl = GetChannel(A, 3)",
                           "sr = GetChannel(A, 4)", "L = MixAudio(fl, sl, 0.5, 0.5)",
                           "R = MixAudio(fr, sr, 0.5, 0.5)", "return mergechannels(L,R).Amplify(2)}"});
        break;
    case 3:
        l.insert(l.end(), {"{fl = GetChannel(A, 1)", "fr = GetChannel(A, 2)", "fc = GetChannel(A, 3)",
                           "l = MixAudio(fl, fc, 0.5858, 0.4142)", "r = MixAudio(fr, fc, 0.5858, 0.4142)",
                           "return mergechannels(L,R).Amplify(2)}"});
        break;
    }
    return l;
}

const std::string kGuard =
    "(IsYV12(clip)&&(((Width(clip)%4)!=0)||((Height(clip)%4)!=0)))?clip.crop(0,0,Width(clip)-(Width(clip)%4),"
    "Height(clip)):clip";
const std::string kCatch =
    "}Catch(err_msg){Blackness.Subtitle(\"Errors occur in the video file! Please contact us "
    "for help. \",text_color=$FF0000,size=23, x=5, y=280).FlipVertical()}";

// The single-source conversion script, line by line as the writer appends them.
struct TSingle {
    std::string File;
    int Channels = 2;
    int Track = -1; // -1 default audio, -2 none, else the track
    double Fps = 25;
    bool SubtitleEnabled = false;
    std::string SubtitleLine;          // the TextSub/VobSub line, or empty
    std::vector<std::string> Picture;  // crop, pad and ratio lines
    std::vector<std::string> AfterSub; // the closing ratio line
    std::string Cut;                   // the Trim line
};

std::vector<std::string> SingleScript(const TSingle& s, const std::string& programFolder) {
    std::vector<std::string> l = {"try{SetMemoryMax(64)", "SetWorkingDir(\"" + programFolder + "Plugins/\")",
                                  "import(\"DPF.pat\")"};
    for (const std::string& x : MixFunction(s.Channels, "MiltChannels"))
        l.push_back(x);
    if (s.SubtitleEnabled) l.push_back("LoadPlugin(\"" + programFolder + "Plugins/VSFilter.dll\")");
    l.push_back("files = \"" + s.File + "\"");
    l.push_back("ffindexfile = \"" + programFolder + "temp/" + fs::path(s.File).filename().string() +
                ".ffindex\"");
    if (s.Track == -1) {
        l.push_back("clip=DirectShowSource(files,fps=" + Fmt("%.3f", s.Fps) +
                    ",convertfps=true,timeout = 30000)");
        if (s.Channels > 2) {
            l.push_back("clip=(AudioChannels(clip)<>" + std::to_string(s.Channels) + ")? clip:Eval(\"\"\"");
            l.push_back("A=DirectShowSource(files,fps=" + Fmt("%.3f", s.Fps) +
                        ",convertfps=true,Video=false,timeout = 30000)");
            l.push_back("A=MiltChannels(A)");
            l.push_back("return AudioDub(clip, A)");
            l.push_back("\"\"\")");
        }
        l.push_back("clip=(Height(clip)>0&&Width(clip)>0)? clip:Eval(\"\"\"");
    }
    l.push_back("LoadPlugin(\"" + programFolder + "Plugins/ffms2.dll\")");
    l.push_back("FFIndex(files,cachefile =ffindexfile)");
    if (s.Track != -2) {
        l.push_back("A = FFAudioSource(files,cachefile =ffindexfile,track=" + std::to_string(s.Track) + ")");
        if (s.Channels > 2) l.push_back("A=MiltChannels(A)");
    }
    l.push_back("V = FFVideoSource(files,cachefile =ffindexfile)");
    l.push_back(s.Track == -2 ? "clip=V" : "clip=AudioDub(V, A)");
    if (s.Track == -1) {
        l.push_back("return " + kGuard);
        l.push_back("\"\"\")");
    } else {
        l.push_back("clip = " + kGuard);
    }
    l.insert(l.end(), s.Picture.begin(), s.Picture.end());
    if (!s.SubtitleLine.empty()) l.push_back(s.SubtitleLine);
    l.insert(l.end(), s.AfterSub.begin(), s.AfterSub.end());
    if (!s.Cut.empty()) l.push_back(s.Cut);
    l.push_back("clip =" + kGuard);
    l.push_back("return clip");
    l.push_back(kCatch);
    return l;
}

// The 6-channel down-mix as one pan, the same sums the script's function makes.
const std::string kPanSix = "pan=stereo|c0=0.5858*c0+0.4142*c2+0.4142*c3+0.5858*c4|"
                            "c1=0.5858*c1+0.4142*c2+0.4142*c3+0.5858*c5";
// libass takes ScaleX and ScaleY overrides as factors, not the style's percentages.
const std::string kSrtStyle =
    "PlayResX=1280,PlayResY=544,Fontname=Tahoma,Fontsize=26,PrimaryColour=&H00FFFFFF,"
    "SecondaryColour=&H0000ffff,OutlineColour=&H00000000,BackColour=&H00000000,Bold=1,"
    "Italic=0,Underline=0,StrikeOut=0,ScaleX=1,ScaleY=1,Spacing=0,Angle=0,BorderStyle=1,"
    "Outline=2,Shadow=0,Alignment=2,MarginL=20,MarginR=20,MarginV=20,Encoding=1";

fs::path FrameServer::dir;
std::string FrameServer::six, FrameServer::mono, FrameServer::odd, FrameServer::twoTracks, FrameServer::srt,
    FrameServer::ass, FrameServer::idx;

} // namespace

TEST_F(FrameServer, SixChannelsWithASubRipSubtitleAndDefaultAudio) {
    TSingle s;
    s.File = six;
    s.Channels = 6;
    s.SubtitleEnabled = true;
    s.SubtitleLine = "clip=TextSub(clip,\"" + srt + "\")";
    const TSummary got = RunScript(Write("six.avs", SingleScript(s, kBin + "/")));
    const TSummary want = Reference(
        "six", "-i \"" + six + "\" -filter_complex \"[0:v]fps=25,subtitles=filename='" + srt +
                   "':force_style='" + kSrtStyle + "'[v];[0:a]" + kPanSix + "[a]\" -map [v] -map [a]");
    ExpectSame(got, want);
    EXPECT_EQ(got.Channels, 2);
    EXPECT_EQ(got.Frames, 25);
    // The subtitle is in the bottom rows, nowhere else.
    const TSummary plain = Reference("six-plain", "-i \"" + six + "\" -an");
    EXPECT_EQ(BandDifference(got, plain, 0, 0, 480), 0.0);
    EXPECT_GT(BandDifference(got, plain, 0, 480, 544), 2.0);
}

TEST_F(FrameServer, SingleSourceScriptsMatchTheFfmpegCommand) {
    struct TCase {
        const char* name;
        TSingle script;
        std::string reference; // the ffmpeg command's inputs, graph and maps
        int width, height, frames, channels;
    };
    auto single = [](std::string file, int channels, int track) {
        TSingle s;
        s.File = std::move(file);
        s.Channels = channels;
        s.Track = track;
        return s;
    };
    TCase cases[] = {
        // A chosen track: no filter source, FFMS2 with that track, the assignment guard.
        {"track", single(twoTracks, 1, 2), "-i \"" + twoTracks + "\" -map 0:v -map 0:2", 640, 360, 25, 1},
        // No audio: no FFAudioSource line, no down-mix call.
        {"noaudio", single(six, 6, -2), "-i \"" + six + "\" -an", 1280, 544, 25, 0},
        // An odd width is cut on the right to a multiple of 4; the height stays.
        {"odd", single(odd, 2, -1), "-i \"" + odd + "\" -vf crop=852:480:0:0", 852, 480, 25, 2},
        // A cut from frame 5 to 14 takes the sound with it.
        {"cut", single(six, 6, 1), "", 1280, 544, 10, 2},
        // Automatic bars for a 1280x720 profile: 88 rows above and below.
        {"pad", single(six, 6, -1), "", 1280, 720, 25, 2},
        // Automatic crop for a 640x480 profile: 276 columns off each side.
        {"autocrop", single(six, 6, -1), "", 728, 544, 25, 2},
        // Manual crop (top 5, bottom 10, left 3, right 0) with bars, which a YV12 picture takes as even
        // numbers (left and top down, right and bottom up), then the multiple-of-4 cut.
        {"crop", single(mono, 1, -1), "", 1020, 434, 25, 1},
        // An .ass subtitle is burnt in as it is.
        {"ass", single(twoTracks, 2, -1), "", 640, 360, 25, 2},
    };
    cases[3].script.Cut = "clip=Trim(clip,5,14)";
    cases[3].reference = "-i \"" + six +
                         "\" -filter_complex \"[0:v]trim=start_frame=5:end_frame=15,setpts=PTS-STARTPTS[v];"
                         "[0:1]" +
                         kPanSix +
                         ",atrim=start_sample=9600:end_sample=28800,asetpts=PTS-STARTPTS[a]\" "
                         "-map [v] -map [a]";
    cases[4].script.Picture = {"clip=clip.AddBorders(0,88,0,88)", "clip=clip.DisplayRatio(1.778)",
                               "clip=clip.DisplayRatio(2.353)"};
    cases[4].script.AfterSub = {"clip=clip.DisplayRatio(1.778)"};
    cases[4].reference = "-i \"" + six + "\" -filter_complex \"[0:v]pad=1280:720:0:88,setdar=1.778[v];[0:a]" +
                         kPanSix + "[a]\" -map [v] -map [a]";
    cases[5].script.Picture = {"clip=clip.Crop(276,0,728,544)", "clip=clip.DisplayRatio(2.353)"};
    cases[5].reference = "-i \"" + six +
                         "\" -filter_complex \"[0:v]crop=728:544:276:0,setdar=2.353[v];[0:a]" + kPanSix +
                         "[a]\" -map [v] -map [a]";
    cases[6].script.Picture = {"clip=clip.crop(4,6,1020,420)", "clip=clip.AddBorders(1,7,1,7)"};
    cases[6].reference = "-i \"" + mono + "\" -vf crop=1020:420:4:6,pad=1022:434:0:6,crop=1020:434:0:0";
    cases[7].script.SubtitleEnabled = true;
    cases[7].script.SubtitleLine = "clip=TextSub(clip,\"" + ass + "\")";
    cases[7].reference =
        "-i \"" + twoTracks + "\" -map 0:v -map 0:1 -vf \"subtitles=filename='" + ass + "'\"";

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSummary got;
        try {
            got = RunScript(Write(std::string(c.name) + ".avs", SingleScript(c.script, kBin + "/")));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        const TSummary want = Reference(c.name, c.reference);
        ExpectSame(got, want);
        EXPECT_EQ(got.Width, c.width);
        EXPECT_EQ(got.Height, c.height);
        EXPECT_EQ(got.Frames, c.frames);
        EXPECT_EQ(got.Channels, c.channels);
    }
}

TEST_F(FrameServer, BarsAreBlackAndSubtitlesLandWhereTheirStyleSays) {
    TSingle pad;
    pad.File = six;
    pad.Channels = 6;
    pad.Picture = {"clip=clip.AddBorders(0,88,0,88)"};
    const TSummary padded = RunScript(Write("bars.avs", SingleScript(pad, kBin + "/")));
    ASSERT_EQ(padded.Height, 720);
    EXPECT_LT(BandMean(padded, 0, 0, 88), 1.0);
    EXPECT_LT(BandMean(padded, 0, 632, 720), 1.0);
    EXPECT_GT(BandMean(padded, 0, 88, 632), 50.0);

    TSingle top;
    top.File = twoTracks;
    top.SubtitleEnabled = true;
    top.SubtitleLine = "clip=TextSub(clip,\"" + ass + "\")";
    const TSummary withAss = RunScript(Write("top.avs", SingleScript(top, kBin + "/")));
    const TSummary plain = Reference("two-plain", "-i \"" + twoTracks + "\" -an");
    EXPECT_GT(BandDifference(withAss, plain, 0, 0, 60), 2.0);
    EXPECT_EQ(BandDifference(withAss, plain, 0, 60, 360), 0.0);
}

TEST_F(FrameServer, MergeScriptResizesResamplesAndSplicesItsMembers) {
    // Two members: the 6-channel 1280x544 file (a 40/17 frame, opened with bars) and the mono one,
    // brought to a 640x360 profile at 44.1 kHz and the last member's display ratio.
    const std::string dsOpts = ",fps=25.000,convertfps=true,timeout = 30000)";
    std::vector<std::string> l = {"try{SetMemoryMax(64)",
                                  "DAR = 2.349",
                                  "OutPutFPS = 25.000",
                                  "OutPutWidth = 640",
                                  "OutPutHeight = 360",
                                  "OutPutASR = 44100",
                                  "SetWorkingDir(\"" + kBin + "/Plugins/\")",
                                  "import(\"DPF.pat\")",
                                  "LoadPlugin(\"" + kBin + "/Plugins/ffms2.dll\")"};
    auto member = [&](int n, const std::string& src, int channels, bool letterbox) {
        const std::string k = std::to_string(n);
        for (const std::string& x : MixFunction(channels, "MiltChannels" + k))
            l.push_back(x);
        l.push_back("clip" + k + "=DirectShowSource(\"" + src + "\"" + dsOpts +
                    (letterbox ? ".AddBorders(0,88,0,88).DisplayRatio(1.778)" : ""));
        l.push_back("clip" + k + "=(AudioChannels(clip" + k + ")<>" + std::to_string(channels) + ")? clip" +
                    k + ":Eval(\"\"\"");
        l.push_back("A=DirectShowSource(\"" + src +
                    "\",fps=25.000,convertfps=true,Video=false,timeout = 30000).ResampleAudio(OutPutASR)");
        l.push_back("A=MiltChannels" + k + "(A)");
        l.push_back("return AudioDub(clip" + k + ", A)");
        l.push_back("\"\"\")");
        l.push_back("clip" + k + "=(Height(clip" + k + ")>0&&Width(clip" + k + ")>0)? clip" + k +
                    ".lanczosresize(OutPutWidth,OutPutHeight).ResampleAudio(OutPutASR):Eval(\"\"\"");
        const std::string index = (dir / fs::path(src).filename()).string() + ".ffindex";
        l.push_back("FFIndex(\"" + src + "\",cachefile =\"" + index + "\")");
        l.push_back("A = FFAudioSource(\"" + src + "\",cachefile =\"" + index +
                    "\",track=-1).ResampleAudio(OutPutASR)");
        l.push_back("A=MiltChannels" + k + "(A)");
        l.push_back("V = FFVideoSource(\"" + src + "\",cachefile =\"" + index +
                    "\").lanczosresize(OutPutWidth,OutPutHeight)");
        l.push_back("clip" + k + "=AudioDub(V, A)");
        std::string guard = kGuard;
        for (size_t at; (at = guard.find("clip")) != std::string::npos;)
            guard.replace(at, 4, "CLIPn");
        for (size_t at; (at = guard.find("CLIPn")) != std::string::npos;)
            guard.replace(at, 5, "clip" + k);
        l.push_back("return " + guard);
        l.push_back("\"\"\")");
        l.push_back("clip" + k + " = clip" + k + ".ConvertToYV12()");
        l.push_back("clip" + k + " = " + guard);
        l.push_back(n == 1 ? "clip=clip1.changefps(OutPutFPS).DisplayRatio(DAR)"
                           : "clip=clip+clip" + k + ".changefps(OutPutFPS).DisplayRatio(DAR)");
    };
    member(1, six, 6, true);
    member(2, mono, 1, false);
    l.push_back("clip =" + kGuard);
    l.push_back("return clip");
    l.push_back(kCatch);
    const TSummary got = RunScript(Write("merge.avs", l));
    const TSummary want = Reference(
        "merge",
        "-i \"" + six + "\" -i \"" + mono +
            "\" -filter_complex \"[0:v]pad=1280:720:0:88,setdar=1.778,scale=640:360:flags=lanczos,"
            "setdar=2.349[v0];[0:a]aresample=44100," +
            kPanSix +
            "[a0];[1:v]scale=640:360:flags=lanczos,setdar=2.349[v1];[1:a]aresample=44100,"
            "pan=stereo|c0=2*c0|c1=2*c0[a1];[v0][a0][v1][a1]concat=n=2:v=1:a=1[v][a]\" -map [v] -map [a]");
    ExpectSame(got, want);
    EXPECT_EQ(got.Width, 640);
    EXPECT_EQ(got.Frames, 50);
    EXPECT_EQ(got.Channels, 2);
    EXPECT_EQ(got.SampleRate, 44100);
}

TEST_F(FrameServer, TrimMergeScriptSplicesTheClipsOfOneSource) {
    std::vector<std::string> l = {"try{SetMemoryMax(64)", "SetWorkingDir(\"" + kBin + "/Plugins/\")",
                                  "import(\"DPF.pat\")", "LoadPlugin(\"" + kBin + "/Plugins/ffms2.dll\")"};
    for (const std::string& x : MixFunction(6, "MiltChannels1"))
        l.push_back(x);
    const std::string index = (dir / "six.ffindex").string();
    const std::vector<std::string> source = {
        "clip1=DirectShowSource(\"" + six +
            "\",fps=25.000,convertfps=true,timeout = 30000)"
            ".AddBorders(0,88,0,88).DisplayRatio(1.778)",
        "clip1=(AudioChannels(clip1)<>6)? clip1:Eval(\"\"\"",
        "A=DirectShowSource(\"" + six + "\",fps=25.000,convertfps=true,Video=false,timeout = 30000)",
        "A=MiltChannels1(A)",
        "return AudioDub(clip1, A)",
        "\"\"\")",
        "clip1=(Height(clip1)>0&&Width(clip1)>0)? clip1:Eval(\"\"\"",
        "FFIndex(\"" + six + "\",cachefile =\"" + index + "\")",
        "A = FFAudioSource(\"" + six + "\",cachefile =\"" + index + "\",track=-1)",
        "A=MiltChannels1(A)",
        "V = FFVideoSource(\"" + six + "\",cachefile =\"" + index + "\")",
        "clip1=AudioDub(V, A)",
        "return "
        "(IsYV12(clip1)&&(((Width(clip1)%4)!=0)||((Height(clip1)%4)!=0)))?clip1.crop(0,0,Width(clip1)-(Width("
        "clip1)%4),Height(clip1)):clip1",
        "\"\"\")",
        "clip2=Trim(clip1,5,10)",
        "clip3=clip2 + Trim(clip1,15,20)",
        "clip3 = "
        "(IsYV12(clip3)&&(((Width(clip3)%4)!=0)||((Height(clip3)%4)!=0)))?clip3.crop(0,0,Width(clip3)-(Width("
        "clip3)%4),Height(clip3)):clip3",
        "return clip3",
        kCatch};
    l.insert(l.end(), source.begin(), source.end());
    const TSummary got = RunScript(Write("trimmerge.avs", l));
    const TSummary want = Reference(
        "trimmerge", "-i \"" + six +
                         "\" -filter_complex \"[0:v]pad=1280:720:0:88,setdar=1.778,split[x][y];"
                         "[x]trim=start_frame=5:end_frame=11,setpts=PTS-STARTPTS[v0];"
                         "[y]trim=start_frame=15:end_frame=21,setpts=PTS-STARTPTS[v1];[0:a]" +
                         kPanSix +
                         ",asplit[p][q];[p]atrim=start_sample=9600:end_sample=21120,asetpts=PTS-STARTPTS[a0];"
                         "[q]atrim=start_sample=28800:end_sample=40320,asetpts=PTS-STARTPTS[a1];"
                         "[v0][a0][v1][a1]concat=n=2:v=1:a=1[v][a]\" -map [v] -map [a]");
    ExpectSame(got, want);
    EXPECT_EQ(got.Frames, 12);
    EXPECT_EQ(got.Samples, 23040);
}

TEST_F(FrameServer, AFailingScriptYieldsTheRedUpsideDownMessage) {
    // A source that is not there, and a source with more channels than the down-mix knows.
    TSingle missing;
    missing.File = (dir / "gone.mkv").string();
    missing.Channels = 6;
    TSingle eight;
    eight.File = six;
    eight.Channels = 8; // writes A=MiltChannels(A) without defining it
    eight.Track = 1;
    for (const TSingle& s : {missing, eight}) {
        SCOPED_TRACE(s.File);
        const TSummary got = RunScript(Write("fails.avs", SingleScript(s, kBin + "/")));
        // Blackness gives its documented defaults: 640x480 at 24 frames per second for 240 frames,
        // with mono 44.1 kHz silence.
        EXPECT_EQ(got.Width, 640);
        EXPECT_EQ(got.Height, 480);
        EXPECT_EQ(got.Frames, 240);
        EXPECT_EQ(got.Channels, 1);
        EXPECT_EQ(got.SampleRate, 44100);
        EXPECT_EQ(got.Samples, 441000);
        ASSERT_FALSE(got.Red.empty());
        // The text's baseline is row 280; turned upside down it hangs below row 200.
        auto redRows = [&](int from, int to) {
            int n = 0;
            for (int y = from; y < to; ++y)
                for (int x = 0; x < 640; ++x)
                    n += got.Red[0][static_cast<size_t>(y) * 640 + x] > 128;
            return n;
        };
        EXPECT_GT(redRows(200, 225), 100);
        EXPECT_EQ(redRows(0, 195), 0);
        EXPECT_EQ(redRows(230, 480), 0);
        // A player shows that picture; a conversion must not pass it off as the source: the
        // engine refuses the task with the error the catch branch caught.
        const std::string script = (dir / "fails.avs").string();
        TFFDecoder d;
        EXPECT_TRUE(d.LoadFile(script)) << d.LastErrMsg();
        TFFEncoder e;
        EXPECT_LT(e.AddTask(script, {}), 0);
        EXPECT_EQ(e.LastErrCode(), TEngineError::OpenInput);
        EXPECT_NE(e.LastErrMsg().find("the script failed: "), std::string::npos) << e.LastErrMsg();
        EXPECT_NE(e.LastErrMsg().find(s.Channels == 8 ? "MiltChannels" : "gone.mkv"), std::string::npos)
            << e.LastErrMsg();
    }
}

TEST_F(FrameServer, TheEngineConvertsAScriptAndTheDecoderProbesIt) {
    TSingle s;
    s.File = six;
    s.Channels = 6;
    s.SubtitleEnabled = true;
    s.SubtitleLine = "clip=TextSub(clip,\"" + srt + "\")";
    s.Picture = {"clip=clip.AddBorders(0,88,0,88)", "clip=clip.DisplayRatio(1.778)"};
    const std::string script = Write("~temp1.avs", SingleScript(s, kBin + "/"));

    // The probe sees the script's result, not its sources.
    TFFDecoder d;
    ASSERT_TRUE(d.LoadFile(script)) << d.LastErrMsg();
    const TVideoStreamInfo v = d.FirstVideoStreamInfo();
    EXPECT_EQ(v.Width, 1280);
    EXPECT_EQ(v.Height, 720);
    EXPECT_EQ(v.FrameRate.Num, 25);
    EXPECT_EQ(v.FrameRate.Den, 1);
    EXPECT_NEAR(v.DisplayAspectRatio, 1.778, 0.001);
    EXPECT_EQ(d.FirstAudioStreamInfo().Channels, 2);
    EXPECT_EQ(d.FirstAudioStreamInfo().SampleRate, 48000);
    EXPECT_EQ(d.FileStreamInfo().Duration, 1000000);

    // The engine converts it like any source.
    const std::string out = (dir / "from script.mp4").string();
    const TTerminateInfo end = ConvertScript(script, out, " -c:v libx264 -preset ultrafast -c:a aac");
    EXPECT_TRUE(end.Finished) << end.ExceptionMsg;
    TFFDecoder result;
    ASSERT_TRUE(result.LoadFile(out)) << result.LastErrMsg();
    EXPECT_EQ(result.FirstVideoStreamInfo().Width, 1280);
    EXPECT_EQ(result.FirstVideoStreamInfo().Height, 720);
    EXPECT_NEAR(result.FirstVideoStreamInfo().DisplayAspectRatio, 1.778, 0.01);
    EXPECT_EQ(result.FirstAudioStreamInfo().Channels, 2);
    EXPECT_NEAR(result.FileStreamInfo().Duration / 1e6, 1.0, 0.1);
}

TEST_F(FrameServer, AScriptErrorOutsideTryFailsTheProbeAndTheTaskWithItsLine) {
    const std::string script = Write("broken.avs", {"files = \"" + six + "\"", "V = FFVideoSource(files)",
                                                    "clip = V.Crop(0, 0, 2000, 100)", "return clip"});
    TFFDecoder d;
    EXPECT_FALSE(d.LoadFile(script));
    EXPECT_NE(d.LastErrMsg().find("Crop: you cannot use crop to enlarge"), std::string::npos)
        << d.LastErrMsg();
    EXPECT_NE(d.LastErrMsg().find("line 3"), std::string::npos) << d.LastErrMsg();
    TFFEncoder e;
    EXPECT_LT(e.AddTask(script, {}), 0);
    EXPECT_EQ(e.LastErrCode(), TEngineError::OpenInput);
    EXPECT_NE(e.LastErrMsg().find("line 3"), std::string::npos) << e.LastErrMsg();
}

TEST_F(FrameServer, AStreamTheOutputDoesNotUseIsLeftOut) {
    TSingle s;
    s.File = six;
    s.Channels = 6;
    std::unique_ptr<TMediaSource> src =
        script::OpenScriptSource(Write("videoonly.avs", SingleScript(s, kBin + "/")), {}, kBin + "/Plugins");
    ASSERT_EQ(src->Streams().size(), 2u);
    for (TSourceStream& st : src->Streams())
        st.Used = st.Type == AVMEDIA_TYPE_VIDEO;
    TSourceFrame f;
    int video = 0, audio = 0;
    while (src->Read(f) == 0)
        ++(src->Streams()[f.Stream].Type == AVMEDIA_TYPE_VIDEO ? video : audio);
    EXPECT_EQ(video, 25);
    EXPECT_EQ(audio, 0);
}

TEST_F(FrameServer, VobSubPicturesAreLaidOverTheirFrames) {
    const fs::path base = dir / "pictures";
    ASSERT_EQ(MakeVobSub(base), "");
    TSingle s;
    s.File = twoTracks;
    s.SubtitleEnabled = true;
    // The writer names the pair by the .idx (or .sub) file with its extension removed.
    s.SubtitleLine = "clip=VobSub(clip,\"" + base.string() + "\")";
    const TSummary got = RunScript(Write("vobsub.avs", SingleScript(s, kBin + "/")));
    const TSummary plain = Reference("vob-plain", "-i \"" + twoTracks + "\" -an");
    ASSERT_EQ(got.Pictures.size(), 3u);
    EXPECT_EQ(got.Frames, 25);
    // Frame 0 comes before the picture, frame 5 shows it in its box, frame 10 comes after it.
    EXPECT_EQ(Difference(got.Pictures[0], plain.Pictures[0]), 0.0);
    EXPECT_EQ(BandDifference(got, plain, 1, 0, 300), 0.0);
    EXPECT_GT(BandDifference(got, plain, 1, 300, 340), 20.0);
    EXPECT_EQ(BandDifference(got, plain, 1, 340, 360), 0.0);
    EXPECT_EQ(Difference(got.Pictures[2], plain.Pictures[2]), 0.0);
    // The ffmpeg command lays the same pictures over the frames, though it shows a picture from
    // the frame after the one its time falls on (frame 6 here): the frame before and after agree.
    const TSummary want =
        Reference("vob", "-i \"" + twoTracks + "\" -i \"" + base.string() +
                             ".idx\" -filter_complex \"[0:v][1:s]overlay[v]\" -map [v] -map 0:1");
    ExpectSame(got, want, 255);
    EXPECT_EQ(Difference(got.Pictures[0], want.Pictures[0]), 0.0);
    EXPECT_EQ(Difference(got.Pictures[2], want.Pictures[2]), 0.0);
}

TEST_F(FrameServer, AClipStartsAtZeroWhereverItsFileStarts) {
    // An MPEG transport stream's time starts at 1.4 s, and its MP2 sound decodes to another sample
    // format than its header says.
    const std::string ts = (dir / "late.ts").string();
    MakeMedia(
        "-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -f lavfi -i sine=r=48000:d=1 -c:v mpeg2video "
        "-c:a mp2 -shortest " +
        ts);
    std::unique_ptr<TMediaSource> src = script::OpenScriptSource(
        Write("late.avs",
              {"files = \"" + ts + "\"", "return AudioDub(FFVideoSource(files), FFAudioSource(files))"}),
        {}, kBin + "/Plugins");
    for (TSourceStream& st : src->Streams())
        st.Used = true;
    int64_t first[2] = {INT64_MIN, INT64_MIN};
    TSourceFrame f;
    while (src->Read(f) == 0) {
        const TSourceStream& st = src->Streams()[f.Stream];
        int64_t& slot = first[st.Type == AVMEDIA_TYPE_VIDEO ? 0 : 1];
        if (slot == INT64_MIN) slot = av_rescale_q(f.Frame->pts, st.TimeBase, AVRational{1, 1000000});
    }
    EXPECT_EQ(first[0], 0);
    EXPECT_NEAR(double(first[1]), 0.0, 50000.0);
}

namespace {

std::string Recode(const std::string& utf8, const char* to) {
    const std::string said = Capture("printf '%s' '" + utf8 + "' | iconv -f UTF-8 -t " + to + " | base64 -w0");
    return Capture("printf '%s' '" + said + "' | base64 -d");
}

// Two cues: the first on frames 0 and 5, the second (where the stray bytes go) on frame 10.
std::string TwoCues(const std::string& first, const std::string& second) {
    return "1\r\n00:00:00,000 --> 00:00:00,320\r\n" + first + "\r\n\r\n2\r\n00:00:00,320 --> 00:00:01,000\r\n" +
           second + "\r\n\r\n";
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The style file the program writes for a 640x360 frame, Encoding as given.
void WriteStyle(const std::string& subtitle, int encoding) {
    WriteFile(subtitle + ".style",
              "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 640\r\nPlayResY: 360\r\n[V4+ Styles]\r\n"
              "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
              "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
              "Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
              "Style: Default,Tahoma,30,&H00FFFFFF,&H0000ffff,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,2,0,2,"
              "20,20,20," +
                  std::to_string(encoding) + "\r\n");
}

std::string StyleFor(int encoding) {
    return "PlayResX=640,PlayResY=360,Fontname=Tahoma,Fontsize=30,PrimaryColour=&H00FFFFFF,"
           "SecondaryColour=&H0000ffff,OutlineColour=&H00000000,BackColour=&H00000000,Bold=1,Italic=0,"
           "Underline=0,StrikeOut=0,ScaleX=1,ScaleY=1,Spacing=0,Angle=0,BorderStyle=1,Outline=2,Shadow=0,"
           "Alignment=2,MarginL=20,MarginR=20,MarginV=20,Encoding=" +
           std::to_string(encoding);
}

} // namespace

// Subtitles in the character sets people write them in, burnt in as the program's script names
// them: the same pixels as the ffmpeg command told the right character set, and clearly not
// those of the text read in a wrong one.
TEST_F(FrameServer, SubtitlesInAnyCharacterSetShowTheirOwnLetters) {
    const std::string grey = (dir / "grey.mkv").string();
    MakeMedia("-f lavfi -i color=c=0x406080:size=640x360:rate=25:duration=1 -c:v ffv1 -pix_fmt yuv420p " + grey);
    const std::string western = TwoCues("Café déjà vu, naïve façade", "À bientôt, señor Müller!");
    const std::string arabic = TwoCues("مرحبا بالعالم، هذا نص عربي", "السطر الثاني من الترجمة");
    const std::string simplified = TwoCues("你好世界，这是中文字幕的测试", "第二行字幕，我们今天去看电影");
    const std::string traditional = TwoCues("你好世界，這是繁體中文字幕", "第二行字幕，我們今天去看電影");
    struct TCase {
        const char* Name;
        std::string Text;  // UTF-8
        const char* Bytes; // the file's character set (iconv)
        const char* Mark;  // its byte-order mark
        int Encoding;      // the style's: 1 unless the program decided or the user picked
        const char* Wrong; // a character set that reads the same bytes as other letters
        bool Stray = false;
    };
    const TCase cases[] = {
        {"utf8", arabic, "UTF-8", "", 1, "CP1252"},
        {"utf16le", simplified, "UTF-16LE", "\xFF\xFE", 1, "CP1252"},
        {"utf16be", western, "UTF-16BE", "\xFE\xFF", 1, "CP1251"},
        {"cp1252", western, "CP1252", "", 1, "CP1251"},
        {"cp1256", arabic, "CP1256", "", 1, "CP1252"},
        {"gbk", simplified, "GBK", "", 1, "BIG5"},
        {"big5", traditional, "BIG5", "", 136, "ISO-8859-1"},
        {"big5-detected", traditional, "BIG5", "", 1, "ISO-8859-1"},
        {"big5-stray", traditional, "BIG5", "", 136, "ISO-8859-1", true},
        {"gbk-stray", simplified, "GBK", "", 1, "BIG5", true},
        {"cp1256-picked", arabic, "CP1256", "", 178, "CP1252", true},
    };
    TSingle script;
    script.File = grey;
    script.Track = -2;
    script.SubtitleEnabled = true;
    const TSummary plain = Reference("grey-plain", "-i \"" + grey + "\"");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The clean file in the unicode-free form ffmpeg's charenc reads; the second cue's
        // stray bytes go only into the program's copy.
        const std::string encoded = Recode(c.Text, c.Bytes);
        ASSERT_FALSE(encoded.empty());
        const std::string clean = (dir / (std::string(c.Name) + "-clean.srt")).string();
        WriteFile(clean, std::string(c.Mark[0] ? "" : "") + (c.Mark[0] ? Recode(c.Text, "UTF-8") : encoded));
        std::string bytes = c.Mark + encoded;
        if (c.Stray) bytes.insert(bytes.find("2\r\n00:00:00,320") + 48, "\xFF\x80\xFF");
        const std::string copy = (dir / (std::string(c.Name) + ".srt")).string();
        WriteFile(copy, bytes);
        WriteStyle(copy, c.Encoding);
        script.SubtitleLine = "clip=TextSub(clip,\"" + copy + "\")";
        const TSummary got = RunScript(Write(std::string(c.Name) + ".avs", SingleScript(script, kBin + "/")));
        const std::string charenc = c.Mark[0] ? "UTF-8" : c.Bytes;
        const TSummary want =
            Reference(std::string(c.Name) + "-want", "-i \"" + grey + "\" -vf \"subtitles=filename='" + clean +
                                                        "':charenc=" + charenc + ":force_style='" +
                                                        StyleFor(c.Encoding) + "'\"");
        const TSummary wrong =
            Reference(std::string(c.Name) + "-wrong", "-i \"" + grey + "\" -vf \"subtitles=filename='" + clean +
                                                          "':charenc=" + (c.Mark[0] ? "CP1252" : c.Wrong) +
                                                          ":force_style='" + StyleFor(c.Encoding) + "'\"");
        ASSERT_EQ(got.Pictures.size(), 3u);
        ASSERT_EQ(want.Pictures.size(), 3u);
        for (int picture : {0, 1, 2}) {
            SCOPED_TRACE(picture);
            // The text is there, only in the bottom band.
            EXPECT_EQ(BandDifference(got, plain, picture, 0, 260), 0.0);
            EXPECT_GT(BandDifference(got, plain, picture, 260, 360), 2.0);
            if (picture == 2 && c.Stray) continue; // the damaged cue: drawn, with marks for the bytes
            EXPECT_LT(BandDifference(got, want, picture, 260, 360), 0.3);
            EXPECT_GT(BandDifference(got, wrong, picture, 260, 360), 2.0);
        }
    }
    // The UTF-8 copies the renderer read went with the sources that used them.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("subtitle-utf8", 0), std::string::npos) << e.path();
}

// Subtitle files that hold nothing to show stop the script with the reason, which its catch
// branch reports; none is dropped without a word.
TEST_F(FrameServer, SubtitlesWithoutTextAreRefusedByName) {
    const std::string grey = (dir / "grey-bad.mkv").string();
    MakeMedia("-f lavfi -i color=c=0x406080:size=320x240:rate=25:duration=1 -c:v ffv1 -pix_fmt yuv420p " + grey);
    const std::string empty = (dir / "empty.srt").string();
    WriteFile(empty, "");
    const std::string binary = (dir / "binary.srt").string();
    std::string noise;
    for (int i = 0; i < 8192; ++i)
        noise += static_cast<char>((i * 2654435761u) >> 13);
    WriteFile(binary, noise);
    const std::string huge = (dir / "huge.srt").string();
    WriteFile(huge, "1\r\n00:00:00,000 --> 00:00:01,000\r\nbig\r\n");
    fs::resize_file(huge, (60u << 20)); // sparse: the size is what counts
    const std::string cut = (dir / "cut.srt").string();
    WriteFile(cut, "1\r\n00:00:00,000 --> 00:00:01,000\r\nCut off in the midd");
    const std::string words = (dir / "words.srt").string(); // text, but no subtitle
    WriteFile(words, "Dear diary,\nthis is no subtitle at all.\n");
    struct TCase {
        std::string File, Message;
    };
    const TCase cases[] = {
        {empty, "the subtitle file \"" + empty + "\" holds no text"},
        {binary, "the subtitle file \"" + binary + "\" is not a text subtitle (it holds binary data)"},
        {huge, "the subtitle file \"" + huge + "\" is too large for a text subtitle (60 MB; at most 50 MB)"},
        {words, "the subtitle file \"" + words + "\" cannot be read as a subtitle: Invalid data found when processing input"},
        {cut, ""},
    };
    TSingle s;
    s.File = grey;
    s.Track = -2;
    s.SubtitleEnabled = true;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        s.SubtitleLine = "clip=TextSub(clip,\"" + c.File + "\")";
        std::unique_ptr<TMediaSource> src =
            script::OpenScriptSource(Write("bad.avs", SingleScript(s, kBin + "/")), {}, kBin + "/Plugins");
        if (c.Message.empty()) {
            // A file cut off in the middle of a line shows what it has.
            EXPECT_EQ(src->ScriptFailure(), "");
            const TSummary got = Summarize(*src);
            const TSummary plain = Reference("grey-bad-plain", "-i \"" + grey + "\"");
            EXPECT_GT(BandDifference(got, plain, 0, 180, 240), 1.0);
        } else {
            EXPECT_NE(src->ScriptFailure().find(c.Message), std::string::npos) << src->ScriptFailure();
        }
    }
}

// ---- Subtitles on the picture as it leaves the filters ------------------------------------------


// A crop and a quarter turn in the output's filters leave the subtitle whole and upright: it is
// drawn on the turned picture, in its size, as the ffmpeg command draws it given the subtitle last.
TEST_F(FrameServer, SubtitlesAreDrawnUprightAndWholeOnTheOutputPicture) {
    TSingle s;
    s.File = six;
    s.Channels = 6;
    s.SubtitleEnabled = true;
    s.SubtitleLine = "clip=TextSub(clip,\"" + srt + "\")";
    const std::string script = Write("turned.avs", SingleScript(s, kBin + "/"));
    const std::string out = (dir / "turned.mkv").string();
    // The bottom 88 rows go (where the subtitle was on the source), then a quarter turn.
    const std::string filters = "crop=1280:456:0:0,transpose=1";
    const TTerminateInfo end = ConvertScript(script, out, " -vf \"" + filters + "\" -c:v ffv1 -c:a flac");
    ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
    std::unique_ptr<TMediaSource> result = OpenSource(out, {});
    const TSummary got = Summarize(*result);
    ASSERT_EQ(got.Width, 456);
    ASSERT_EQ(got.Height, 1280);
    std::string style = kSrtStyle;
    style.replace(style.find("PlayResX=1280,PlayResY=544"), 26, "PlayResX=456,PlayResY=1280");
    const TSummary want = Reference("turned", "-i \"" + six + "\" -vf \"" + filters + ",subtitles=filename=" + srt +
                                                  ":force_style='" + style + "'\" -an");
    const TSummary plain = Reference("turned-plain", "-i \"" + six + "\" -vf \"" + filters + "\" -an");
    ASSERT_EQ(got.Pictures.size(), 3u);
    ASSERT_EQ(want.Pictures.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_LT(Difference(got.Pictures[i], want.Pictures[i]), 0.5) << "picture " << i;
        // The text is there, at the bottom of the turned picture, and nowhere else.
        EXPECT_GT(BandDifference(got, plain, static_cast<int>(i), 1180, 1280), 2.0) << "picture " << i;
        EXPECT_LT(BandDifference(got, plain, static_cast<int>(i), 0, 1100), 0.5) << "picture " << i;
    }
}

// Clips out of time order and the members of a merge keep their subtitles at their own times.
TEST_F(FrameServer, TrimmedAndSplicedPartsShowTheirOwnSubtitleTimes) {
    const fs::path early = dir / "early.srt"; // shows over the source's first 0.4 s only
    WriteText(early, "1\r\n00:00:00,000 --> 00:00:00,400\r\nEARLY WORDS HERE\r\n\r\n");
    TSingle s;
    s.File = twoTracks;
    s.Track = 1;
    s.SubtitleEnabled = true;
    s.SubtitleLine = "clip=TextSub(clip,\"" + early.string() + "\")";
    // Frames 15-20 (0.6-0.8 s) then 0-5 (0-0.2 s): the subtitle shows in the second part only.
    s.Cut = "clip=Trim(clip,15,20)+Trim(clip,0,5)";
    const TSummary got = RunScript(Write("clips.avs", SingleScript(s, kBin + "/")));
    s.SubtitleLine.clear();
    const TSummary plain = RunScript(Write("clips-plain.avs", SingleScript(s, kBin + "/")));
    ASSERT_EQ(got.Frames, 12);
    ASSERT_EQ(got.Pictures.size(), 3u);
    EXPECT_EQ(Difference(got.Pictures[0], plain.Pictures[0]), 0.0);  // source frame 15
    EXPECT_EQ(Difference(got.Pictures[1], plain.Pictures[1]), 0.0);  // source frame 20
    EXPECT_GT(BandDifference(got, plain, 2, 300, 360), 2.0);          // source frame 4
    EXPECT_EQ(BandDifference(got, plain, 2, 0, 250), 0.0);

    // A merge: the first member has no subtitle, the second has it from its own start.
    const std::vector<std::string> merge = {
        "try{SetMemoryMax(64)",
        "LoadPlugin(\"" + kBin + "/Plugins/ffms2.dll\")",
        "LoadPlugin(\"" + kBin + "/Plugins/VSFilter.dll\")",
        "a=FFVideoSource(\"" + twoTracks + "\").Trim(0,9)",
        "b=FFVideoSource(\"" + twoTracks + "\").TextSub(\"" + early.string() + "\")",
        "return a+b",
        kCatch};
    const TSummary merged = RunScript(Write("members.avs", merge));
    const TSummary parts = RunScript(Write("members-plain.avs", {"LoadPlugin(\"" + kBin + "/Plugins/ffms2.dll\")",
                                                                 "return FFVideoSource(\"" + twoTracks +
                                                                 "\").Trim(0,9)+FFVideoSource(\"" + twoTracks + "\")"}));
    ASSERT_EQ(merged.Frames, 35);
    EXPECT_EQ(Difference(merged.Pictures[1], parts.Pictures[1]), 0.0); // frame 5: member one
    EXPECT_GT(BandDifference(merged, parts, 2, 300, 360), 2.0);        // frame 10: member two's 0 s
}

// A Matroska file's own subtitle stream, read through the system filters, is drawn: the one
// flagged default (else the first), text or pictures. The renderer's hide switch, or a subtitle
// file of the user's, takes it away.
TEST_F(FrameServer, AMatroskaFilesOwnSubtitlesAreDrawnUnlessHiddenOrReplaced) {
    const fs::path first = dir / "first.srt", second = dir / "second.srt";
    WriteText(first, "1\r\n00:00:00,000 --> 00:00:01,000\r\nFIRST STREAM\r\n\r\n");
    WriteText(second, "1\r\n00:00:00,000 --> 00:00:01,000\r\nTHE DEFAULT ONE\r\n\r\n");
    const std::string own = (dir / "own subs.mkv").string();
    MakeMedia("-f lavfi -i testsrc=size=640x360:rate=25:duration=1 -f lavfi -i sine=d=1 -i \"" + first.string() +
              "\" -i \"" + second.string() +
              "\" -map 0 -map 1 -map 2 -map 3 -c:v ffv1 -pix_fmt yuv420p -c:a flac -ac 2 -c:s srt "
              "-disposition:s:0 0 -disposition:s:1 default \"" + own + "\"");
    const fs::path base = dir / "own-pictures";
    ASSERT_EQ(MakeVobSub(base), "");
    const std::string pictures = (dir / "own pictures.mkv").string();
    MakeMedia("-f lavfi -i testsrc=size=640x360:rate=25:duration=1 -f lavfi -i sine=d=1 -i \"" + base.string() +
              ".idx\" -map 0 -map 1 -map 2 -c:v ffv1 -pix_fmt yuv420p -c:a flac -ac 2 -c:s copy \"" +
              pictures + "\"");
    TSingle s;
    s.File = own;
    const TSummary plain = Reference("own-plain", "-i \"" + own + "\" -map 0:v");

    const TSummary drawn = RunScript(Write("own.avs", SingleScript(s, kBin + "/")));
    // Plain text in the renderer's default style: Tahoma 22, bold, outline 2, shadow 3, margins 20.
    const TSummary want = Reference("own", "-i \"" + own + "\" -map 0:v -vf \"subtitles=filename='" + own +
                                               "':si=1:force_style='Fontname=Tahoma,Fontsize=22,Bold=1,Outline=2,"
                                               "Shadow=3,MarginL=20,MarginR=20,MarginV=20'\"");
    ASSERT_EQ(drawn.Pictures.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_LT(Difference(drawn.Pictures[i], want.Pictures[i]), 0.5) << "picture " << i;
    EXPECT_GT(BandDifference(drawn, plain, 1, 300, 360), 2.0);

    script::SetEmbeddedSubtitlesHidden(true);
    const TSummary hidden = RunScript(Write("own-hidden.avs", SingleScript(s, kBin + "/")));
    script::SetEmbeddedSubtitlesHidden(false);
    EXPECT_EQ(Difference(hidden.Pictures[1], plain.Pictures[1]), 0.0);

    s.SubtitleEnabled = true;
    s.SubtitleLine = "clip=TextSub(clip,\"" + ass + "\")"; // drawn at the top
    const TSummary replaced = RunScript(Write("own-replaced.avs", SingleScript(s, kBin + "/")));
    EXPECT_EQ(BandDifference(replaced, plain, 1, 250, 360), 0.0);
    EXPECT_GT(BandDifference(replaced, plain, 1, 0, 60), 2.0);

    TSingle p;
    p.File = pictures;
    const TSummary boxed = RunScript(Write("own-pictures.avs", SingleScript(p, kBin + "/")));
    const TSummary boxless = Reference("own-pictures-plain", "-i \"" + pictures + "\" -map 0:v");
    EXPECT_EQ(Difference(boxed.Pictures[0], boxless.Pictures[0]), 0.0); // before the picture
    EXPECT_GT(BandDifference(boxed, boxless, 1, 300, 340), 20.0);      // 0.2 s: the box
    EXPECT_EQ(BandDifference(boxed, boxless, 1, 0, 300), 0.0);
    EXPECT_EQ(Difference(boxed.Pictures[2], boxless.Pictures[2]), 0.0); // after it
}

// A script given to a source function is read as a source of its own, subtitles and all; its
// failures name it and what it was reading.
TEST_F(FrameServer, AScriptIsReadAsASourceOfAnother) {
    TSingle inner;
    inner.File = twoTracks;
    inner.SubtitleEnabled = true;
    inner.SubtitleLine = "clip=TextSub(clip,\"" + ass + "\")";
    const std::string innerPath = Write("~temp7.avs", SingleScript(inner, kBin + "/"));
    TSingle outer;
    outer.File = innerPath;
    outer.Picture = {"clip=clip.crop(0,0,640,300)"};
    const TSummary got = RunScript(Write("~temp8.avs", SingleScript(outer, kBin + "/")));
    const TSummary want = RunScript(Write("inner-cropped.avs", {"return Import(\"" + innerPath + "\").crop(0,0,640,300)"}));
    ExpectSame(got, want, 0.01);
    EXPECT_EQ(got.Height, 300);
    EXPECT_GT(got.Level.at(0), 0.01); // its sound came along

    // A member the inner script cannot read: its own catch names the member, and the outer script
    // fails with that, naming the inner script.
    TSingle broken;
    broken.File = (dir / "gone member.mkv").string();
    const std::string brokenPath = Write("~temp9.avs", SingleScript(broken, kBin + "/"));
    outer.File = brokenPath;
    std::unique_ptr<TMediaSource> src =
        script::OpenScriptSource(Write("~temp10.avs", SingleScript(outer, kBin + "/")), {}, kBin + "/Plugins");
    EXPECT_NE(src->ScriptFailure().find(brokenPath), std::string::npos) << src->ScriptFailure();
    EXPECT_NE(src->ScriptFailure().find("gone member.mkv"), std::string::npos) << src->ScriptFailure();

    // An inner script that fails outside a try, and scripts that read each other.
    const std::string bad = Write("bad inner.avs", {"return FFVideoSource(\"" + broken.File + "\")"});
    const std::string loop = (dir / "loop.avs").string();
    WriteText(loop, "return DirectShowSource(\"" + loop + "\")\r\n");
    struct TCase {
        std::string Script;
        std::vector<std::string> Said;
    } cases[] = {
        {"return FFVideoSource(\"" + bad + "\")", {"FFVideoSource: the script", bad, "gone member.mkv", "line 1"}},
        {"return DirectShowSource(\"" + loop + "\")", {"read by scripts 8 deep"}},
    };
    for (const TCase& c : cases) {
        std::string error;
        EXPECT_EQ(script::ProbeScript(Write("outer.avs", {c.Script}), &error, kBin + "/Plugins"), nullptr);
        for (const std::string& part : c.Said)
            EXPECT_NE(error.find(part), std::string::npos) << part << " in " << error;
    }
}

// A VobSub pair fails by the name of the file at fault, and an index's canvas that cannot be the
// picture's is taken as the video's own size.
TEST_F(FrameServer, VobSubPairsAreCheckedAndPlacedOnTheirVideo) {
    const fs::path good = dir / "pair";
    ASSERT_EQ(MakeVobSub(good), "");
    const std::string index = clivora::test::ReadText(good.string() + ".idx");
    const fs::path garbage = dir / "garbage", lonely = dir / "lonely", huge = dir / "huge";
    WriteText(garbage.string() + ".idx", index);
    std::string noise(256 * 1024, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 11);
    WriteText(garbage.string() + ".sub", noise);
    WriteText(lonely.string() + ".idx", index);
    std::string big = index;
    big.replace(big.find("size: 640x360"), 13, "size: 16000x16000");
    WriteText(huge.string() + ".idx", big);
    fs::copy_file(good.string() + ".sub", huge.string() + ".sub", fs::copy_options::overwrite_existing);
    struct TCase {
        fs::path Base;
        std::string Said; // empty: it draws
    } cases[] = {
        {garbage, "\"" + garbage.string() + ".sub\" holds no subtitle picture that can be read"},
        {lonely, "cannot open the subtitle pictures \"" + lonely.string() + ".sub\""},
        {huge, ""},
    };
    TSingle s;
    s.File = twoTracks;
    s.SubtitleEnabled = true;
    const TSummary plain = Reference("pair-plain", "-i \"" + twoTracks + "\" -an");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Base.string());
        s.SubtitleLine = "clip=VobSub(clip,\"" + c.Base.string() + "\")";
        std::unique_ptr<TMediaSource> src =
            script::OpenScriptSource(Write("pair.avs", SingleScript(s, kBin + "/")), {}, kBin + "/Plugins");
        if (!c.Said.empty()) {
            EXPECT_NE(src->ScriptFailure().find(c.Said), std::string::npos) << src->ScriptFailure();
            continue;
        }
        EXPECT_EQ(src->ScriptFailure(), "");
        const TSummary got = Summarize(*src);
        // The box sits where the 640x360 picture has it, not shrunk into a corner of 16000x16000.
        EXPECT_GT(BandDifference(got, plain, 1, 300, 340), 20.0);
        EXPECT_EQ(BandDifference(got, plain, 1, 0, 300), 0.0);
    }
}

// Parts of a splice that share a source read it each on their own, so nothing waits in memory
// for the later part; sounds read in step (the channels of one source) still share one reader.
TEST_F(FrameServer, EachPartOfASpliceReadsItsOwnSource) {
    const std::string ffms = "LoadPlugin(\"" + kBin + "/Plugins/ffms2.dll\")";
    const std::string late = Write("late-first.avs", {ffms, "c = FFVideoSource(\"" + twoTracks + "\")",
                                                      "return Trim(c, 15, 20) + Trim(c, 0, 5)"});
    script::TClipPtr clip = script::EvaluateScriptFile(late, kBin + "/Plugins");
    script::TScriptGraph g = script::TScriptGraph::Build(*clip);
    EXPECT_EQ(g.Sources.size(), 2u) << g.Description;
    EXPECT_EQ(g.Description.find("split"), std::string::npos) << g.Description;
    const TSummary got = RunScript(late);
    const TSummary want = Reference("late-first", "-i \"" + twoTracks + "\" -i \"" + twoTracks +
                                                      "\" -filter_complex \"[0:v]trim=start_frame=15:end_frame=21,"
                                                      "setpts=PTS-STARTPTS[a];[1:v]trim=end_frame=6,setpts=PTS-STARTPTS[b];"
                                                      "[a][b]concat=n=2:v=1:a=0[v]\" -map [v]");
    ExpectSame(got, want, 0.01);
    EXPECT_EQ(got.Frames, 12);

    // The six channels of one sound, mixed down: one reader, split for its consumers.
    const std::vector<std::string> mix = MixFunction(6, "Mix");
    std::vector<std::string> l = {ffms};
    l.insert(l.end(), mix.begin(), mix.end());
    l.push_back("return AudioDub(FFVideoSource(\"" + six + "\"), Mix(FFAudioSource(\"" + six + "\")))");
    clip = script::EvaluateScriptFile(Write("mix.avs", l), kBin + "/Plugins");
    g = script::TScriptGraph::Build(*clip);
    EXPECT_EQ(g.Sources.size(), 2u) << g.Description; // the picture and the sound
    EXPECT_NE(g.Description.find("asplit"), std::string::npos) << g.Description;

    // A clip spliced with itself over and over stops with a reason instead of filling the memory.
    std::vector<std::string> doubling = {ffms, "c = FFVideoSource(\"" + twoTracks + "\")"};
    for (int i = 0; i < 14; ++i)
        doubling.push_back("c = c + c");
    doubling.push_back("return c");
    try {
        script::OpenScriptSource(Write("doubling.avs", doubling), {}, kBin + "/Plugins");
        ADD_FAILURE() << "no error";
    } catch (const TEngineException& e) {
        EXPECT_NE(std::string(e.what()).find("more than 4096 filters"), std::string::npos) << e.what();
    }
}
