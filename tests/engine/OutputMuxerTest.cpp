// The output muxer on its own: held packets, timestamps mended before a strict muxer, and which
// files it may remove.
#include "engine/EngineError.h"
#include "engine/OutputMuxer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

using namespace clivora::engine;
namespace fs = std::filesystem;

namespace {

class OutputMuxerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("clivora-muxer-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        enc.reset(avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE)));
        enc->sample_fmt = AV_SAMPLE_FMT_S16;
        enc->sample_rate = 8000;
        av_channel_layout_default(&enc->ch_layout, 1);
        enc->time_base = {1, 8000};
    }
    void TearDown() override { fs::remove_all(dir); }

    static PacketPtr Packet(int64_t dts) {
        PacketPtr p = MakePacket();
        EXPECT_GE(av_new_packet(p.get(), 320), 0);
        std::fill(p->data, p->data + p->size, 0);
        p->pts = p->dts = dts;
        p->duration = 160;
        return p;
    }

    fs::path dir;
    CodecContextPtr enc;
};

} // namespace

TEST_F(OutputMuxerTest, MendsTimestampsTheMuxerWouldRefuse) {
    const std::string file = (dir / "sound.nut").string(); // NUT wants strictly rising times
    {
        TOutputMuxer mux(file, "");
        mux.Open();
        const int slot = mux.AddSlot();
        mux.Write(slot, Packet(0), enc->time_base); // before the stream is ready: held
        EXPECT_FALSE(mux.WriteHeaderIfReady(false));
        mux.SlotReady(slot, enc.get());
        ASSERT_TRUE(mux.WriteHeaderIfReady(false));
        for (int64_t dts : {160, 80, 80, 480})
            mux.Write(slot, Packet(dts), enc->time_base);
        mux.Finish();
        EXPECT_GT(mux.Size(), 0);
    }
    std::string error;
    InputFormatPtr in = OpenInput(file, "", &error);
    ASSERT_TRUE(in) << error;
    PacketPtr p = MakePacket();
    std::vector<int64_t> dts;
    while (av_read_frame(in.get(), p.get()) >= 0) {
        dts.push_back(av_rescale_q(p->dts, in->streams[0]->time_base, AVRational{1, 8000}));
        av_packet_unref(p.get());
    }
    ASSERT_EQ(dts.size(), 5u);
    for (size_t i = 1; i < dts.size(); ++i)
        EXPECT_GT(dts[i], dts[i - 1]) << i;
    EXPECT_EQ(dts.back(), 480);
}

TEST_F(OutputMuxerTest, WritesUnderAPartNameAndRemovesOnlyThat) {
    const std::string made = (dir / "made.wav").string();
    std::string part;
    {
        TOutputMuxer mux(made, "");
        mux.Open();
        part = mux.PartFileName();
        EXPECT_TRUE(fs::exists(part));
        EXPECT_FALSE(fs::exists(made)); // not under its name before it is finished
        mux.SlotReady(mux.AddSlot(), enc.get());
        mux.WriteHeaderIfReady(false);
    } // never finished: a failure
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(made));

    const std::string theirs = (dir / "theirs.wav").string();
    std::ofstream(theirs) << "already here";
    {
        TOutputMuxer mux(theirs, "");
        mux.Open();
        mux.Abandon();
    }
    std::ifstream in(theirs);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "already here");

    try {
        TOutputMuxer mux((dir / "x.nosuchextension").string(), "");
        ADD_FAILURE() << "a muxer was found";
    } catch (const TEngineException& e) {
        EXPECT_EQ(e.Code(), TEngineError::Option);
    }
    try {
        TOutputMuxer mux((dir / "no" / "such" / "folder.wav").string(), "");
        mux.Open();
        ADD_FAILURE() << "the file was created";
    } catch (const TEngineException& e) {
        EXPECT_EQ(e.Code(), TEngineError::Output);
        EXPECT_NE(std::string(e.what()).find("folder.wav"), std::string::npos) << e.what();
    }
}

// A program that must end at once removes the part files being written, and none can be made
// after, so exiting right away leaves none; an output finished before stays. Checked in a child
// process: the switch is for good.
TEST_F(OutputMuxerTest, EndingAtOnceRemovesThePartFilesBeingWritten) {
    const std::string done = (dir / "done.nut").string();
    auto endAtOnce = [&] {
        bool ok = true;
        {
            TOutputMuxer finished(done, "");
            finished.Open();
            const int slot = finished.AddSlot();
            finished.SlotReady(slot, enc.get());
            finished.WriteHeaderIfReady(true);
            finished.Write(slot, Packet(0), enc->time_base);
            finished.Finish();
        }
        TOutputMuxer a((dir / "a.nut").string(), ""), b((dir / "b.nut").string(), "");
        a.Open();
        b.Open();
        ok = ok && fs::exists(a.PartFileName()) && fs::exists(b.PartFileName());
        TOutputMuxer::RemoveAllPartFiles();
        ok = ok && !fs::exists(a.PartFileName()) && !fs::exists(b.PartFileName()) && fs::exists(done);
        try {
            TOutputMuxer c((dir / "c.nut").string(), "");
            c.Open();
            ok = false;
        } catch (const TEngineException& e) {
            ok = ok && e.Code() == TEngineError::Output;
        }
        ok = ok && std::distance(fs::directory_iterator(dir), fs::directory_iterator()) == 1;
        fs::remove_all(dir); // TearDown does not run in the child
        ::_exit(ok ? 0 : 1);
    };
    // The child runs this test alone, from the start: no thread of the parent's is copied.
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(endAtOnce(),         ::testing::ExitedWithCode(0), "");
}
