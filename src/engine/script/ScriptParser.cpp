/*
 * Parses by recursive descent over the lexer's tokens. Statements and Statement read one statement
 * per line. Expressions descend one level per precedence from Ternary down to Primary, so the
 * lower levels bind tighter. The parser only moves forward through tokens_, and every error is
 * thrown through Fail with the offending token's position. Two limits bound the recursion: TNest
 * counts the parser's own nested calls, and Deepened counts the depth of the tree built, which the
 * loops of the binary levels can grow without recursing.
 */
#include "engine/script/ScriptParser.h"

#include "engine/script/ScriptError.h"

#include <algorithm>
#include <strings.h>

namespace clivora::engine::script {
namespace {

// Far beyond what anyone writes, and far inside what the stack holds: the parser and the
// evaluator recurse once per level.
constexpr int kMaxNesting = 100;
// Both limits are needed. "a+a+...+a" is read by a loop with no nesting, yet it yields a tree one
// level deeper per operator, and only this depth limit stops it.
constexpr int kMaxExprDepth = 1000;

std::string Shown(const TToken& t) {
    switch (t.Kind) {
    case TTokenKind::End:
        return "the end of the script";
    case TTokenKind::Newline:
        return "the end of the line";
    case TTokenKind::String:
        return "a string";
    default:
        return "\"" + t.Text + "\"";
    }
}

// Every node takes its position from the token that starts it, for error messages.
TExprPtr MakeExpr(TExprKind kind, const TToken& at) {
    auto e = std::make_unique<TExpr>();
    e->Kind = kind;
    e->Line = at.Line;
    e->Column = at.Column;
    return e;
}

} // namespace

TScriptProgram TScriptParser::Parse(const std::string& text, int firstLine) {
    TScriptParser p(TScriptLexer::Tokenize(text, firstLine));
    TScriptProgram program;
    program.Statements = p.Statements(false);
    if (p.Peek().Kind != TTokenKind::End) p.Fail("unexpected " + Shown(p.Peek()), p.Peek());
    return program;
}

const TToken& TScriptParser::Peek(size_t ahead) const {
    const size_t at = pos_ + ahead;
    // tokens_ is never empty because Tokenize always appends End; looking past the end yields that
    // End token again.
    return at < tokens_.size() ? tokens_[at] : tokens_.back();
}

const TToken& TScriptParser::Next() {
    const TToken& t = Peek();
    // Never steps past the last token, so calling Next again at End keeps returning End. The
    // returned references stay valid because tokens_ is not changed after construction.
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
}

bool TScriptParser::IsOp(const char* op, size_t ahead) const {
    const TToken& t = Peek(ahead);
    return t.Kind == TTokenKind::Op && t.Text == op;
}

bool TScriptParser::IsWord(const char* word, size_t ahead) const {
    const TToken& t = Peek(ahead);
    // Keywords match in any case, so "Return" and "RETURN" both work.
    return t.Kind == TTokenKind::Name && strcasecmp(t.Text.c_str(), word) == 0;
}

void TScriptParser::Expect(const char* op) {
    if (!IsOp(op)) Fail(std::string("expected \"") + op + "\" but found " + Shown(Peek()), Peek());
    Next();
}

void TScriptParser::SkipNewlines() {
    while (Peek().Kind == TTokenKind::Newline)
        Next();
}

void TScriptParser::Fail(const std::string& what, const TToken& at) const {
    throw TScriptError("Script error: " + what, at.Line, at.Column);
}

TScriptParser::TNest::TNest(TScriptParser& p) : P(p) {
    if (++P.nesting_ > kMaxNesting) {
        // Undone here because a destructor does not run when its constructor throws, and the count
        // would otherwise stay one too high.
        --P.nesting_;
        P.Fail("the script nests parentheses, signs or blocks more than " + std::to_string(kMaxNesting) +
                   " deep",
               P.Peek());
    }
}

TExprPtr TScriptParser::Deepened(TExprPtr e) {
    int below = 0;
    // Depth is one more than the deepest child, operands and arguments alike. In (a+b)*c the +
    // node is one level deeper than a and b, and the * node is one level deeper again.
    for (const TExprPtr* child : {&e->Left, &e->Right, &e->Third})
        if (*child) below = std::max(below, (*child)->Depth);
    for (const TArg& a : e->Args)
        below = std::max(below, a.Value->Depth);
    e->Depth = below + 1;
    if (e->Depth > kMaxExprDepth) {
        TToken at;
        at.Line = e->Line;
        at.Column = e->Column;
        Fail("the expression is too long (more than " + std::to_string(kMaxExprDepth) +
                 " operators or calls in one chain)",
             at);
    }
    return e;
}

TStmtList TScriptParser::Statements(bool inBlock) {
    TStmtList list;
    for (;;) {
        SkipNewlines();
        const TToken& t = Peek();
        if (t.Kind == TTokenKind::End) {
            if (inBlock) Fail("a \"{\" is not closed by \"}\"", t);
            break;
        }
        if (IsOp("}")) {
            if (!inBlock) Fail("\"}\" without a \"{\"", t);
            break;
        }
        list.push_back(Statement());
        const TToken& after = Peek();
        // Each statement must end at a line end, at the end of the script, or at a closing brace.
        // So "a = 1 b = 2" fails at "b", while "{ x }" on one line is accepted.
        if (after.Kind != TTokenKind::Newline && after.Kind != TTokenKind::End && !IsOp("}"))
            Fail("expected the end of the line but found " + Shown(after), after);
    }
    return list;
}

// "{" statements "}", the brace possibly on the next line; the statements may start right after
// "{" and the "}" may end the last statement's line.
TStmtList TScriptParser::Block() {
    const TNest nest(*this);
    SkipNewlines();
    Expect("{");
    TStmtList body = Statements(true);
    Expect("}");
    return body;
}

TStmtPtr TScriptParser::Statement() {
    const TToken& first = Peek();
    auto s = std::make_unique<TStmt>();
    s->Line = first.Line;
    s->Column = first.Column;
    // "function" starts a definition only when a name follows it; otherwise the line is parsed as
    // an ordinary statement.
    if (IsWord("function") && Peek(1).Kind == TTokenKind::Name) {
        Next();
        s->Kind = TStmtKind::Function;
        s->Name = Next().Text;
        Expect("(");
        while (!IsOp(")")) {
            TParam param;
            const TToken& a = Next();
            // A parameter may be written as a name or as a string; the string form marks it
            // optional.
            if (a.Kind != TTokenKind::Name && a.Kind != TTokenKind::String)
                Fail("expected a parameter but found " + Shown(a), a);
            static const char* const types[] = {"clip", "int", "float", "string", "bool", "val"};
            bool typed = false;
            // A type word is taken as a type only when a parameter name or string follows it. So
            // "(int)" declares an untyped parameter named int, while "(int n)" declares n of type
            // int.
            if (a.Kind == TTokenKind::Name)
                for (const char* type : types)
                    if (strcasecmp(a.Text.c_str(), type) == 0 &&
                        (Peek().Kind == TTokenKind::Name || Peek().Kind == TTokenKind::String))
                        typed = true;
            if (typed) {
                param.Type = a.Text;
                for (char& c : param.Type)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const TToken& name = Next();
                param.Name = name.Text;
                param.Optional = name.Kind == TTokenKind::String;
            } else {
                param.Type = "val";
                param.Name = a.Text;
                param.Optional = a.Kind == TTokenKind::String;
            }
            s->Params.push_back(param);
            // A comma just before ")" is accepted, because the loop checks for ")" again after
            // each comma.
            if (!IsOp(",")) break;
            Next();
        }
        Expect(")");
        s->Body = Block();
        return s;
    }
    // "try" starts a block only when "{" or a line end follows it; otherwise it is read as a name.
    if (IsWord("try") && (IsOp("{", 1) || Peek(1).Kind == TTokenKind::Newline)) {
        Next();
        s->Kind = TStmtKind::Try;
        s->Body = Block();
        SkipNewlines();
        if (!IsWord("catch"))
            Fail("expected \"catch\" after the try block but found " + Shown(Peek()), Peek());
        Next();
        Expect("(");
        const TToken& name = Next();
        if (name.Kind != TTokenKind::Name)
            Fail("expected a name for the error message but found " + Shown(name), name);
        s->Name = name.Text;
        Expect(")");
        s->Catch = Block();
        return s;
    }
    if (IsWord("return")) {
        Next();
        s->Kind = TStmtKind::Return;
        s->Value = Expression();
        return s;
    }
    // "global" is a prefix only in the form "global name = ..."; the assignment is then parsed
    // below with Global set.
    if (IsWord("global") && Peek(1).Kind == TTokenKind::Name && IsOp("=", 2)) {
        Next();
        s->Global = true;
    }
    // A name followed by "=" is an assignment. The lexer makes "==" a single token, so a
    // comparison never matches here.
    if (Peek().Kind == TTokenKind::Name && IsOp("=", 1)) {
        s->Kind = TStmtKind::Assign;
        s->Name = Next().Text;
        Next();
        s->Value = Expression();
        return s;
    }
    s->Kind = TStmtKind::Expr;
    s->Value = Expression();
    return s;
}

TExprPtr TScriptParser::Expression() {
    const TNest nest(*this);
    return Ternary();
}

TExprPtr TScriptParser::Ternary() {
    TExprPtr cond = Or();
    if (!IsOp("?")) return cond;
    const TToken& q = Next();
    auto e = MakeExpr(TExprKind::Ternary, q);
    // The node takes the condition's position rather than that of "?", so errors point at the
    // start of the whole expression.
    e->Line = cond->Line;
    e->Column = cond->Column;
    e->Left = std::move(cond);
    {
        const TNest nest(*this);
        // Both branches recurse into Ternary, which makes it right-associative: a ? b : c ? d : e
        // reads as a ? b : (c ? d : e).
        e->Right = Ternary();
        Expect(":");
        e->Third = Ternary();
    }
    return Deepened(std::move(e));
}

namespace {
TExprPtr MakeBinary(const TToken& op, TExprPtr left, TExprPtr right) {
    auto e = MakeExpr(TExprKind::Binary, op);
    e->Text = op.Text;
    e->Left = std::move(left);
    e->Right = std::move(right);
    return e;
}
} // namespace

TExprPtr TScriptParser::Or() {
    TExprPtr left = And();
    // Each binary level loops instead of recursing, which builds left-associative trees: a || b ||
    // c becomes (a || b) || c.
    while (IsOp("||")) {
        const TToken& op = Next();
        left = Deepened(MakeBinary(op, std::move(left), And()));
    }
    return left;
}

TExprPtr TScriptParser::And() {
    TExprPtr left = Compare();
    while (IsOp("&&")) {
        const TToken& op = Next();
        left = Deepened(MakeBinary(op, std::move(left), Compare()));
    }
    return left;
}

TExprPtr TScriptParser::Compare() {
    TExprPtr left = Additive();
    // Comparisons chain the same way, so a < b < c compares the result of a < b with c.
    while (IsOp("==") || IsOp("!=") || IsOp("<>") || IsOp("<") || IsOp(">") || IsOp("<=") || IsOp(">=")) {
        const TToken& op = Next();
        left = Deepened(MakeBinary(op, std::move(left), Additive()));
    }
    return left;
}

TExprPtr TScriptParser::Additive() {
    TExprPtr left = Multiplicative();
    // The splice operator "++" shares the precedence and left-to-right grouping of + and -.
    while (IsOp("+") || IsOp("++") || IsOp("-")) {
        const TToken& op = Next();
        left = Deepened(MakeBinary(op, std::move(left), Multiplicative()));
    }
    return left;
}

TExprPtr TScriptParser::Multiplicative() {
    TExprPtr left = Unary();
    while (IsOp("*") || IsOp("/") || IsOp("%")) {
        const TToken& op = Next();
        left = Deepened(MakeBinary(op, std::move(left), Unary()));
    }
    return left;
}

TExprPtr TScriptParser::Unary() {
    // Each sign recurses once inside its own TNest, so more than 100 signs in a row exceed the
    // nesting limit.
    if (IsOp("-") || IsOp("!") || IsOp("+")) {
        const TNest nest(*this);
        const TToken& op = Next();
        auto e = MakeExpr(TExprKind::Unary, op);
        e->Text = op.Text;
        e->Left = Unary();
        return Deepened(std::move(e));
    }
    return Postfix();
}

TExprPtr TScriptParser::Postfix() {
    TExprPtr e = Primary();
    // x.f(y) becomes a call of f with x as its first, unnamed argument. Without parentheses, x.f
    // is a call with x alone and Parens false.
    while (IsOp(".")) {
        Next();
        const TToken& name = Next();
        if (name.Kind != TTokenKind::Name)
            Fail("expected a function name after \".\" but found " + Shown(name), name);
        auto call = MakeExpr(TExprKind::Call, name);
        call->Text = name.Text;
        TArg self;
        self.Value = std::move(e);
        call->Args.push_back(std::move(self));
        if (IsOp("(")) {
            call->Parens = true;
            Arguments(*call);
        }
        e = Deepened(std::move(call));
    }
    return e;
}

void TScriptParser::Arguments(TExpr& call) {
    Expect("(");
    bool named = false;
    while (!IsOp(")")) {
        TArg arg;
        // name = value is a named argument. Once one is seen, every later argument must be named
        // too.
        if (Peek().Kind == TTokenKind::Name && IsOp("=", 1)) {
            arg.Name = Next().Text;
            Next();
            named = true;
        } else if (named) {
            Fail("a positional argument follows a named one", Peek());
        }
        arg.Value = Expression();
        call.Args.push_back(std::move(arg));
        if (!IsOp(",")) break;
        Next();
    }
    Expect(")");
}

TExprPtr TScriptParser::Primary() {
    const TToken& t = Peek();
    switch (t.Kind) {
    case TTokenKind::Int: {
        Next();
        auto e = MakeExpr(TExprKind::Int, t);
        e->IntValue = t.IntValue;
        return e;
    }
    case TTokenKind::Float: {
        Next();
        auto e = MakeExpr(TExprKind::Float, t);
        e->FloatValue = t.FloatValue;
        return e;
    }
    case TTokenKind::String: {
        Next();
        auto e = MakeExpr(TExprKind::String, t);
        e->Text = t.Text;
        return e;
    }
    case TTokenKind::Name: {
        Next();
        // true and yes, false and no, in any case, become booleans stored as 1 or 0 in IntValue.
        if (strcasecmp(t.Text.c_str(), "true") == 0 || strcasecmp(t.Text.c_str(), "false") == 0 ||
            strcasecmp(t.Text.c_str(), "yes") == 0 || strcasecmp(t.Text.c_str(), "no") == 0) {
            auto e = MakeExpr(TExprKind::Bool, t);
            e->IntValue = strcasecmp(t.Text.c_str(), "true") == 0 || strcasecmp(t.Text.c_str(), "yes") == 0;
            return e;
        }
        if (IsOp("(")) {
            auto e = MakeExpr(TExprKind::Call, t);
            e->Text = t.Text;
            e->Parens = true;
            Arguments(*e);
            return Deepened(std::move(e));
        }
        // A bare name stays a Name node; whether it is a variable or a call without parentheses is
        // not decided here.
        auto e = MakeExpr(TExprKind::Name, t);
        e->Text = t.Text;
        return e;
    }
    case TTokenKind::Op:
        // Parentheses leave no node of their own. The inner expression is returned as is, and only
        // the nesting count in Expression records them.
        if (t.Text == "(") {
            Next();
            TExprPtr inner = Expression();
            Expect(")");
            return inner;
        }
        break;
    default:
        break;
    }
    // Fail never returns, so falling through ends the function by throwing.
    Fail("expected a value but found " + Shown(t), t);
}

} // namespace clivora::engine::script
