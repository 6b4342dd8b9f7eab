#pragma once
// Number rules every part shares: rounding to the nearest integer takes halves to even, and an
// integer text that does not read as one gives a default.
#include <QString>
#include <cmath>
#include <cstdint>

namespace clivora {

inline int64_t RoundHalfEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

inline int ToIntOr(const QString& s, int def) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : def;
}

} // namespace clivora
