/*
 * Tests that profile values survive encoding to and from hex text, and that profile strings parse
 * into their fields. Values are checked for exact round trips, a chosen key's mask, and rejection
 * of malformed text. Profile strings are parsed into options, with defaults when pieces are
 * missing, and read through the size, bit rate and channel accessors.
 */
#include "profiles/ProfileStr.h"

#include <gtest/gtest.h>

using namespace clivora;

namespace {
// Fields are split by "||", then by "&" after "@"; the "+" part ends the audio bit rate field.
const QString kExample = QStringLiteral(
    "Video||Example||Example||mp4||3&MP4@320*240&x264&Original&500&44100&aac&2&96+320*240&x264&Original&500&44100&aac&2&96");
}

TEST(Scrambling, RoundTrip) {
    const QString values[] = {
        QStringLiteral("Example||mp4||3&MP4@320*240&x264&Original&500&44100&aac&2&96+x"),
        QStringLiteral("Vidéo – ビデオ 🎬"), // non-ASCII, including a surrogate pair
        QString(),
        QString(200, u'A'),
    };
    for (const QString& v : values) {
        const QString enc = EncodeProfileValue(v);
        // Each UTF-16 unit becomes four hex digits, so the surrogate pair counts as two units and
        // 200 'A's give 800 characters.
        EXPECT_EQ(enc.size(), v.size() * 4);
        EXPECT_EQ(enc, enc.toUpper());
        EXPECT_EQ(DecodeProfileValue(enc), v);
        // Lowercase input decodes too, although encoding only writes uppercase.
        EXPECT_EQ(DecodeProfileValue(enc.toLower()), v); // either case of hex digits
    }
}

TEST(Scrambling, AUnitEqualToTheMaskIsStoredAsItself) {
    const TCatalogueKey key{0x12345678u, 1103515245u, 12345u};
    // The mask is bits 8 to 23 of Start.
    const QChar mask(static_cast<char16_t>((key.Start >> 8) & 0xFFFF)); // 0x3456
    const QString value = QString(mask) + QStringLiteral("abc");
    const QString enc = EncodeProfileValue(value, key);
    EXPECT_EQ(enc.left(4), QStringLiteral("3456"));
    EXPECT_EQ(DecodeProfileValue(enc, key), value);
    // The same text under this key and under the default key must differ, so the default key is
    // not this one.
    EXPECT_NE(EncodeProfileValue(QStringLiteral("abc"), key), EncodeProfileValue(QStringLiteral("abc")));
}

TEST(Scrambling, BrokenTextIsRefused) {
    // Length 3 is not a whole number of four-digit units.
    EXPECT_FALSE(DecodeProfileValue(QStringLiteral("ABC")).has_value());
    EXPECT_FALSE(DecodeProfileValue(QStringLiteral("ABCG")).has_value());
    // Four characters, but a sign is not a hex digit.
    EXPECT_FALSE(DecodeProfileValue(QStringLiteral("+1AB")).has_value());
    // Empty input gives an empty string, not a refusal.
    EXPECT_EQ(DecodeProfileValue(QString()), QString());
}

TEST(ProfileStr, WorkedExample) {
    const TOutputProfileOptions p = ParseProfileStr(kExample);
    EXPECT_EQ(p.FileFormats, "mp4");
    EXPECT_EQ(p.Formats, "MP4");
    EXPECT_EQ(p.V_Resolution, "320*240");
    EXPECT_EQ(p.V_Encoder, "x264");
    // A frame rate of "Original" is stored as empty.
    EXPECT_EQ(p.V_FrameRate, "");
    EXPECT_EQ(p.V_BitRate, 500);
    EXPECT_EQ(p.A_SampleRate, 44100);
    EXPECT_EQ(p.A_Encoder, "aac");
    EXPECT_EQ(p.A_Channel, 2);
    EXPECT_EQ(p.A_BitRate, 96);
    EXPECT_EQ(GetProfileFileExt(kExample), ".mp4");
    // Video 500 plus audio 96, in kbit/s, times 1000 gives 596000.
    EXPECT_EQ(GetVedioBitRate(kExample), 596000);
    EXPECT_EQ(GetVedioWidth(kExample), 320);
    EXPECT_EQ(GetVedioHeight(kExample), 240);
    EXPECT_EQ(GetVedioWidthHeight(kExample), "320,240");
    EXPECT_EQ(GetFileOutPutChannels(kExample), 2);
    // The tail begins at the "||" right after the profile name.
    EXPECT_EQ(ProfileTail(kExample).left(9), "||mp4||3&");
    EXPECT_EQ(ProfileName(kExample), "Example");
    // The text from the third "||" part on starts with "Example||mp4||3&", and the 3 before the
    // first "&" is the index.
    EXPECT_EQ(ProfileValueImageIndex(kExample.section("||", 2)), 3);
}

