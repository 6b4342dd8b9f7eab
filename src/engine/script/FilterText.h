#pragma once
// Writes one libavfilter filter with its arguments as graph text, escaped for both levels the
// graph parser reads (the filter's option string, then the graph), so that file names and
// texts with any characters survive. Pure; any thread.
#include <string>
#include <utility>
#include <vector>

namespace clivora::engine::script {

// A number as FFmpeg reads it, whatever the process locale says about decimal points.
std::string Num(double value);
std::string Num(long long value);
inline std::string Num(int value) {
    return Num(static_cast<long long>(value));
}

// name=key1=value1:key2=value2 (a pair with an empty key is positional).
std::string FilterText(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& args = {});

} // namespace clivora::engine::script
