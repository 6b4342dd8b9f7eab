#include "engine/script/FilterText.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace clivora::engine::script {

std::string Num(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return Num(static_cast<long long>(value));
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 10);
    return std::string(buf, r.ptr);
}

std::string Num(long long value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

namespace {

// The option string's level: values with anything but plain characters go in single quotes
// (a quote itself is closed, escaped and reopened).
std::string OptionValue(const std::string& v) {
    bool plain = !v.empty();
    for (char c : v)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == '*' ||
              c == '/' || c == '_' || c == '#'))
            plain = false;
    if (plain) return v;
    std::string out = "'";
    for (char c : v) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The graph's level: characters that end or group a filter's arguments are escaped.
std::string GraphEscape(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '\\' || c == '\'' || c == '[' || c == ']' || c == ',' || c == ';' || c == ' ' || c == '\t' ||
            c == '\n' || c == '\r')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

std::string FilterText(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& args) {
    if (args.empty()) return name;
    std::string joined;
    for (const auto& [key, value] : args) {
        if (!joined.empty()) joined += ':';
        if (!key.empty()) joined += key + "=";
        joined += OptionValue(value);
    }
    return name + "=" + GraphEscape(joined);
}

} // namespace clivora::engine::script