// The defaults are sample rate 44100, 2 channels, audio bit rate 64, and 0 for the video bit rate.
TEST(ProfileStr, MissingPiecesGiveTheDefaults) {
    const struct {
        const char* str;
        const char* fileFormats;
        const char* formats;
        const char* resolution;
        int vbr, rate, channels;
        double abr;
    } cases[] = {
        // "Original" size: empty resolution
        {"C||K||K||mp4||3&MP4@Original&x264&25&500&44100&aac&1&128+", "mp4", "MP4", "", 500, 44100, 1, 128},
        // no "+": the audio bit rate is the default whatever the field says
        {"C||K||K||mp4||3&MP4@320*240&x264&25&500&48000&aac&2&96", "mp4", "MP4", "320*240", 500, 48000, 2, 64},
        // empty sample rate and channels, fractional audio bit rate
        {"C||K||K||mp3||1&MP3@&&&&&mp3&&12.2+", "mp3", "MP3", "", 0, 44100, 2, 12.2},
        // no "@"
        {"C||K||K||mp4||3&MP4", "mp4", "", "", 0, 44100, 2, 64},
        // fewer than four "||"
        {"C||K||K", "", "", "", 0, 44100, 2, 64},
        {"", "", "", "", 0, 44100, 2, 64},
        // numbers that are not numbers
        {"C||K||K||fix||x&AVI@640*480&xvid&x&abc&?&mp3&two&hi+", "fix", "AVI", "640*480", 0, 44100, 2, 64},
    };
    for (const auto& c : cases) {
        const TOutputProfileOptions p = ParseProfileStr(QString::fromLatin1(c.str));
        EXPECT_EQ(p.FileFormats, c.fileFormats) << c.str;
        EXPECT_EQ(p.Formats, c.formats) << c.str;
        EXPECT_EQ(p.V_Resolution, c.resolution) << c.str;
        EXPECT_EQ(p.V_BitRate, c.vbr) << c.str;
        EXPECT_EQ(p.A_SampleRate, c.rate) << c.str;
        EXPECT_EQ(p.A_Channel, c.channels) << c.str;
        // A double comparison, since the audio bit rate may be fractional, such as 12.2.
        EXPECT_DOUBLE_EQ(p.A_BitRate, c.abr) << c.str;
    }
}

// Width falls back to 640 for "Original" or an empty size, and height falls back to 0. Text that
// is not a number reads as 0, but the width-height pair keeps the raw text.
TEST(ProfileStr, SizeAccessors) {
    const struct {
        const char* res;
        int width, height;
        const char* widthHeight;
    } cases[] = {
        {"Original", 640, 0, ""}, // keeps the source size: width 640, height 0
        {"", 640, 0, ""},
        {"1280*720", 1280, 720, "1280,720"},
        {"abc*def", 0, 0, "abc,def"},
        {"720", 720, 0, "720,"},
    };
    for (const auto& c : cases) {
        const QString str = QStringLiteral("C||K||K||mp4||1&MP4@%1&x264&25&1000&44100&aac&2&128+").arg(c.res);
        EXPECT_EQ(GetVedioWidth(str), c.width) << c.res;
        EXPECT_EQ(GetVedioHeight(str), c.height) << c.res;
        EXPECT_EQ(GetVedioWidthHeight(str), c.widthHeight) << c.res;
    }
    // Rounded audio bit rate; nothing for zero rates.
    EXPECT_EQ(GetVedioBitRate("C||K||K||mp3||1&MP3@&&&0&44100&mp3&2&12.5+"), 12500);
    EXPECT_EQ(GetVedioBitRate("C||K||K||wav||1&WAV@&&&0&44100&pcm_s16le&2&0+"), 0);
}
