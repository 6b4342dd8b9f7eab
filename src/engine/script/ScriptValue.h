#pragma once
// A value of the frame server's language: nothing (an undefined optional argument), a boolean,
// an integer, a float, a string or a clip. Copies are cheap (clips are shared).
#include "engine/script/ClipValue.h"

#include <string>
#include <variant>

namespace clivora::engine::script {

class TScriptValue {
public:
    TScriptValue() = default;
    TScriptValue(bool b) : v_(b) {}
    TScriptValue(int i) : v_(static_cast<long long>(i)) {}
    TScriptValue(long long i) : v_(i) {}
    TScriptValue(double f) : v_(f) {}
    TScriptValue(std::string s) : v_(std::move(s)) {}
    TScriptValue(const char* s) : v_(std::string(s)) {}
    TScriptValue(TClipPtr c) : v_(std::move(c)) {}

    bool Defined() const { return !std::holds_alternative<std::monostate>(v_); }
    bool IsBool() const { return std::holds_alternative<bool>(v_); }
    bool IsInt() const { return std::holds_alternative<long long>(v_); }
    bool IsFloat() const { return std::holds_alternative<double>(v_) || IsInt(); }
    bool IsString() const { return std::holds_alternative<std::string>(v_); }
    bool IsClip() const { return std::holds_alternative<TClipPtr>(v_); }

    bool AsBool() const { return std::get<bool>(v_); }
    long long AsInt() const { return std::get<long long>(v_); }
    double AsFloat() const { return IsInt() ? static_cast<double>(AsInt()) : std::get<double>(v_); }
    const std::string& AsString() const { return std::get<std::string>(v_); }
    const TClipPtr& AsClip() const { return std::get<TClipPtr>(v_); }

    // "int", "float", "string", "bool", "clip" or "undefined", for messages.
    const char* TypeName() const {
        static const char* const names[] = {"undefined", "bool", "int", "float", "string", "clip"};
        return names[v_.index()];
    }

private:
    std::variant<std::monostate, bool, long long, double, std::string, TClipPtr> v_;
};

} // namespace clivora::engine::script
