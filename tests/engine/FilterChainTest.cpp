// The filter-chain unit on frames made here: a picture and a sound through a chain, a graph
// with its own source, and a chain that cannot be built.
#include "engine/EngineError.h"
#include "engine/FilterChain.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

using namespace clivora::engine;

TEST(FilterChain, FiltersPicturesAndSound) {
    FramePtr picture = MakeFrame();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = 64;
    picture->height = 48;
    // The format, width and height must be set before this call, because av_frame_get_buffer sizes
    // the planes from them.
    ASSERT_GE(av_frame_get_buffer(picture.get(), 0), 0);
    picture->pts = 40000;
    TFilterChain video;
    // The time base is 1/1000000, so pts 40000 is 0.04 s. The filter text halves 64x48 to 32x24
    // and turns it grey.
    video.Build(TFilterInput::Video(picture.get(), {1, 1000000}, {25, 1}, {1, 1}), "scale=32:24,format=gray");
    video.Push(picture.get());
    FramePtr out = MakeFrame();
    ASSERT_EQ(video.Pull(out.get()), 0);
    EXPECT_EQ(out->width, 32);
    EXPECT_EQ(out->format, AV_PIX_FMT_GRAY8);
    // The pts has to come out as the 40000 that went in.
    EXPECT_EQ(out->pts, 40000);
    // One picture went in and one came out, so the open chain has nothing more to give and reports
    // EAGAIN rather than EOF.
    EXPECT_EQ(video.Pull(out.get()), AVERROR(EAGAIN));
    video.Close(80000);
    // EOF is returned only after Close has ended the input.
    EXPECT_EQ(video.Pull(out.get()), AVERROR_EOF);

    // Sound: the chain resamples, mixes down and hands out frames of the size asked for.
    FramePtr sound = MakeFrame();
    sound->format = AV_SAMPLE_FMT_S16;
    sound->sample_rate = 48000;
    sound->nb_samples = 4800;
    av_channel_layout_default(&sound->ch_layout, 2);
    ASSERT_GE(av_frame_get_buffer(sound.get(), 0), 0);
    // Filling with silence gives the samples defined values before they are filtered.
    av_samples_set_silence(sound->data, 0, sound->nb_samples, 2, AV_SAMPLE_FMT_S16);
    sound->pts = 0;
    TFilterChain audio;
    audio.Build(TFilterInput::Audio(sound.get(), {1, 48000}), "aformat=sample_rates=44100:channel_layouts=mono");
    // The frame size is set before the first Push; each pulled frame then holds at most 1000
    // samples.
    audio.SetFrameSize(1000);
    audio.Push(sound.get());
    audio.Close(4800);
    int frames = 0, samples = 0;
    while (audio.Pull(out.get()) == 0) {
        EXPECT_EQ(out->sample_rate, 44100);
        EXPECT_EQ(out->ch_layout.nb_channels, 1);
        EXPECT_LE(out->nb_samples, 1000);
        samples += out->nb_samples;
        ++frames;
        av_frame_unref(out.get());
    }
    EXPECT_EQ(av_cmp_q(audio.OutTimeBase(), AVRational{1, 44100}), 0);
    // 4800 samples at 48000 Hz is 0.1 s, which is 4410 samples at 44100 Hz.
    EXPECT_NEAR(samples, 4410, 64); // 0.1 s, less what the resampler keeps back
    EXPECT_GE(frames, 4);
}

TEST(FilterChain, GraphsWithTheirOwnSourcesAndBrokenTexts) {
    TFilterChain generator; // what the frame server's movie= graphs are
    // The graph has no input frame, and the source ends by itself: 5 pictures a second for 1
    // second.
    generator.BuildGenerator(AVMEDIA_TYPE_VIDEO, "testsrc2=size=32x32:rate=5:duration=1");
    FramePtr out = MakeFrame();
    int pictures = 0;
    while (generator.Pull(out.get()) == 0) {
        ++pictures;
        av_frame_unref(out.get());
    }
    EXPECT_EQ(pictures, 5);

    FramePtr picture = MakeFrame();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = picture->height = 16;
    // The three texts are an unknown filter, an unknown option and a label that nothing feeds.
    for (const char* text : {"nosuchfilter=1", "scale=nosuchoption=3", "scale=32:24,[x]overlay"}) {
        TFilterChain chain;
        try {
            chain.Build(TFilterInput::Video(picture.get(), {1, 25}, {25, 1}, {1, 1}), text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const TEngineException& e) {
            EXPECT_EQ(e.Code(), TEngineError::Filter) << text;
            // The message must quote the rejected filter text.
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}
