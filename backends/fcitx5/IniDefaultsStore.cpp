// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/IniDefaultsStore.h"

#include "settings/IniFile.h"

#include <fstream>
#include <sstream>

namespace parlivox::fcitx5 {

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

std::map<std::string, platform::DefaultsValue> IniDefaultsStore::parse(std::string_view text) {
    std::map<std::string, platform::DefaultsValue> values;
    const IniFile file(text);
    // QSettings puts keys without a group under [General], and so do files with no group line.
    for (const char* group : {"", "General"}) {
        for (const auto& [key, value] : file.entries(group)) {
            if (value == "true") {
                values[key] = true;
            } else if (value == "false") {
                values[key] = false;
            } else {
                values[key] = value;
            }
        }
    }
    return values;
}

}  // namespace parlivox::fcitx5
