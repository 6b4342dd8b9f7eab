#pragma once
// Parses a frame-server script into its syntax tree: statements one per line, assignments,
// return, function definitions, try/catch, and expressions with the ternary, logical,
// comparison, arithmetic and splice operators, calls with named arguments, method chains and
// calls without parentheses. Names keep their spelling; case is ignored later. Pure; any thread.
#include "engine/script/ScriptAst.h"
#include "engine/script/ScriptLexer.h"

namespace clivora::engine::script {

class TScriptParser {
public:
    // Throws TScriptError with the line of the first fault.
    static TScriptProgram Parse(const std::string& text, int firstLine = 1);

private:
    explicit TScriptParser(std::vector<TToken> tokens) : tokens_(std::move(tokens)) {}

    TStmtList Statements(bool inBlock);
    TStmtPtr Statement();
    TStmtList Block();
    TExprPtr Expression();
    TExprPtr Ternary();
    TExprPtr Or();
    TExprPtr And();
    TExprPtr Compare();
    TExprPtr Additive();
    TExprPtr Multiplicative();
    TExprPtr Unary();
    TExprPtr Postfix();
    TExprPtr Primary();
    void Arguments(TExpr& call);

    const TToken& Peek(size_t ahead = 0) const;
    const TToken& Next();
    bool IsOp(const char* op, size_t ahead = 0) const;
    bool IsWord(const char* word, size_t ahead = 0) const;
    void Expect(const char* op);
    void SkipNewlines();
    [[noreturn]] void Fail(const std::string& what, const TToken& at) const;
    // Gives e its depth from its children; fails when the tree gets deeper than any script needs.
    TExprPtr Deepened(TExprPtr e);

    // Counts the parser's own nesting (parentheses, signs, blocks) for the nesting limit.
    struct TNest {
        TScriptParser& P;
        explicit TNest(TScriptParser& p);
        ~TNest() { --P.nesting_; }
    };

    std::vector<TToken> tokens_;
    size_t pos_ = 0;
    int nesting_ = 0;
};

} // namespace clivora::engine::script
