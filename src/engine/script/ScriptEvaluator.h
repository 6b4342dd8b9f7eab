#pragma once
// Runs a parsed frame-server script: case-insensitive variables, user functions (each call with
// its own variables), Eval text run in the caller's variables, import of library scripts,
// try/catch, and calls into the function table (ScriptFunctions). The result is a clip with
// exact properties; sources are opened only to learn them. One evaluator per script, used on
// one thread.
#include "engine/script/ScriptAst.h"
#include "engine/script/ScriptValue.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace clivora::engine::script {

struct TSourceFacts;

class TScriptEvaluator {
public:
    // scriptFolder: where relative paths start until SetWorkingDir; pluginFolder: where
    // import finds the shipped library scripts (DPF.pat) when the working folder lacks them.
    // nesting: how many scripts deep this one is read as a source of another.
    TScriptEvaluator(std::string scriptFolder, std::string pluginFolder, int nesting = 0);
    ~TScriptEvaluator();

    // Parses and runs a script's text. Throws TScriptError for a fault outside try/catch and
    // when the script yields no clip.
    TClipPtr Run(const std::string& text);
    TClipPtr RunFile(const std::string& fileName);
    // The errors try/catch caught while the script ran, in order ("message (line N)").
    const std::vector<std::string>& CaughtErrors() const { return caught_; }

    // For the function table.
    TScriptValue EvalText(const std::string& text, int firstLine);
    TScriptValue Import(const std::string& fileName, int line);
    void SetWorkingDir(const std::string& folder, int line);
    // The folder the script started in (where its private files go).
    const std::string& ScriptFolder() const { return scriptFolder_; }
    // A path as written, relative ones from the working folder.
    std::string Resolve(const std::string& path) const;
    // The opened facts of a media file, read once per script (countFrames: read every packet
    // of the video stream, as an index does, for the exact frame count).
    const TSourceFacts& Facts(const std::string& path, bool countFrames, int line, const char* function);
    void LoadPlugin(const std::string& path, int line);
    // A script given to a source function, evaluated as a source of its own (once per script):
    // its clip, subtitles included. Errors outside its try/catch become an error of function
    // naming the script; errors its try/catch caught are this script's caught errors as well,
    // so a task reading it fails with their reason.
    static bool IsScript(const std::string& path);
    TClipPtr ScriptClip(const std::string& path, int line, const char* function);

private:
    using TScope = std::unordered_map<std::string, TScriptValue>;
    struct TReturn {
        TScriptValue Value;
    };

    std::optional<TScriptValue> Exec(const TStmtList& list, TScope& scope);
    void Define(const TStmtList& list);
    // Evaluates e within the step and stack budgets; EvalNode does the work.
    TScriptValue Eval(const TExpr& e, TScope& scope);
    TScriptValue EvalNode(const TExpr& e, TScope& scope);
    TScriptValue Binary(const TExpr& e, TScope& scope);
    TScriptValue Call(const TExpr& e, TScope& scope);
    TScriptValue CallUser(const TStmt& fn, const TExpr& call, std::vector<TScriptValue>& positional,
                          std::vector<std::pair<std::string, TScriptValue>>& named);
    const TScriptValue* Lookup(const std::string& lowerName, TScope& scope) const;
    static TClipPtr ClipResult(const TScriptValue& v, int line);

    std::vector<std::string> caught_;
    std::string scriptFolder_;
    std::string workingDir_;
    std::string pluginFolder_;
    TScope globals_;
    TScope* current_ = &globals_;                             // the variables Eval's text runs in
    std::unordered_map<std::string, const TStmt*> functions_; // lower-case name -> definition
    std::vector<std::unique_ptr<TScriptProgram>> programs_;   // keeps definitions alive
    std::map<std::string, std::unique_ptr<TSourceFacts>> facts_;
    std::map<std::string, TClipPtr> scripts_; // scripts read as sources, by resolved path
    int nesting_ = 0;
    int depth_ = 0;
    // Work done so far (expressions evaluated, string bytes made) against the script's budget.
    long long steps_ = 0;
    // Where Run started on the stack and how far below that evaluation may go.
    const char* stackTop_ = nullptr;
    size_t stackRoom_ = 0;
};

std::string Lower(std::string text);

} // namespace clivora::engine::script
