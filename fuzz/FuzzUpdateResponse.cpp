// The update service's answer on arbitrary bytes: whatever it says, the parsed answer stays
// within what the download trusts (a part count of 1 to the maximum, a size that is never
// negative, a hash that is 64 lower-case hex digits or none).
#include "update/UpdateCheck.h"

#include <cstdio>
#include <cstdlib>

using namespace clivora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TCheckResponse r = ParseCheckResponse(QString::fromUtf8(body));
    bool hex = r.Sha256.isEmpty() || r.Sha256.size() == 64;
    for (QChar c : r.Sha256)
        hex = hex && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
    if (r.ThreadCount < 1 || r.ThreadCount > kMaxUpdateParts || r.Size < 0 || !hex ||
        (!r.Valid && (r.Downloadable() || !r.Url.isEmpty()))) {
        std::fprintf(stderr, "An answer parsed out of bounds: tc %d, size %lld, hash \"%s\"\n", r.ThreadCount,
                     static_cast<long long>(r.Size), qPrintable(r.Sha256));
        std::abort();
    }
    return 0;
}
