// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim/Script.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace parlivox::simtool {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Control characters and line or paragraph separators: what would break or hide a printed line.
bool isUnprintable(UChar32 c) {
    const auto category = u_charType(c);
    return category == U_CONTROL_CHAR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

/// Escapes for `printable` and, with `quoting`, for quotes and backslashes too.
std::string escaped(std::string_view text, bool quoting) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, text.size(), c);
        if (c == '\n') {
            out += "\\n";
        } else if (quoting && (c == '"' || c == '\\')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0 || isUnprintable(c)) {
            for (std::size_t k = start; k < i; ++k) {
                out += "\\x";
                out += digits[bytes[k] >> 4];
                out += digits[bytes[k] & 0xF];
            }
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

std::vector<Token> tokenize(std::string_view line, std::size_t number) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            Token token{{}, true};
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    token.text += d;
                    continue;
                }
                if (i >= line.size()) break;
                const char e = line[i++];
                if (e == '"' || e == '\\') {
                    token.text += e;
                } else if (e == 'n') {
                    token.text += '\n';
                } else if (e == 'x') {
                    const int high = i < line.size() ? hexDigit(line[i]) : -1;
                    const int low = i + 1 < line.size() ? hexDigit(line[i + 1]) : -1;
                    if (high < 0 || low < 0) throw ScriptError(number, "\\x needs two hexadecimal digits");
                    token.text += static_cast<char>(high * 16 + low);
                    i += 2;
                } else {
                    throw ScriptError(number, std::string("unknown escape \\") + e + " in a string");
                }
            }
            if (!closed) throw ScriptError(number, "string is not closed");
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#' && line[i] != '\r') {
                throw ScriptError(number, "a string must be followed by a space");
            }
            tokens.push_back(std::move(token));
        } else {
            Token token;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') {
                if (line[i] == '"') throw ScriptError(number, "a quote inside a word");
                token.text += line[i++];
            }
            tokens.push_back(std::move(token));
        }
    }
    return tokens;
}

}  // namespace

std::vector<Command> parseScript(std::string_view script) {
    if (script.starts_with(byteOrderMark)) script.remove_prefix(byteOrderMark.size());
    std::vector<Command> commands;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start <= script.size()) {
        const std::size_t end = std::min(script.find('\n', start), script.size());
        ++number;
        auto tokens = tokenize(script.substr(start, end - start), number);
        if (!tokens.empty()) {
            if (tokens.front().quoted) throw ScriptError(number, "a command must start with its name");
            Command command{number, std::move(tokens.front().text), {}};
            command.arguments.assign(std::make_move_iterator(tokens.begin() + 1),
                                     std::make_move_iterator(tokens.end()));
            commands.push_back(std::move(command));
        }
        if (end == script.size()) break;
        start = end + 1;
    }
    return commands;
}

std::string printable(std::string_view text) { return escaped(text, false); }

std::string quote(std::string_view text) { return '"' + escaped(text, true) + '"'; }

}  // namespace parlivox::simtool
