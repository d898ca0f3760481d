#pragma once

#include "platform/Defaults.h"

#include <filesystem>
#include <map>
#include <string>

namespace parlivox::fcitx5 {

/// The program's preferences as the addon sees them: the INI file the program writes through
/// QSettings, read without Qt. Only booleans count here ("true" or "false" under [General], as
/// QSettings writes keys without a group); anything else reads as absent. The program owns the
/// file: a value set here stays in memory. Main thread only.
class IniDefaultsStore final : public platform::DefaultsStore {
public:
    explicit IniDefaultsStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }
    /// Reads the file again; a missing or unreadable file holds nothing.
    void reload();

    std::optional<platform::DefaultsValue> object(const std::string& key) override;
    void setBool(bool value, const std::string& key) override { values_[key] = value; }

    /// The booleans of an INI text's [General] group.
    static std::map<std::string, bool> parse(std::string_view text);

private:
    std::filesystem::path file_;
    std::map<std::string, bool> values_;
};

}  // namespace parlivox::fcitx5
