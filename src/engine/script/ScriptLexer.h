#pragma once
// Splits a script's text into tokens: names, numbers, strings ("..." and """..."""), $RRGGBB
// colours, operators, and line ends (which end statements; inside parentheses they are
// skipped). "#" starts a comment to the end of the line. Pure; any thread.
#include <string>
#include <vector>

namespace clivora::engine::script {

enum class TTokenKind { Name, Int, Float, String, Op, Newline, End };

struct TToken {
    TTokenKind Kind = TTokenKind::End;
    std::string Text; // name, operator, or the string's contents
    long long IntValue = 0;
    double FloatValue = 0;
    int Line = 1, Column = 1;
};

class TScriptLexer {
public:
    // Throws TScriptError for an unterminated string or a character the language has no use for.
    // firstLine numbers the lines of text that starts inside another script (Eval's text).
    static std::vector<TToken> Tokenize(const std::string& text, int firstLine = 1);
};

} // namespace clivora::engine::script
