#pragma once
// A script error: the message the frame server's language gives and the line (and column) of
// the script it points at. Thrown by the lexer, parser and evaluator; caught by try/catch in the
// script or, outside one, by whoever opened the script. Any thread.
#include <stdexcept>
#include <string>

namespace clivora::engine::script {

class TScriptError : public std::runtime_error {
public:
    TScriptError(const std::string& message, int line, int column = 0)
        : std::runtime_error(Printable(message)), line_(line), column_(column) {}
    int Line() const { return line_; }
    int Column() const { return column_; }
    // "message (file, line N)" as the task's failure text.
    std::string Located(const std::string& fileName) const {
        return std::string(what()) + " (" + fileName + ", line " + std::to_string(line_) + ")";
    }

private:
    // A NUL byte from a script's text would end the message wherever it is read as C text.
    static std::string Printable(std::string text) {
        for (size_t at; (at = text.find('\0')) != std::string::npos;)
            text.replace(at, 1, "\\0");
        return text;
    }

    int line_ = 0;
    int column_ = 0;
};

} // namespace clivora::engine::script
