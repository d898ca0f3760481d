// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Defaults.h"

#include <filesystem>
#include <map>
#include <string>

namespace parlivox::fcitx5 {

/// The program's preferences as the addon sees them: the INI file the program writes through
/// QSettings, read without Qt: the keys under [General], as QSettings writes keys without a group,
/// "true" and "false" as booleans, anything else as text. The program owns the file: a value set
/// here stays in memory. Main thread only.
class IniDefaultsStore final : public platform::DefaultsStore {
public:
    explicit IniDefaultsStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }
    /// Reads the file again; a missing or unreadable file holds nothing.
    void reload();

    std::optional<platform::DefaultsValue> object(const std::string& key) override;
    void setBool(bool value, const std::string& key) override { values_[key] = value; }
    void setString(const std::string& value, const std::string& key) override { values_[key] = value; }

    /// The values of an INI text's [General] group.
    static std::map<std::string, platform::DefaultsValue> parse(std::string_view text);

private:
    std::filesystem::path file_;
    std::map<std::string, platform::DefaultsValue> values_;
};

}  // namespace parlivox::fcitx5
