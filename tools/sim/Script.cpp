#include "tools/sim/Script.h"

namespace parlivox::simtool {

namespace {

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

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace parlivox::simtool
