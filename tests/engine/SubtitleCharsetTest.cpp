// Reading a text subtitle's bytes as UTF-8: the character set judged from the bytes, the
// user's pick, stray bytes, and files that hold no usable text.
#include "engine/script/SubtitleCharset.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <string>

using namespace clivora::engine::script;

namespace {

// Two cues of one language, long enough for a guess on real subtitle text.
std::string Cues(const std::string& first, const std::string& second) {
    return "1\r\n00:00:00,000 --> 00:00:02,000\r\n" + first +
           "\r\n\r\n2\r\n00:00:02,000 --> 00:00:04,000\r\n" + second + "\r\n";
}

const std::string kWestern = Cues("Café déjà vu — naïve façade, über Straße", "À bientôt, señor Müller!");
const std::string kArabic = Cues("مرحبا بالعالم، هذا نص عربي للترجمة", "السطر الثاني من الترجمة العربية");
const std::string kSimplified = Cues("你好世界，这是中文字幕的测试", "第二行字幕，我们今天去看电影");
const std::string kTraditional = Cues("你好世界，這是繁體中文字幕的測試", "第二行字幕，我們今天去看電影");
const std::string kCyrillic =
    Cues("Привет, мир! Это русские субтитры для проверки", "Вторая строка: мы идём в кино");
const std::string kGreek =
    Cues("Γειά σου κόσμε, αυτοί είναι ελληνικοί υπότιτλοι", "Η δεύτερη γραμμή των υποτίτλων");

std::string Encode(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
    std::string out(utf8.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<size_t>(-1)) << to;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// A few bytes no code page above makes text of, dropped into the second cue.
std::string WithStrayBytes(std::string bytes) {
    const size_t at = bytes.find("2\r\n00:00:02") + 33;
    return bytes.insert(at, "\xFF\x80\xFF");
}

} // namespace

TEST(SubtitleCharset, DetectsTheCharacterSetAndReadsTheText) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Charset;
        std::string Text; // the expected UTF-8; empty: check the stray bytes instead
        int Replaced =
            0; // of the stray bytes, those that are no character (Windows-1256 has a use for every byte)
    };
    const TCase cases[] = {
        {"UTF-8", kArabic, "UTF-8", kArabic},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + kSimplified, "UTF-8", kSimplified},
        {"UTF-16LE with a mark", "\xFF\xFE" + Encode(kTraditional, "UTF-16LE"), "UTF-16LE", kTraditional},
        {"UTF-16BE with a mark", "\xFE\xFF" + Encode(kWestern, "UTF-16BE"), "UTF-16BE", kWestern},
        {"UTF-16LE without a mark", Encode(kArabic, "UTF-16LE"), "UTF-16LE", kArabic},
        {"UTF-16BE without a mark", Encode(kSimplified, "UTF-16BE"), "UTF-16BE", kSimplified},
        {"Windows-1252", Encode(kWestern, "CP1252"), "WINDOWS-1252", kWestern},
        {"Windows-1256", Encode(kArabic, "CP1256"), "WINDOWS-1256", kArabic},
        {"Windows-1251", Encode(kCyrillic, "CP1251"), "WINDOWS-1251", kCyrillic},
        {"Windows-1253", Encode(kGreek, "CP1253"), "ISO-8859-7", kGreek}, // the same for these letters
        {"GBK", Encode(kSimplified, "GBK"), "GB18030", kSimplified},
        {"Big5", Encode(kTraditional, "BIG5"), "BIG5", kTraditional},
        {"UTF-8 with stray bytes", WithStrayBytes(kTraditional), "UTF-8", "", 3},
        {"Windows-1256 with stray bytes", WithStrayBytes(Encode(kArabic, "CP1256")), "WINDOWS-1256", "", 0},
        {"GBK with stray bytes", WithStrayBytes(Encode(kSimplified, "GBK")), "GB18030", "", 2},
        {"Big5 with stray bytes", WithStrayBytes(Encode(kTraditional, "BIG5")), "BIG5", "", 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DetectCharset(c.Bytes), c.Charset);
        const TSubtitleText t = DecodeSubtitle(c.Bytes, 1);
        EXPECT_EQ(t.Charset, c.Charset);
        EXPECT_EQ(t.Problem, "");
        if (!c.Text.empty()) {
            EXPECT_EQ(t.Utf8, c.Text);
            EXPECT_EQ(t.Replaced, 0);
        } else {
            // The damaged cue keeps its place, the rest of the file is whole.
            EXPECT_GE(t.Replaced, c.Replaced);
            EXPECT_LE(t.Replaced, 3);
            EXPECT_EQ(t.Utf8.find("\xEF\xBF\xBD") != std::string::npos, c.Replaced > 0);
            const std::string first = t.Utf8.substr(0, t.Utf8.find("\r\n\r\n2\r\n"));
            EXPECT_TRUE(kTraditional.rfind(first, 0) == 0 || kArabic.rfind(first, 0) == 0 ||
                        kSimplified.rfind(first, 0) == 0)
                << first;
            EXPECT_NE(t.Utf8.find("00:00:02,000 --> 00:00:04,000"), std::string::npos);
        }
    }
}

