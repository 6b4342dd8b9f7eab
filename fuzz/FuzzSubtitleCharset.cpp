// Subtitle character set detection and conversion on arbitrary bytes, once left to detection
// and once with a character set a style file could name (picked by the last byte). The text
// handed to the renderer must always be valid UTF-8.
#include "engine/script/SubtitleCharset.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

using namespace clivora::engine::script;

namespace {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0;
        size_t n = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// Windows character set numbers a style's Encoding may hold.
constexpr int kCharsets[] = {0,   1,   2,   77,  128, 129, 130, 134, 136, 161,
                             162, 163, 177, 178, 186, 204, 222, 238, 255};

void Check(const std::string& bytes, int charset) {
    const TSubtitleText t = DecodeSubtitle(bytes, charset);
    if (!ValidUtf8(t.Utf8) || t.Replaced < 0) {
        std::fprintf(stderr, "Charset %d (%s) gave text that is not UTF-8\n", charset, t.Charset.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)DetectCharset(bytes);
    Check(bytes, 1);
    if (size > 0) Check(bytes, kCharsets[data[size - 1] % std::size(kCharsets)]);
    return 0;
}
