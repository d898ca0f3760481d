// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::simtool {

/// The text with line breaks, control characters and bytes that are not UTF-8 escaped (\n, \xHH),
/// so that it prints on one line and never as half a character.
std::string printable(std::string_view text);

/// A script error, with the line it belongs to (1-based). The message prints on one line.
class ScriptError : public std::runtime_error {
public:
    ScriptError(std::size_t line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + printable(message)), line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

struct Token {
    std::string text;
    bool quoted = false;
};

/// One command: its name and arguments, and the line it stands on.
struct Command {
    std::size_t line = 0;
    std::string name;
    std::vector<Token> arguments;
};

/// Splits a script into commands: one per line, `#` starts a comment, strings in double quotes
/// with \" \\ \n and \xHH escapes. A byte-order mark at the start is skipped. Throws ScriptError
/// for a string left open or an unknown escape.
std::vector<Command> parseScript(std::string_view script);

/// A string written back the way a script would quote it: printable, and parsed back whole.
std::string quote(std::string_view text);

}  // namespace parlivox::simtool
