#pragma once
// The syntax tree of a frame-server script. Every node keeps the line and column it starts at,
// for messages. Trees are built by TScriptParser and owned by whoever holds the TScriptProgram;
// nodes are immutable once built and may be read from any thread.
#include <memory>
#include <string>
#include <vector>

namespace clivora::engine::script {

struct TExpr;
struct TStmt;
using TExprPtr = std::unique_ptr<TExpr>;
using TStmtPtr = std::unique_ptr<TStmt>;
using TStmtList = std::vector<TStmtPtr>;

struct TArg {
    std::string Name; // empty for a positional argument
    TExprPtr Value;
};

enum class TExprKind {
    Int,     // IntValue
    Float,   // FloatValue
    String,  // Text
    Bool,    // IntValue 0/1
    Name,    // Text: a variable, or a function called without parentheses
    Call,    // Text(Args); a method call has the object as its first argument
    Unary,   // Op Left
    Binary,  // Left Op Right
    Ternary, // Left ? Right : Third
};

struct TExpr {
    TExprKind Kind = TExprKind::Int;
    int Line = 0, Column = 0;
    long long IntValue = 0;
    double FloatValue = 0;
    std::string Text;    // string value, name, or operator
    bool Parens = false; // a call written with parentheses (a bare name may still be a call)
    int Depth = 1;       // levels of the tree from here down (evaluation and release recurse so deep)
    std::vector<TArg> Args;
    TExprPtr Left, Right, Third;
};

struct TParam {
    std::string Type; // clip, int, float, string, bool, val (lower case)
    std::string Name;
    bool Optional = false; // written as "name" in quotes
};

enum class TStmtKind {
    Expr,     // a bare expression: its value becomes "last"
    Assign,   // Name = Value
    Return,   // return Value
    Function, // function Name(Params) { Body }
    Try,      // try { Body } catch(Name) { Catch }
};

struct TStmt {
    TStmtKind Kind = TStmtKind::Expr;
    int Line = 0, Column = 0;
    std::string Name;
    bool Global = false; // "global name = ..."
    TExprPtr Value;
    std::vector<TParam> Params;
    TStmtList Body;
    TStmtList Catch;
};

// A parsed script (or Eval text): its statements in order.
struct TScriptProgram {
    TStmtList Statements;
};

} // namespace clivora::engine::script
