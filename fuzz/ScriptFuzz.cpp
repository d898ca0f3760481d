// SPDX-License-Identifier: GPL-3.0-or-later
// The scenario runner's script parser on any bytes: commands or a ScriptError naming a line of the
// script, nothing else; commands written back the runner's way parse to the same commands.
#include "fuzz/FuzzSupport.h"
#include "tools/sim/Script.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace parlivox;
using fuzz::require;

bool printsOnOneLine(std::string_view s) {
    if (!fuzz::isValidUtf8(s)) return false;
    for (const char32_t c : fuzz::scalarsOf(s))
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) return false;
    return true;
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '#' || c == '\n'; }

/// The commands written back, one a line, each word as it was and each string quoted.
std::string written(const std::vector<simtool::Command>& commands) {
    std::string out;
    for (const auto& command : commands) {
        // A leading space keeps a name that starts like a byte-order mark from being taken for one.
        out += ' ' + command.name;
        for (const auto& argument : command.arguments)
            out += ' ' + (argument.quoted ? simtool::quote(argument.text) : argument.text);
        out += '\n';
    }
    return out;
}

void checkCommands(const std::vector<simtool::Command>& commands, std::size_t lines) {
    std::size_t previous = 0;
    for (const auto& command : commands) {
        require(command.line > previous && command.line <= lines, "commands come in order of their lines");
        previous = command.line;
        require(!command.name.empty(), "a command has a name");
        require(
            std::none_of(command.name.begin(), command.name.end(), [](char c) { return isSeparator(c) || c == '"'; }),
            "a name is one word");
        for (const auto& argument : command.arguments) {
            if (argument.quoted) continue;
            require(!argument.text.empty(), "a word is never empty");
            require(std::none_of(argument.text.begin(), argument.text.end(),
                                 [](char c) { return isSeparator(c) || c == '"'; }),
                    "a word holds no separator or quote");
        }
    }
}

bool sameCommands(const std::vector<simtool::Command>& a, const std::vector<simtool::Command>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].arguments.size() != b[i].arguments.size()) return false;
        for (std::size_t k = 0; k < a[i].arguments.size(); ++k)
            if (a[i].arguments[k].text != b[i].arguments[k].text ||
                a[i].arguments[k].quoted != b[i].arguments[k].quoted)
                return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    const std::size_t lines = static_cast<std::size_t>(std::count(script.begin(), script.end(), '\n')) + 1;

    require(printsOnOneLine(simtool::printable(script)), "printable text prints on one line");
    const std::string quoted = simtool::quote(script);
    require(printsOnOneLine(quoted), "a quoted string prints on one line");
    try {
        const auto commands = simtool::parseScript("x " + quoted);
        require(commands.size() == 1 && commands[0].arguments.size() == 1 && commands[0].arguments[0].quoted &&
                    commands[0].arguments[0].text == script,
                "a quoted string parses back whole");
    } catch (const simtool::ScriptError&) {
        require(false, "a quoted string parses");
    }

    std::vector<simtool::Command> commands;
    try {
        commands = simtool::parseScript(script);
    } catch (const simtool::ScriptError& error) {
        require(error.line() >= 1 && error.line() <= lines, "an error names a line of the script");
        const std::string what = error.what();
        require(what.starts_with("line " + std::to_string(error.line()) + ": "), "an error begins with its line");
        require(printsOnOneLine(what), "an error prints on one line");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        require(false, "the parser throws nothing but ScriptError");
    }
    checkCommands(commands, lines);
    try {
        const auto again = simtool::parseScript(written(commands));
        require(sameCommands(commands, again), "commands written back parse to the same commands");
    } catch (const simtool::ScriptError&) {
        require(false, "commands written back parse");
    }
    return 0;
}
