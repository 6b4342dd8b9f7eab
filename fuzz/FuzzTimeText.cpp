// The time texts: the fixed-position reader and the normaliser of typed text on arbitrary text,
// and the writer on arbitrary times. A normalised text normalises to itself, and a time written
// as text reads back to the same millisecond.
#include "common/TimeText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace clivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)ParseTimeText(text);
    const QString normal = NormalizeTimeText(text);
    if (NormalizeTimeText(normal) != normal) {
        std::fprintf(stderr, "\"%s\" normalises to \"%s\", which normalises again\n", qPrintable(text),
                     qPrintable(normal));
        std::abort();
    }
    if (size >= sizeof(int64_t)) {
        int64_t t = 0;
        std::memcpy(&t, data, sizeof t);
        (void)GetTimeStr(0, t);
        (void)GetTimeStr(1, t);
        const QString written = FormatTimeText(t);
        // Below 100 hours the text has the fixed positions the reader expects.
        const int64_t ms = t / 1000 * 1000;
        if (t >= 0 && t < 100LL * 3600 * 1000000 && ParseTimeText(written) != ms) {
            std::fprintf(stderr, "%lld is written \"%s\" and reads back as %lld\n", static_cast<long long>(t),
                         qPrintable(written), static_cast<long long>(ParseTimeText(written)));
            std::abort();
        }
    }
    return 0;
}
