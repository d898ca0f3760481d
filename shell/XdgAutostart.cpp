// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/XdgAutostart.h"

#include "shell/Locations.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>

namespace parlivox::shell {

namespace {

namespace fs = std::filesystem;

/// The keys of the [Desktop Entry] group; nullopt when the file cannot be read.
std::optional<std::map<std::string, std::string>> readDesktopEntry(const fs::path& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::map<std::string, std::string> keys;
    bool inEntry = false;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inEntry || equals == std::string::npos) continue;
        auto trim = [](std::string text) {
            const auto first = text.find_first_not_of(" \t");
            const auto last = text.find_last_not_of(" \t");
            return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        };
        keys.emplace(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
    if (file.bad()) return std::nullopt;
    return keys;
}

/// A string value's escapes (\s \n \t \r \\) undone.
std::string unescapeValue(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (const char next = value[++i]) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '\\':
                text += '\\';
                break;
            default:
                text += '\\';
                text += next;
        }
    }
    return text;
}

fs::path resolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string_view directories = path ? path : "";
    while (!directories.empty()) {
        const auto colon = directories.find(':');
        const fs::path candidate = fs::path(directories.substr(0, colon)) / program;
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return candidate;
        directories = colon == std::string_view::npos ? std::string_view() : directories.substr(colon + 1);
    }
    return {};
}

}  // namespace

XdgAutostart::XdgAutostart(fs::path configHome, fs::path executable)
    : entryPath_(std::move(configHome) / "autostart" / entryName), executable_(std::move(executable)) {}

XdgAutostart XdgAutostart::forThisProgram() { return XdgAutostart(Locations::configHome(), Locations::executable()); }

platform::LoginItemStatus XdgAutostart::status() {
    std::error_code error;
    if (!fs::exists(entryPath_, error)) return platform::LoginItemStatus::notRegistered;
    const auto keys = readDesktopEntry(entryPath_);
    if (!keys) return platform::LoginItemStatus::disabled;
    auto value = [&](const std::string& key) {
        const auto found = keys->find(key);
        return found == keys->end() ? std::string() : found->second;
    };
    // Desktops switch an autostart entry off with Hidden (the standard) or their own key.
    const bool switchedOff = value("Hidden") == "true" || value("X-GNOME-Autostart-enabled") == "false";
    const auto program = execProgram(value("Exec"));
    if (switchedOff || !program || !startsThisProgram(*program)) return platform::LoginItemStatus::disabled;
    return platform::LoginItemStatus::enabled;
}

bool XdgAutostart::registerItem() {
    if (executable_.empty()) return false;
    std::error_code error;
    fs::create_directories(entryPath_.parent_path(), error);
    if (error) return false;
    // Written beside it and renamed over it: a session starting meanwhile never reads half an entry.
    auto written = entryPath_;
    written += ".new";
    {
        std::ofstream file(written, std::ios::trunc);
        // TryExec: once the program is removed, the session skips the entry instead of failing to start it.
        file << "[Desktop Entry]\n"
                "Type=Application\n"
                "Name=Parlivox\n"
                "Name[ru]=Parlivox\n"
                "Comment=Fixes text typed in the wrong keyboard layout\n"
                "Comment[ru]=Исправляет текст, набранный не в той раскладке клавиатуры\n"
             << "TryExec=" << stringValue(executable_.string()) << "\n"
             << "Exec=" << execValue(executable_.string()) << "\n"
             << "Icon=" PARLIVOX_APP_ID
                "\n"
                "Terminal=false\n"
                "X-GNOME-Autostart-enabled=true\n";
        file.close();
        if (!file) {
            fs::remove(written, error);
            return false;
        }
    }
    fs::rename(written, entryPath_, error);
    if (error) fs::remove(written, error);
    return !error && status() == platform::LoginItemStatus::enabled;
}

bool XdgAutostart::unregisterItem() {
    std::error_code error;
    fs::remove(entryPath_, error);
    return !error;
}

std::string XdgAutostart::execValue(const std::string& program) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string argument;
    if (program.find_first_of(reserved) == std::string::npos) {
        argument = program;
    } else {
        argument = "\"";
        for (const char c : program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
            argument += c;
        }
        argument += '"';
    }
    // Then the escapes of every string value, and the field codes' percent sign.
    std::string value;
    for (const char c : stringValue(argument)) {
        value += c;
        if (c == '%') value += '%';
    }
    return value;
}

std::string XdgAutostart::stringValue(const std::string& text) {
    std::string value;
    for (const char c : text) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '\n') {
            value += "\\n";
        } else if (c == '\t') {
            value += "\\t";
        } else if (c == '\r') {
            value += "\\r";
        } else {
            value += c;
        }
    }
    return value;
}

std::optional<std::string> XdgAutostart::execProgram(const std::string& value) {
    const std::string exec = unescapeValue(value);
    std::string program;
    std::size_t i = exec.find_first_not_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    if (exec[i] == '"') {
        for (++i;; ++i) {
            if (i >= exec.size()) return std::nullopt;  // no closing quote
            if (exec[i] == '"') break;
            if (exec[i] == '\\' && i + 1 < exec.size()) {
                ++i;
            } else if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                ++i;
            }
            program += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) {
            program += exec[i];
            if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
        }
    }
    if (program.empty()) return std::nullopt;
    return program;
}

bool XdgAutostart::startsThisProgram(const std::string& program) const {
    const auto resolved = resolveProgram(program);
    if (resolved.empty() || executable_.empty()) return false;
    std::error_code error;
    const auto named = fs::weakly_canonical(resolved, error);
    if (error) return false;
    const auto self = fs::weakly_canonical(executable_, error);
    return !error && named == self;
}

}  // namespace parlivox::shell
