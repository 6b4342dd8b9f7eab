/*
 * Scans the script text once, left to right, into a flat token list that always ends with a single
 * End token. Line and column are tracked by hand, with lineStart marking where the current line
 * begins, so every token and every error points at its place in the source. Comments, blank space
 * and backslash-joined line ends leave no tokens. A line end becomes a Newline token only outside
 * parentheses, and never twice in a row.
 */
#include "engine/script/ScriptLexer.h"

#include "engine/script/ScriptError.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace clivora::engine::script {
namespace {

// Bytes 0x80 and above count as letters, so every byte of a UTF-8 encoded non-ASCII name is taken
// into the name without decoding it.
bool NameStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool NameChar(unsigned char c) {
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

} // namespace

std::vector<TToken> TScriptLexer::Tokenize(const std::string& text, int firstLine) {
    std::vector<TToken> out;
    int line = firstLine;
    size_t lineStart = 0;
    int depth = 0; // open parentheses: line ends inside them do not end a statement
    size_t i = 0;
    const size_t n = text.size();
    // Columns count from 1: the character at lineStart is column 1.
    auto column = [&](size_t at) { return static_cast<int>(at - lineStart) + 1; };
    auto push = [&](TTokenKind kind, std::string t, size_t at, int atLine) {
        TToken tok;
        tok.Kind = kind;
        tok.Text = std::move(t);
        tok.Line = atLine;
        tok.Column = static_cast<int>(at - lineStart) + 1;
        out.push_back(std::move(tok));
        // Returns the token just stored so the caller can fill IntValue or FloatValue; the pointer
        // is valid only until the next push.
        return &out.back();
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            // Blank lines and comment-only lines collapse into one Newline, so the parser sees at
            // most one statement end between two statements.
            if (depth == 0 && (out.empty() || out.back().Kind != TTokenKind::Newline))
                push(TTokenKind::Newline, "\n", i, line);
            ++i;
            ++line;
            lineStart = i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        // The newline itself is left for the next round, so a comment at the end of a line still
        // ends its statement.
        if (c == '#') {
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            if (end == std::string::npos)
                throw TScriptError("Script error: a comment is not closed", line, column(i));
            // Line ends inside the comment only move the position forward and emit no Newline, so
            // a comment that spans lines does not end a statement.
            for (size_t k = i; k < end; ++k)
                if (text[k] == '\n') {
                    ++line;
                    lineStart = k + 1;
                }
            i = end + 2;
            continue;
        }
        // A backslash at a line's end joins the next line to it.
        if (c == '\\') {
            size_t k = i + 1;
            while (k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r'))
                ++k;
            // Only spaces, tabs and carriage returns may sit between the backslash and the line
            // end. Any other backslash falls through to the operator check below and is reported
            // as an unexpected character.
            if (k < n && text[k] == '\n') {
                i = k + 1;
                ++line;
                lineStart = i;
                continue;
            }
        }
        const int startLine = line;
        const size_t start = i;
        if (c == '"') {
            // Strings have no escapes: the contents run to the first matching close, so a plain
            // string cannot hold a quote while a triple-quoted one can. Three quotes in a row
            // always open a triple-quoted string.
            const bool triple = text.compare(i, 3, "\"\"\"") == 0;
            const std::string close = triple ? "\"\"\"" : "\"";
            const size_t from = i + close.size();
            const size_t end = text.find(close, from);
            if (end == std::string::npos)
                throw TScriptError("Script error: a string is not closed", line, column(i));
            std::string value = text.substr(from, end - from);
            push(TTokenKind::String, value, start, startLine);
            // Lines are counted after the push, so the token keeps the line and column where the
            // string opened.
            for (size_t k = from; k < end; ++k)
                if (text[k] == '\n') {
                    ++line;
                    lineStart = k + 1;
                }
            i = end + close.size();
            continue;
        }
        if (c == '$') {
            size_t k = i + 1;
            while (k < n && std::isxdigit(static_cast<unsigned char>(text[k])))
                ++k;
            if (k == i + 1)
                throw TScriptError("Script error: \"$\" is not followed by a hexadecimal colour", line,
                                   column(i));
            // For example, $FF8000 has 6 digits and passes; nine or more digits would not fit in
            // 32 bits.
            if (k - i - 1 > 8)
                throw TScriptError("Script error: the colour " + text.substr(i, k - i) +
                                       " has more than 8 digits",
                                   line, column(i));
            TToken* t = push(TTokenKind::Int, text.substr(i, k - i), start, line);
            // A 32-bit integer like every other: $FFFFFFFF is -1.
            t->IntValue = static_cast<int32_t>(
                static_cast<uint32_t>(std::strtoul(text.substr(i + 1, k - i - 1).c_str(), nullptr, 16)));
            i = k;
            continue;
        }
        if (std::isdigit(c) ||
            (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            size_t k = i;
            bool isFloat = false;
            while (k < n && std::isdigit(static_cast<unsigned char>(text[k])))
                ++k;
            // A dot followed by a digit makes a float, as in 1.5. A dot with nothing after it also
            // makes one unless a name starts right after it, so 1.Method lexes as Int 1, Op "."
            // and a Name.
            if (k < n && text[k] == '.' && k + 1 < n &&
                std::isdigit(static_cast<unsigned char>(text[k + 1]))) {
                isFloat = true;
                ++k;
                while (k < n && std::isdigit(static_cast<unsigned char>(text[k])))
                    ++k;
            } else if (k < n && text[k] == '.' &&
                       (k + 1 >= n || !NameStart(static_cast<unsigned char>(text[k + 1])))) {
                isFloat = true; // "1." is a float; "1.Method" is not written by anyone
                ++k;
            }
            const std::string digits = text.substr(i, k - i);
            TToken* t = push(isFloat ? TTokenKind::Float : TTokenKind::Int, digits, start, line);
            if (isFloat)
                t->FloatValue = std::strtod(digits.c_str(), nullptr);
            else {
                errno = 0;
                t->IntValue = std::strtoll(digits.c_str(), nullptr, 10);
                // strtoll works in 64 bits, so the extra check keeps the value inside a positive
                // 32-bit int. A minus sign is always lexed as an operator, never as part of the
                // number.
                if (errno == ERANGE || t->IntValue > 2147483647LL)
                    throw TScriptError("Script error: the number " + digits + " is too large", line,
                                       column(i));
            }
            i = k;
            continue;
        }
        if (NameStart(c)) {
            size_t k = i;
            while (k < n && NameChar(static_cast<unsigned char>(text[k])))
                ++k;
            push(TTokenKind::Name, text.substr(i, k - i), start, line);
            i = k;
            continue;
        }
        // Two-character operators are tried first so that "==" or "++" is not split into two
        // one-character tokens.
        static const char* const twoChar[] = {"==", "!=", "<>", ">=", "<=", "&&", "||", "++"};
        std::string op;
        for (const char* t : twoChar)
            if (text.compare(i, 2, t) == 0) {
                op = t;
                break;
            }
        if (op.empty()) {
            if (std::string("=<>!+-*/%?:.,(){}").find(static_cast<char>(c)) == std::string::npos)
                throw TScriptError(std::string("Script error: unexpected character \"") +
                                       static_cast<char>(c) + "\"",
                                   line, column(i));
            op = std::string(1, static_cast<char>(c));
        }
        // depth never drops below zero. Without that, a stray ")" would leave it at -1, and line
        // ends inside later parentheses would then end statements.
        if (op == "(")
            ++depth;
        else if (op == ")" && depth > 0)
            --depth;
        push(TTokenKind::Op, op, start, line);
        i += op.size();
    }
    // Appended even for empty text, so the parser can rely on a final End token.
    push(TTokenKind::End, "", i, line);
    return out;
}

} // namespace clivora::engine::script
