/*
 * Runs a parsed frame-server script and yields the clip it returns. Run parses the text, Define
 * registers every function first, and Exec walks the statements, sending each expression through
 * Eval. Eval guards stack depth, a step budget and string length before EvalNode does the work.
 * Call binds arguments to a user function (functions_) or a built-in (FindBuiltin), checking
 * types. Programs stay alive in programs_ because functions_ points into them; globals_, current_,
 * caught_ and the facts_ and scripts_ caches are shared by every call, and a script read as a
 * source runs in a fresh evaluator one nesting level deeper.
 */
#include "engine/script/ScriptEvaluator.h"

#include "engine/BoundedFile.h"
#include "engine/EngineError.h"
#include "engine/Logger.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptFunctions.h"
#include "engine/script/ScriptParser.h"
#include "engine/script/SourceFacts.h"

#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <strings.h>
#include <sstream>
#include <sys/stat.h>

namespace clivora::engine::script {
namespace {

// Function calls nested this deep are taken for endless recursion.
constexpr int kMaxDepth = 200;
// Scripts read as sources of scripts this deep are taken for scripts that read each other.
constexpr int kMaxNesting = 8;
// A script has no loops, but recursion can branch: past this much work (one step per expression,
// one per 256 bytes of string made) it is taken for a script that never ends.
constexpr long long kMaxSteps = 1000000;
// For example, a string of the full 1 << 20 characters costs 4096 steps on top of its one step as
// an expression.
constexpr size_t kStringBytesPerStep = 256;
// Strings are file names, texts and Eval's scripts; one this long is runaway doubling.
constexpr size_t kMaxStringLength = 1 << 20;
// The language's integers are 32-bit, as its number literals are.
constexpr long long kMinInt = -2147483648LL, kMaxInt = 2147483647LL;

// Half of what is left of this thread's stack below here: evaluation recurses once per level of
// the script's nesting, and what remains is for the parser, FFmpeg's probing and the libraries.
size_t StackRoom(const char* here) {
    // Used when the stack cannot be read, so the depth guard still has a limit.
    constexpr size_t kFallback = 1 << 20;
    pthread_attr_t attr;
    // pthread_getattr_np reports the calling thread's real stack, including the main thread's.
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return kFallback;
    void* low = nullptr;
    size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    const char* bottom = static_cast<const char*>(low);
    // The stack grows down from the top toward low, so here - bottom is what is left; for example,
    // a frame 6 MiB above the bottom gives 3 MiB of room.
    if (!ok || here <= bottom || here > bottom + size) return kFallback;
    return static_cast<size_t>(here - bottom) / 2;
}

// Any kind of entry counts, and stat follows symbolic links.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A script's text; why not in *why (a pipe, a device, a folder or a file beyond a script's size
// is refused at once rather than waited for or read without end).
std::string ReadText(const std::string& path, std::string* why) {
    std::string text;
    // Callers take an empty Reason as success and use text only then.
    const TFileCheck check = ReadBoundedFile(path, TFileKind::Script, text);
    *why = check.Reason;
    return text;
}

// Marked noreturn so EvalNode's cases and the end of Call need no return after it.
[[noreturn]] void Fail(const std::string& message, const TExpr& at) {
    throw TScriptError(message, at.Line, at.Column);
}

// Any letter but these five, such as the '.' TypeLetter gives to "val", accepts every value.
bool TypeFits(char type, const TScriptValue& v) {
    switch (type) {
    case 'c':
        return v.IsClip();
    case 'i':
        return v.IsInt();
    case 'f':
        return v.IsFloat();
    case 's':
        return v.IsString();
    case 'b':
        return v.IsBool();
    default:
        return true;
    }
}

// The word used in argument messages, matching the letters TypeFits checks.
const char* TypeWord(char type) {
    switch (type) {
    case 'c':
        return "clip";
    case 'i':
        return "int";
    case 'f':
        return "float";
    case 's':
        return "string";
    case 'b':
        return "bool";
    default:
        return "value";
    }
}

// Turns a user function's declared parameter type into TypeFits' letter; an unknown type accepts
// anything.
char TypeLetter(const std::string& type) {
    if (type == "clip") return 'c';
    if (type == "int") return 'i';
    if (type == "float") return 'f';
    if (type == "string") return 's';
    if (type == "bool") return 'b';
    return '.';
}

} // namespace

// Names of variables, functions and named arguments are matched only after this, so the language
// ignores their case.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Both folders start as the script's own; SetWorkingDir later changes only workingDir_.
TScriptEvaluator::TScriptEvaluator(std::string scriptFolder, std::string pluginFolder, int nesting)
    : scriptFolder_(scriptFolder), workingDir_(std::move(scriptFolder)), pluginFolder_(std::move(pluginFolder)),
      nesting_(nesting) {}

TScriptEvaluator::~TScriptEvaluator() = default;

TClipPtr TScriptEvaluator::RunFile(const std::string& fileName) {
    std::string why;
    const std::string text = ReadText(fileName, &why);
    if (!why.empty()) throw TScriptError("Cannot read the script " + fileName + ": " + why, 0);
    return Run(text);
}

TClipPtr TScriptEvaluator::Run(const std::string& text) {
    // Eval measures stack use from this frame.
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    struct TStackTop {
        const char*& Top;
        const char* Saved;
        // Only the outermost Run sets the top; a Run entered during another keeps the outer top
        // and room, and the destructor restores them even when the script throws.
        TStackTop(const char*& top, const char* now) : Top(top), Saved(top) {
            if (!Top) Top = now;
        }
        ~TStackTop() { Top = Saved; }
    } top(stackTop_, here);
    if (top.Saved == nullptr) stackRoom_ = StackRoom(here);
    // The program is kept for the evaluator's life: functions_ holds raw pointers to its
    // statements.
    programs_.push_back(std::make_unique<TScriptProgram>(TScriptParser::Parse(text)));
    const TScriptProgram& program = *programs_.back();
    // Define runs before Exec, so a function can be called above the line that defines it.
    Define(program.Statements);
    std::optional<TScriptValue> result = Exec(program.Statements, globals_);
    // Without a return, the script's value is the last clip a bare expression left in "last".
    if (!result) {
        auto last = globals_.find("last");
        if (last != globals_.end()) result = last->second;
    }
    const int line = program.Statements.empty() ? 1 : program.Statements.back()->Line;
    if (!result || !result->IsClip())
        throw TScriptError("The script's return value was not a video clip", line);
    return result->AsClip();
}

// The same check as the end of Run, for a value produced elsewhere.
TClipPtr TScriptEvaluator::ClipResult(const TScriptValue& v, int line) {
    if (!v.IsClip()) throw TScriptError("The script's return value was not a video clip", line);
    return v.AsClip();
}

// Functions are known from the start of the text that defines them, wherever they stand.
void TScriptEvaluator::Define(const TStmtList& list) {
    // Functions inside try and catch blocks are registered too, but not those inside a function
    // body; a later definition of a name (in any case) replaces an earlier one.
    for (const TStmtPtr& s : list) {
        if (s->Kind == TStmtKind::Function)
            functions_[Lower(s->Name)] = s.get();
        else if (s->Kind == TStmtKind::Try) {
            Define(s->Body);
            Define(s->Catch);
        }
    }
}

// Returns the value of the first return reached, also one inside a try or catch block, and nullopt
// when the list ends without one.
std::optional<TScriptValue> TScriptEvaluator::Exec(const TStmtList& list, TScope& scope) {
    for (const TStmtPtr& sp : list) {
        const TStmt& s = *sp;
        switch (s.Kind) {
        case TStmtKind::Function:
            // Already registered by Define.
            break;
        case TStmtKind::Return:
            return Eval(*s.Value, scope);
        case TStmtKind::Assign: {
            TScriptValue v = Eval(*s.Value, scope);
            (s.Global ? globals_ : scope)[Lower(s.Name)] = std::move(v);
            break;
        }
        case TStmtKind::Expr: {
            TScriptValue v = Eval(*s.Value, scope);
            // Only a clip becomes "last"; a bare number or string is evaluated and dropped.
            if (v.IsClip()) scope["last"] = std::move(v);
            break;
        }
        case TStmtKind::Try: {
            std::string message;
            try {
                // Statements of the body that ran before an error keep their effect on the scope.
                if (std::optional<TScriptValue> r = Exec(s.Body, scope)) return r;
                break;
            } catch (const TScriptError& e) {
                // Script errors carry their line in the message the catch branch sees.
                message = std::string(e.what()) + " (line " + std::to_string(e.Line()) + ")";
            } catch (const std::exception& e) {
                message = e.what();
            }
            TFFLogger::Instance().Log(TLogLevel::llWarning,
                                      "Script error, the catch branch runs: " + message);
            // Kept for CaughtErrors, so a reader of this script can learn of errors a catch
            // swallowed.
            caught_.push_back(message);
            // The catch variable is a string in the current scope, stored under its lower-case
            // name.
            scope[Lower(s.Name)] = TScriptValue(message);
            if (std::optional<TScriptValue> r = Exec(s.Catch, scope)) return r;
            break;
        }
        }
    }
    return std::nullopt;
}

// The caller's scope first, then the globals; at the top level both are globals_.
const TScriptValue* TScriptEvaluator::Lookup(const std::string& lowerName, TScope& scope) const {
    auto it = scope.find(lowerName);
    if (it != scope.end()) return &it->second;
    auto g = globals_.find(lowerName);
    return g != globals_.end() ? &g->second : nullptr;
}

TScriptValue TScriptEvaluator::Eval(const TExpr& e, TScope& scope) {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    // Bytes of stack used since Run began; outside Run there is no top, so no check.
    const ptrdiff_t used = stackTop_ ? stackTop_ - here : 0;
    if (used > 0 && static_cast<size_t>(used) > stackRoom_)
        Fail("Script error: the script nests too deeply", e);
    // One step per expression evaluated, counted across everything this evaluator runs.
    if (++steps_ > kMaxSteps) Fail("Script error: the script does too much work (endless recursion?)", e);
    TScriptValue v = EvalNode(e, scope);
    if (v.IsString()) {
        const size_t n = v.AsString().size();
        if (n > kMaxStringLength)
            Fail("Script error: a string longer than " + std::to_string(kMaxStringLength) + " characters", e);
        // For example, a string of 600 characters adds 2 steps.
        steps_ += static_cast<long long>(n / kStringBytesPerStep);
    }
    return v;
}

TScriptValue TScriptEvaluator::EvalNode(const TExpr& e, TScope& scope) {
    switch (e.Kind) {
    case TExprKind::Int:
        return TScriptValue(e.IntValue);
    case TExprKind::Float:
        return TScriptValue(e.FloatValue);
    case TExprKind::String:
        return TScriptValue(e.Text);
    case TExprKind::Bool:
        return TScriptValue(e.IntValue != 0);
    case TExprKind::Name: {
        // A variable hides a function of the same name.
        if (const TScriptValue* v = Lookup(Lower(e.Text), scope)) return *v;
        return Call(e, scope); // a function called without parentheses
    }
    case TExprKind::Call:
        return Call(e, scope);
    case TExprKind::Unary: {
        TScriptValue v = Eval(*e.Left, scope);
        if (e.Text == "!") {
            if (!v.IsBool()) Fail("Script error: \"!\" needs a bool, not " + std::string(v.TypeName()), e);
            return TScriptValue(!v.AsBool());
        }
        if (v.IsInt()) {
            // For example, -(-2147483648) is 2147483648, past kMaxInt, and fails; unary "+" keeps
            // the value.
            const long long r = e.Text == "-" ? -v.AsInt() : v.AsInt();
            if (r < kMinInt || r > kMaxInt)
                Fail("Script error: the number " + std::to_string(r) + " is too large", e);
            return TScriptValue(r);
        }
        if (v.IsFloat()) return TScriptValue(e.Text == "-" ? -v.AsFloat() : v.AsFloat());
        Fail("Script error: \"" + e.Text + "\" needs a number, not " + std::string(v.TypeName()), e);
    }
    case TExprKind::Binary:
        return Binary(e, scope);
    case TExprKind::Ternary: {
        TScriptValue c = Eval(*e.Left, scope);
        if (!c.IsBool())
            Fail("Script error: the condition before \"?\" must be a bool, not " + std::string(c.TypeName()),
                 e);
        // Only the chosen branch is evaluated.
        return Eval(c.AsBool() ? *e.Right : *e.Third, scope);
    }
    }
    Fail("Script error: unknown expression", e);
}

TScriptValue TScriptEvaluator::Binary(const TExpr& e, TScope& scope) {
    const std::string& op = e.Text;
    if (op == "&&" || op == "||") {
        TScriptValue a = Eval(*e.Left, scope);
        if (!a.IsBool())
            Fail("Script error: \"" + op + "\" needs bools, not " + std::string(a.TypeName()), e);
        // Short-circuit: "&&" with false and "||" with true return the left side without
        // evaluating the right.
        if ((op == "&&") != a.AsBool()) return a;
        TScriptValue b = Eval(*e.Right, scope);
        if (!b.IsBool())
            Fail("Script error: \"" + op + "\" needs bools, not " + std::string(b.TypeName()), e);
        return b;
    }
    TScriptValue a = Eval(*e.Left, scope);
    TScriptValue b = Eval(*e.Right, scope);
    auto mismatch = [&]() {
        Fail("Script error: \"" + op + "\" cannot take " + a.TypeName() + " and " + b.TypeName(), e);
    };
    if (op == "+" || op == "++") {
        // "+" and "++" splice two clips; "+" also joins two strings, while "++" on strings falls
        // through to a mismatch.
        if (a.IsClip() && b.IsClip()) return TScriptValue(Splice(*a.AsClip(), *b.AsClip(), e.Line, e.Column));
        if (op == "+" && a.IsString() && b.IsString()) return TScriptValue(a.AsString() + b.AsString());
    }
    if (op == "==" || op == "!=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
        int cmp = 0;
        // An int also answers IsFloat here, as the tests below rely on; two ints compare exactly,
        // a mix compares as doubles.
        if (a.IsFloat() && b.IsFloat()) {
            if (a.IsInt() && b.IsInt())
                cmp = a.AsInt() < b.AsInt() ? -1 : a.AsInt() > b.AsInt();
            else
                cmp = a.AsFloat() < b.AsFloat() ? -1 : a.AsFloat() > b.AsFloat();
        } else if (a.IsString() && b.IsString()) {
            // Strings compare without regard to case: "ABC" == "abc" is true.
            const std::string la = Lower(a.AsString()), lb = Lower(b.AsString());
            cmp = la < lb ? -1 : la > lb;
        } else if (a.IsBool() && b.IsBool() && (op == "==" || op == "!=" || op == "<>")) {
            // Bools take only equality; cmp is 1 when they differ.
            cmp = a.AsBool() != b.AsBool();
        } else if (a.IsClip() && b.IsClip() && (op == "==" || op == "!=" || op == "<>")) {
            // Clips are equal only when they are the same shared object, such as a variable
            // compared with itself or one script read twice.
            cmp = a.AsClip() != b.AsClip();
        } else {
            mismatch();
        }
        if (op == "==") return TScriptValue(cmp == 0);
        if (op == "!=" || op == "<>") return TScriptValue(cmp != 0);
        if (op == "<") return TScriptValue(cmp < 0);
        if (op == ">") return TScriptValue(cmp > 0);
        if (op == "<=") return TScriptValue(cmp <= 0);
        return TScriptValue(cmp >= 0);
    }
    if (!a.IsFloat() || !b.IsFloat()) mismatch();
    if (a.IsInt() && b.IsInt()) {
        // Both are 32-bit, so none of these overflows 64 bits; the result must fit 32 again.
        const long long x = a.AsInt(), y = b.AsInt();
        // Values from outside the language's range are refused before the arithmetic.
        if (x < kMinInt || x > kMaxInt || y < kMinInt || y > kMaxInt)
            Fail("Script error: \"" + op + "\" takes numbers of 32 bits", e);
        // Only integers refuse zero; float division follows IEEE and gives infinity or NaN.
        if ((op == "/" || op == "%") && y == 0) Fail("Script error: division by zero", e);
        long long r = 0;
        if (op == "+")
            r = x + y;
        else if (op == "-")
            r = x - y;
        else if (op == "*")
            r = x * y;
        else if (op == "/")
            r = x / y;
        else if (op == "%")
            r = x % y;
        else
            mismatch();
        // For example, 65536 * 65536 is 4294967296 and -2147483648 / -1 is 2147483648; both fail
        // here.
        if (r < kMinInt || r > kMaxInt)
            Fail("Script error: the result of \"" + op + "\" is too large (" + std::to_string(r) + ")", e);
        return TScriptValue(r);
    } else {
        const double x = a.AsFloat(), y = b.AsFloat();
        if (op == "+") return TScriptValue(x + y);
        if (op == "-") return TScriptValue(x - y);
        if (op == "*") return TScriptValue(x * y);
        if (op == "/") return TScriptValue(x / y);
        // fmod keeps the sign of x: fmod(-7.5, 2) is -1.5.
        if (op == "%") return TScriptValue(std::fmod(x, y));
    }
    mismatch();
    return {};
}

TScriptValue TScriptEvaluator::Call(const TExpr& e, TScope& scope) {
    std::vector<TScriptValue> positional;
    std::vector<std::pair<std::string, TScriptValue>> named;
    std::vector<int> lines;
    // All arguments are evaluated left to right before the function is looked up.
    for (const TArg& a : e.Args) {
        TScriptValue v = Eval(*a.Value, scope);
        if (a.Name.empty()) {
            positional.push_back(std::move(v));
            lines.push_back(a.Value->Line);
        } else {
            named.emplace_back(Lower(a.Name), std::move(v));
        }
    }
    const std::string lname = Lower(e.Text);
    if (depth_ >= kMaxDepth)
        Fail("Script error: functions call each other too deeply (endless recursion?)", e);
    // The destructor lowers the depth again when the call throws, so a caught error leaves the
    // count right.
    struct TDepth {
        int& d;
        explicit TDepth(int& x) : d(x) { ++d; }
        ~TDepth() { --d; }
    } depth(depth_);

    auto user = functions_.find(lname);
    // A user function shadows a built-in of the same name in any case.
    if (user != functions_.end()) return CallUser(*user->second, e, positional, named);

    const TFunctionEntry* entry = FindBuiltin(lname);
    if (!entry) {
        // A bare name that is neither variable nor function gets its own message.
        if (e.Kind == TExprKind::Name) Fail("I don't know what \"" + e.Text + "\" means", e);
        Fail("Script error: there is no function named \"" + e.Text + "\"", e);
    }
    const std::vector<TParamSpec> params = ParamsOf(*entry);
    TCallContext ctx{*this, entry->Name, e.Line, e.Column, {}, {}};
    ctx.Args.resize(params.size());
    // Each argument's line defaults to the call's; positional ones get their own line below.
    ctx.ArgLines.assign(params.size(), e.Line);
    if (positional.size() > params.size())
        Fail(std::string(entry->Name) + ": too many arguments (it takes " + std::to_string(params.size()) +
                 ")",
             e);
    for (size_t i = 0; i < positional.size(); ++i) {
        if (!TypeFits(params[i].Type, positional[i]))
            Fail(std::string(entry->Name) + ": argument " + std::to_string(i + 1) + " must be " +
                     TypeWord(params[i].Type) + ", not " + positional[i].TypeName(),
                 e);
        ctx.Args[i] = std::move(positional[i]);
        ctx.ArgLines[i] = lines[i];
    }
    // Not a structured binding: clang 14 cannot capture one in the lambda below.
    for (auto& arg : named) {
        // The name is already lower-case and is compared exactly with the built-in's parameter
        // names.
        const std::string& name = arg.first;
        TScriptValue& value = arg.second;
        auto p =
            std::find_if(params.begin(), params.end(), [&](const TParamSpec& s) { return s.Name == name; });
        if (p == params.end()) Fail(std::string(entry->Name) + " has no argument named \"" + name + "\"", e);
        const size_t i = static_cast<size_t>(p - params.begin());
        if (!TypeFits(p->Type, value))
            Fail(std::string(entry->Name) + ": argument \"" + name + "\" must be " + TypeWord(p->Type) +
                     ", not " + value.TypeName(),
                 e);
        // A named argument for a slot already filled positionally replaces it; a repeated name
        // keeps the last value.
        ctx.Args[i] = std::move(value);
    }
    // A slot no argument reached stays undefined, which only optional parameters allow.
    for (size_t i = 0; i < params.size(); ++i)
        if (!params[i].Optional && !ctx.Args[i].Defined())
            Fail(std::string(entry->Name) + ": the argument \"" + params[i].Name + "\" is missing", e);
    try {
        TScriptValue r = entry->Fn(ctx);
        // Built-in results are held to the language's 32-bit ints like every other int.
        if (r.IsInt() && (r.AsInt() < kMinInt || r.AsInt() > kMaxInt))
            Fail(std::string(entry->Name) + ": the result " + std::to_string(r.AsInt()) +
                     " is too large for an int",
                 e);
        return r;
    } catch (const TScriptError&) {
        // A script error keeps its own line and message unchanged.
        throw;
    } catch (const std::exception& ex) {
        // A source that cannot be read and the like: the call's own line.
        Fail(std::string(entry->Name) + ": " + ex.what(), e);
    }
}

TScriptValue TScriptEvaluator::CallUser(const TStmt& fn, const TExpr& call,
                                        std::vector<TScriptValue>& positional,
                                        std::vector<std::pair<std::string, TScriptValue>>& named) {
    if (positional.size() > fn.Params.size())
        Fail(fn.Name + ": too many arguments (it takes " + std::to_string(fn.Params.size()) + ")", call);
    // A fresh scope: the function sees its parameters and the globals, never the caller's
    // variables.
    TScope locals;
    std::vector<bool> given(fn.Params.size(), false);
    for (size_t i = 0; i < positional.size(); ++i) {
        const TParam& p = fn.Params[i];
        if (!TypeFits(TypeLetter(p.Type), positional[i]))
            Fail(fn.Name + ": argument " + std::to_string(i + 1) + " must be " + p.Type + ", not " +
                     positional[i].TypeName(),
                 call);
        locals[Lower(p.Name)] = std::move(positional[i]);
        given[i] = true;
    }
    for (auto& arg : named) {
        const std::string& name = arg.first;
        TScriptValue& value = arg.second;
        auto p = std::find_if(fn.Params.begin(), fn.Params.end(),
                              [&](const TParam& s) { return Lower(s.Name) == name; });
        if (p == fn.Params.end()) Fail(fn.Name + " has no argument named \"" + name + "\"", call);
        if (!TypeFits(TypeLetter(p->Type), value))
            Fail(fn.Name + ": argument \"" + name + "\" must be " + p->Type + ", not " + value.TypeName(),
                 call);
        given[static_cast<size_t>(p - fn.Params.begin())] = true;
        locals[name] = std::move(value);
    }
    for (size_t i = 0; i < fn.Params.size(); ++i)
        if (!given[i]) {
            if (!fn.Params[i].Optional)
                Fail(fn.Name + ": the argument \"" + fn.Params[i].Name + "\" is missing", call);
            // An optional parameter not given is present but undefined, so the body can look it
            // up.
            locals[Lower(fn.Params[i].Name)] = TScriptValue();
        }
    struct TCurrent {
        TScope*& ref;
        TScope* saved;
        // Points current_ at the locals so EvalText inside the body runs in them; the destructor
        // restores the caller's scope even on an error.
        TCurrent(TScope*& r, TScope* now) : ref(r), saved(r) { ref = now; }
        ~TCurrent() { ref = saved; }
    } current(current_, &locals);
    std::optional<TScriptValue> r = Exec(fn.Body, locals);
    // The function's value is its return, else its own "last", else an undefined value.
    if (r) return *r;
    auto last = locals.find("last");
    return last != locals.end() ? last->second : TScriptValue();
}

TScriptValue TScriptEvaluator::EvalText(const std::string& text, int firstLine) {
    // Lines of Eval's text count from the line its string starts on.
    programs_.push_back(std::make_unique<TScriptProgram>(TScriptParser::Parse(text, firstLine)));
    const TScriptProgram& program = *programs_.back();
    Define(program.Statements);
    // Eval runs in the variables of whoever calls it; at the top level that is the script's.
    TScope& scope = *current_;
    std::optional<TScriptValue> r = Exec(program.Statements, scope);
    if (r) return *r;
    auto last = scope.find("last");
    return last != scope.end() ? last->second : TScriptValue();
}

// Looks in the working folder, then, for a bare file name, in the plug-in folder; runs in the
// globals, so its variables and functions stay for the rest of the script.
TScriptValue TScriptEvaluator::Import(const std::string& fileName, int line) {
    std::string path = Resolve(fileName);
    if (!Exists(path) && !pluginFolder_.empty() && fileName.find('/') == std::string::npos)
        path = pluginFolder_ + "/" + fileName;
    std::string why;
    const std::string text = ReadText(path, &why);
    if (!why.empty()) throw TScriptError("Import: cannot open \"" + fileName + "\": " + why, line);
    programs_.push_back(std::make_unique<TScriptProgram>(TScriptParser::Parse(text)));
    const TScriptProgram& program = *programs_.back();
    Define(program.Statements);
    std::optional<TScriptValue> r = Exec(program.Statements, globals_);
    // Unlike Run, no "last" fallback: without a return the value is undefined.
    return r ? *r : TScriptValue();
}

// Only later relative paths see the new folder; paths already resolved keep the old one.
void TScriptEvaluator::SetWorkingDir(const std::string& folder, int line) {
    std::string dir = folder;
    if (!IsDir(dir)) {
        // A folder written the Windows way ("...\Plugins\") names the same folder here.
        std::string slashed = dir;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        if (IsDir(slashed))
            dir = slashed;
        else
            throw TScriptError("SetWorkingDir: cannot find the folder \"" + folder + "\"", line);
    }
    workingDir_ = dir;
}

std::string TScriptEvaluator::Resolve(const std::string& path) const {
    // Absolute and empty paths stay as they are; "b.avi" in "/a" or "/a/" becomes "/a/b.avi".
    if (path.empty() || path[0] == '/' || workingDir_.empty()) return path;
    return workingDir_ + (workingDir_.back() == '/' ? "" : "/") + path;
}

const TSourceFacts& TScriptEvaluator::Facts(const std::string& path, bool countFrames, int line,
                                            const char* function) {
    const std::string resolved = Resolve(path);
    // Keyed by the resolved path; an entry probed without counting frames is probed again when a
    // count is asked for.
    auto it = facts_.find(resolved);
    if (it != facts_.end() && (!countFrames || it->second->FramesCounted)) return *it->second;
    if (path.empty()) throw TScriptError(std::string(function) + ": no file name given", line);
    // A pipe, a device or a folder is refused here, for what it is, before anything opens it.
    if (const TFileCheck check = CheckRegularFile(resolved); !check.Ok())
        throw TScriptError(std::string(function) + ": cannot open \"" + path + "\": " +
                               (check.Problem == TFileProblem::Missing ? "No such file or directory" : check.Reason),
                           line);
    try {
        // Held by unique_ptr so the returned reference does not move when the map grows.
        auto facts = std::make_unique<TSourceFacts>(ProbeSource(resolved, countFrames));
        const TSourceFacts& ref = *facts;
        facts_[resolved] = std::move(facts);
        return ref;
    } catch (const std::exception& e) {
        // Probe failures become script errors at the calling line.
        throw TScriptError(std::string(function) + ": " + e.what(), line);
    }
}

bool TScriptEvaluator::IsScript(const std::string& path) {
    // Case-insensitive: "A.AVS" counts as a script.
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".avs") == 0;
}

