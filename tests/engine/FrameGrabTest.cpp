// Still pictures at a time: the right frame of a long group of pictures, the display shape, the
// end of the file and files without pictures.
#include "engine/FrameGrab.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clivora::engine;

namespace {

struct Rgb {
    int r, g, b;
};

Rgb Centre(const TStillPicture& p) {
    const size_t i = (static_cast<size_t>(p.Height / 2) * p.Width + p.Width / 2) * 4;
    return {p.Rgba[i], p.Rgba[i + 1], p.Rgba[i + 2]};
}

char Dominant(const Rgb& c) {
    if (c.r > 150 && c.g < 90 && c.b < 90) return 'r';
    if (c.g > 100 && c.r < 90 && c.b < 90) return 'g';
    if (c.b > 150 && c.r < 90 && c.g < 90) return 'b';
    return '?';
}

class FrameGrabTest : public ::testing::Test {
protected:
    static QTemporaryDir* dir;
    static std::string colours; // 3 s at 25 fps: red, green, blue seconds, one key frame
    static std::string wide;    // 200x100 stored, shown twice as wide (sample aspect 2:1)
    static std::string sound;   // no picture

    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        colours = dir->filePath("colours.mp4").toStdString();
        wide = dir->filePath("wide.mkv").toStdString();
        sound = dir->filePath("sound.wav").toStdString();
        ASSERT_TRUE(clivora::test::MakeMedia(
            {"-f", "lavfi", "-i",
             "color=red:s=64x48:r=25:d=1[a];color=green:s=64x48:r=25:d=1[b];color=blue:s=64x48:r=25:d=1[c];"
             "[a][b][c]concat=n=3",
             "-c:v", "libx264", "-g", "250", "-bf", "2", "-pix_fmt", "yuv420p",
             QString::fromStdString(colours)}));
        ASSERT_TRUE(clivora::test::MakeMedia({"-f", "lavfi", "-i", "testsrc2=s=200x100:r=25:d=1", "-vf",
                                              "setsar=2/1", "-c:v", "mpeg4", QString::fromStdString(wide)}));
        ASSERT_TRUE(clivora::test::MakeMedia(
            {"-f", "lavfi", "-i", "sine=duration=1", QString::fromStdString(sound)}));
    }
    static void TearDownTestSuite() { delete dir; }
};

QTemporaryDir* FrameGrabTest::dir = nullptr;
std::string FrameGrabTest::colours, FrameGrabTest::wide, FrameGrabTest::sound;

TEST_F(FrameGrabTest, ThePictureOnScreenAtTheTime) {
    // The only key frame is at 0, so every time but the first is reached by decoding up to it.
    struct Case {
        int64_t t;
        char colour;
        int64_t shownAt;
    } cases[] = {
        {0, 'r', 0},
        {500000, 'r', 480000},
        {999999, 'r', 960000},   // the last red frame
        {1000000, 'g', 1000000}, // the first green one
        {1990000, 'g', 1960000},
        {2000000, 'b', 2000000},
        {9000000, 'b', 2960000}, // past the end: the last picture
    };
    for (const Case& c : cases) {
        TStillPicture p;
        std::string error;
        ASSERT_TRUE(GrabStillPicture(colours, c.t, 640, 480, p, &error)) << error;
        EXPECT_EQ(Dominant(Centre(p)), c.colour) << "at " << c.t;
        EXPECT_EQ(p.Time, c.shownAt) << "at " << c.t;
        EXPECT_EQ(p.Width, 64); // never enlarged
        EXPECT_EQ(p.Height, 48);
        EXPECT_EQ(p.Rgba.size(), size_t(64 * 48 * 4));
    }
}

TEST_F(FrameGrabTest, FitsTheDisplayShapeIntoTheBox) {
    TStillPicture p;
    std::string error;
    ASSERT_TRUE(GrabStillPicture(wide, 200000, 200, 200, p, &error)) << error;
    EXPECT_EQ(p.Width, 200); // 400x100 on screen, halved to fit
    EXPECT_EQ(p.Height, 50);
    ASSERT_TRUE(GrabStillPicture(colours, 0, 32, 100, p, &error)) << error;
    EXPECT_EQ(p.Width, 32);
    EXPECT_EQ(p.Height, 24);
}

TEST_F(FrameGrabTest, FilesWithoutAPictureSayWhy) {
    TStillPicture p;
    std::string error;
    EXPECT_FALSE(GrabStillPicture(sound, 0, 100, 100, p, &error));
    EXPECT_NE(error.find("no picture"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(GrabStillPicture(dir->filePath("missing.mp4").toStdString(), 0, 100, 100, p, &error));
    EXPECT_NE(error.find("missing.mp4"), std::string::npos) << error;
}

} // namespace