TEST(SubtitleCharset, TheUsersPickWinsOverTheGuessButNotOverAMark) {
    const std::string arabic = Encode(kArabic, "CP1256");
    // Picked right: the same text detection finds.
    EXPECT_EQ(DecodeSubtitle(arabic, 178).Utf8, kArabic);
    // Picked wrong: the pick is still what the bytes are read as.
    const TSubtitleText asGreek = DecodeSubtitle(arabic, 161);
    EXPECT_EQ(asGreek.Charset, "CP1253");
    EXPECT_NE(asGreek.Utf8, kArabic);
    // ANSI is the western page, even for bytes that are valid UTF-8.
    const TSubtitleText ansi = DecodeSubtitle(kWestern, 0);
    EXPECT_EQ(ansi.Charset, "CP1252");
    EXPECT_NE(ansi.Utf8, kWestern);
    EXPECT_EQ(DecodeSubtitle(Encode(kWestern, "CP1252"), 0).Utf8, kWestern);
    // Big5 bytes that detection would call something else are read as Big5 when so picked.
    EXPECT_EQ(DecodeSubtitle(Encode(kTraditional, "BIG5"), 136).Utf8, kTraditional);
    EXPECT_EQ(DecodeSubtitle(Encode(kSimplified, "GBK"), 134).Utf8, kSimplified);
    // A byte-order mark is the file's own statement.
    EXPECT_EQ(DecodeSubtitle("\xFF\xFE" + Encode(kArabic, "UTF-16LE"), 0).Utf8, kArabic);
    // A pick that leaves most of the text unreadable is named rather than drawn as marks.
    EXPECT_EQ(DecodeSubtitle(kArabic, 130).Problem,
              "is not written in JOHAB, the character set chosen for it");
    // SYMBOL names no code page: detection decides.
    EXPECT_EQ(DecodeSubtitle(Encode(kArabic, "CP1256"), 2).Utf8, kArabic);
}

TEST(SubtitleCharset, FilesWithoutUsableTextSayWhy) {
    EXPECT_EQ(DecodeSubtitle("", 1).Problem, "holds no text");
    EXPECT_EQ(DecodeSubtitle("\r\n \r\n\t", 1).Problem, "holds no text");
    EXPECT_EQ(DecodeSubtitle("\xEF\xBB\xBF", 1).Problem, "holds no text");
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919 + i / 13) & 0xFF);
    EXPECT_EQ(DecodeSubtitle(binary, 1).Problem, "is not a text subtitle (it holds binary data)");
    EXPECT_EQ(DecodeSubtitle(binary, 134).Problem, "is not a text subtitle (it holds binary data)");
    // Cut off in the middle of a line, even inside a character: what is there is read.
    const std::string cut = kSimplified.substr(0, kSimplified.size() - 7); // one byte of 电 left
    const TSubtitleText t = DecodeSubtitle(cut, 1);
    EXPECT_EQ(t.Problem, "");
    EXPECT_EQ(t.Charset, "UTF-8");
    EXPECT_EQ(t.Utf8.substr(0, cut.size() - 1), cut.substr(0, cut.size() - 1));
    EXPECT_EQ(t.Utf8.rfind("\xEF\xBF\xBD"), t.Utf8.size() - 3);
    const std::string gbk = Encode(kSimplified, "GBK");
    const TSubtitleText g = DecodeSubtitle(gbk.substr(0, gbk.size() - 5), 134);
    EXPECT_EQ(g.Problem, "");
    EXPECT_EQ(g.Utf8.substr(0, 40), kSimplified.substr(0, 40));
}

// Text that is already UTF-8 is checked too: the renderer gets well-formed UTF-8 only, each byte
// that starts no character marked once.
TEST(SubtitleCharset, MalformedUtf8IsMarkedBytewise) {
    const std::string mark = "\xEF\xBF\xBD";
    const struct {
        std::string bytes, text;
        int replaced;
    } cases[] = {
        {"\xFB\xB4\xB4", mark + mark + mark, 3}, // an old five-byte form
        {"a\xED\xA0\x80"
         "b",
         "a" + mark + mark + mark + "b", 3},                           // a surrogate
        {"\xC0\xAF", mark + mark, 2},                                  // an overlong "/"
        {"\xF4\x90\x80\x80", mark + mark + mark + mark, 4},            // above U+10FFFF
        {"\xF0\x9F\x98\x80 \xC3\xA9", "\xF0\x9F\x98\x80 \xC3\xA9", 0}, // well-formed stays
        {"\xE2\x82", mark + mark, 2},                                  // cut off at the end
    };
    for (const auto& c : cases) {
        int replaced = -1;
        EXPECT_EQ(ToUtf8(c.bytes, "UTF-8", &replaced), c.text);
        EXPECT_EQ(replaced, c.replaced);
    }
}
