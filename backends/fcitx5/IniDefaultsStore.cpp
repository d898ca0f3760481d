#include "backends/fcitx5/IniDefaultsStore.h"

#include <fstream>
#include <sstream>

namespace parlivox::fcitx5 {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

IniDefaultsStore::IniDefaultsStore(std::filesystem::path file) : file_(std::move(file)) { reload(); }

void IniDefaultsStore::reload() {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    values_ = parse(text.str());
}

std::optional<platform::DefaultsValue> IniDefaultsStore::object(const std::string& key) {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::map<std::string, bool> IniDefaultsStore::parse(std::string_view text) {
    std::map<std::string, bool> values;
    // QSettings puts keys without a group under [General], and so do files with no group line.
    bool general = true;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            general = line == "[General]";
            continue;
        }
        const auto equals = line.find('=');
        if (!general || equals == std::string_view::npos) continue;
        const auto key = trimmed(line.substr(0, equals));
        const auto value = trimmed(line.substr(equals + 1));
        if (value == "true") values[std::string(key)] = true;
        if (value == "false") values[std::string(key)] = false;
    }
    return values;
}

}  // namespace parlivox::fcitx5