TClipPtr TScriptEvaluator::ScriptClip(const std::string& path, int line, const char* function) {
    const std::string resolved = Resolve(path);
    // A script read twice yields the same shared clip, so the two compare equal.
    if (auto it = scripts_.find(resolved); it != scripts_.end()) return it->second;
    const std::string named = std::string(function) + ": the script \"" + path + "\"";
    // An evaluator at nesting 7 or more refuses to read further scripts.
    if (nesting_ + 1 >= kMaxNesting)
        throw TScriptError(named + " is read by scripts " + std::to_string(kMaxNesting) +
                               " deep (do the scripts read each other?)",
                           line);
    if (const TFileCheck check = CheckRegularFile(resolved); !check.Ok())
        throw TScriptError(named + " cannot be opened: " + check.Reason, line);
    const size_t slash = resolved.find_last_of('/');
    // For example, "x.avs" runs in ".", "/x.avs" in "/", and "/a/b/x.avs" in "/a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
    // The inner evaluator has its own globals, functions, caches, step and depth counts, with
    // relative paths taken from the script's folder.
    TScriptEvaluator inner(folder, pluginFolder_, nesting_ + 1);
    TClipPtr clip;
    try {
        clip = inner.RunFile(resolved);
    } catch (const TScriptError& e) {
        // Located adds the inner script's name and line to its message.
        throw TScriptError(named + " fails: " + e.Located(resolved), line);
    } catch (const std::exception& e) {
        throw TScriptError(named + " fails: " + e.what(), line);
    }
    for (const std::string& caught : inner.CaughtErrors())
        caught_.push_back("the script \"" + path + "\": " + caught);
    // Only successes are cached; a failing script is read again the next time.
    scripts_[resolved] = clip;
    return clip;
}

void TScriptEvaluator::LoadPlugin(const std::string& path, int line) {
    std::string base = path;
    // Keeps the name without folders (either slash) or last extension: "C:\P\foo.dll" becomes
    // "foo", while ".x" stays whole since dot is 0.
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    // Nothing is loaded here; an unknown name fails and a known one returns quietly.
    if (!IsKnownPlugin(base)) throw TScriptError("LoadPlugin: unknown plug-in \"" + path + "\"", line);
}

} // namespace clivora::engine::script
