#pragma once
// The frame server's built-in functions: one table of name, parameters and implementation,
// read like the engine's option table. Parameters are written "type:name", "?" marking an
// optional one; types are c clip, i int, f float (an int is taken), s string, b bool and . any.
// Plug-in functions (ffms2, VSFilter) are listed with their plug-in's name, which LoadPlugin
// checks. Pure functions of their arguments and the evaluator's state; one thread.
#include "engine/script/ScriptValue.h"

#include <string>
#include <vector>

namespace clivora::engine::script {

class TScriptEvaluator;

struct TParamSpec {
    char Type = '.';
    std::string Name; // lower case
    bool Optional = false;
};

// One call: the arguments in the function's parameter order (undefined when not given).
struct TCallContext {
    TScriptEvaluator& Ev;
    std::string Name; // as the table spells it
    int Line = 0, Column = 0;
    std::vector<TScriptValue> Args;
    std::vector<int> ArgLines;

    const TScriptValue& operator[](size_t i) const { return Args[i]; }
    bool Has(size_t i) const { return i < Args.size() && Args[i].Defined(); }
    long long Int(size_t i, long long fallback = 0) const { return Has(i) ? Args[i].AsInt() : fallback; }
    double Float(size_t i, double fallback = 0) const { return Has(i) ? Args[i].AsFloat() : fallback; }
    bool Bool(size_t i, bool fallback = false) const { return Has(i) ? Args[i].AsBool() : fallback; }
    std::string String(size_t i, const std::string& fallback = {}) const {
        return Has(i) ? Args[i].AsString() : fallback;
    }
    const TClip& Clip(size_t i) const { return *Args[i].AsClip(); }
    [[noreturn]] void Fail(const std::string& message) const;
};

struct TFunctionEntry {
    const char* Name;
    const char* Plugin; // "" for the built-in ones
    const char* Params;
    TScriptValue (*Fn)(TCallContext&);
};

// The entry of a name in any case, or null.
const TFunctionEntry* FindBuiltin(const std::string& name);
std::vector<TParamSpec> ParamsOf(const TFunctionEntry& entry);
// Whether a plug-in of this base name (any case) is known.
bool IsKnownPlugin(const std::string& baseName);

// Splices clips (the "+" and "++" operators): video one after the other, each clip's audio cut
// or padded to its video's length so sound stays with its picture. Throws TScriptError at line.
TClipPtr Splice(const TClip& a, const TClip& b, int line, int column);

} // namespace clivora::engine::script
