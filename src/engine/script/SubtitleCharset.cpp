#include "engine/script/SubtitleCharset.h"

#include "engine/script/SubtitleStyle.h"

#include <cerrno>
#include <iconv.h>
#include <uchardet/uchardet.h>

#include <memory>
#include <strings.h>

namespace clivora::engine::script {
namespace {

bool StartsWith(const std::string& s, const char* prefix, size_t n) {
    return s.size() >= n && s.compare(0, n, prefix, n) == 0;
}

// Valid multi-byte sequences and bytes that fit no sequence, for telling UTF-8 with a few
// damaged bytes from a legacy code page, whose text forms UTF-8 sequences only by chance.
struct TUtf8Count {
    size_t Sequences = 0, Invalid = 0;
};

TUtf8Count CountUtf8(const std::string& s) {
    TUtf8Count n;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int more = (c >= 0xC2 && c <= 0xDF)   ? 1
                         : (c >> 4) == 0xE          ? 2
                         : (c >= 0xF0 && c <= 0xF4) ? 3
                                                    : -1;
        bool ok = more > 0;
        for (int k = 1; ok && k <= more; ++k)
            ok = i + k < s.size() && (static_cast<unsigned char>(s[i + k]) >> 6) == 2;
        if (ok) {
            ++n.Sequences;
            i += more + 1;
        } else {
            ++n.Invalid;
            ++i;
        }
    }
    return n;
}

// UTF-16 without a mark: subtitle text is full of ASCII (numbers, times, line ends), whose
// high byte is zero, so one side of the byte pairs is mostly zero and the other hardly ever.
std::string Utf16ByZeros(const std::string& s) {
    size_t even = 0, odd = 0;
    const size_t pairs = s.size() / 2;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        even += s[i] == 0;
        odd += s[i + 1] == 0;
    }
    if (pairs < 4) return {};
    if (odd * 3 > pairs && even * 20 < odd) return "UTF-16LE";
    if (even * 3 > pairs && odd * 20 < even) return "UTF-16BE";
    return {};
}

struct TIconvClose {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

bool IconvKnows(const std::string& name) {
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

// uchardet's names that glibc's iconv spells differently or lacks.
std::string IconvName(const std::string& guess) {
    if (guess.empty() || guess == "ASCII") return "CP1252";
    if (guess == "ISO-8859-1") return "CP1252"; // its superset, as Windows files are written
    if (guess == "MAC-CYRILLIC") return "MACCYRILLIC";
    if (guess == "X-ISO-10646-UCS-4-3412" || guess == "X-ISO-10646-UCS-4-2143") return "CP1252";
    return IconvKnows(guess) ? guess : "CP1252";
}

} // namespace

std::string DetectCharset(const std::string& bytes) {
    if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) return "UTF-8";
    if (StartsWith(bytes, "\xFF\xFE", 2)) return "UTF-16LE";
    if (StartsWith(bytes, "\xFE\xFF", 2)) return "UTF-16BE";
    if (std::string wide = Utf16ByZeros(bytes); !wide.empty()) return wide;
    const TUtf8Count u = CountUtf8(bytes);
    if (u.Invalid == 0 || u.Invalid * 10 < u.Sequences) return "UTF-8";
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> det(uchardet_new(),
                                                                                 uchardet_delete);
    if (!det) return "CP1252";
    constexpr size_t chunk = 1 << 16;
    for (size_t at = 0; at < bytes.size(); at += chunk)
        if (uchardet_handle_data(det.get(), bytes.data() + at, std::min(chunk, bytes.size() - at)) != 0)
            break;
    uchardet_data_end(det.get());
    std::string guess = uchardet_get_charset(det.get());
    // Damaged UTF-8 that the guess still reads as such.
    if (guess == "UTF-8" || guess.rfind("UTF-16", 0) == 0 || guess.rfind("UTF-32", 0) == 0) return "UTF-8";
    return IconvName(guess);
}

namespace {

// The length of the well-formed UTF-8 sequence at s[i] (shortest form, no surrogates, at most
// U+10FFFF), 0 when the byte starts none.
size_t Utf8SequenceAt(const std::string& s, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if ((at(i + k) >> 6) != 2) return 0;
    return n;
}

// glibc's iconv copies UTF-8 to UTF-8 without checking it (five-byte forms pass), so text that
// is already UTF-8 is checked here, with the same one mark per byte that starts no character.
std::string CheckedUtf8(const std::string& bytes, int* replaced) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        if (const size_t n = Utf8SequenceAt(bytes, i)) {
            out.append(bytes, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++*replaced;
            ++i;
        }
    }
    return out;
}

} // namespace

std::string ToUtf8(const std::string& bytes, const std::string& from, int* replaced) {
    *replaced = 0;
    if (strcasecmp(from.c_str(), "UTF-8") == 0 || strcasecmp(from.c_str(), "UTF8") == 0)
        return CheckedUtf8(bytes, replaced);
    iconv_t raw = iconv_open("UTF-8", from.c_str());
    if (raw == reinterpret_cast<iconv_t>(-1)) raw = iconv_open("UTF-8", "CP1252");
    std::unique_ptr<void, TIconvClose> cd(raw);
    std::string out;
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t used = 0;
    while (inLeft > 0) {
        char* o = out.data() + used;
        size_t oLeft = out.size() - used;
        const size_t r = iconv(raw, &in, &inLeft, &o, &oLeft);
        used = out.size() - oLeft;
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // A byte that starts no character here (EILSEQ), or a character cut off at the
            // end (EINVAL): mark it and go on with the next byte.
            if (out.size() - used < 3) out.resize(out.size() * 2);
            out.replace(used, 3, "\xEF\xBF\xBD");
            used += 3;
            ++in;
            --inLeft;
            ++*replaced;
            iconv(raw, nullptr, nullptr, nullptr, nullptr);
        }
    }
    out.resize(used);
    return out;
}

TSubtitleText DecodeSubtitle(const std::string& bytes, int windowsCharset) {
    TSubtitleText t;
    const bool marked = StartsWith(bytes, "\xEF\xBB\xBF", 3) || StartsWith(bytes, "\xFF\xFE", 2) ||
                        StartsWith(bytes, "\xFE\xFF", 2);
    const bool detected = windowsCharset == 1 || windowsCharset == 2 || marked;
    t.Charset = detected ? DetectCharset(bytes) : CharacterSetName(windowsCharset);
    const size_t mark = !marked ? 0 : t.Charset == "UTF-8" ? 3 : 2;
    t.Utf8 = ToUtf8(bytes.substr(mark), t.Charset, &t.Replaced);
    // No text: nothing to show, or bytes that are not a subtitle at all.
    size_t controls = 0, visible = 0;
    for (const char ch : t.Utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A)
            ++controls;
        else if (c > 0x20)
            ++visible;
    }
    if (visible == 0)
        t.Problem = "holds no text";
    else if (controls * 100 > t.Utf8.size())
        t.Problem = "is not a text subtitle (it holds binary data)";
    else if (static_cast<size_t>(t.Replaced) * 10 > bytes.size())
        t.Problem = detected ? "is not a text subtitle (it holds binary data)"
                             : "is not written in " + t.Charset + ", the character set chosen for it";
    return t;
}

} // namespace clivora::engine::script
