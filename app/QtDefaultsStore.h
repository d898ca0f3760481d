// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Defaults.h"

#include <QSettings>
#include <QVariant>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace parlivox::app {

/// The user's preferences in an INI file through QSettings, $XDG_CONFIG_HOME/parlivox/parlivox.conf
/// for the program. INI keeps no types, so a value reads back as what its text is: "true" and
/// "false" are booleans, numbers are numbers, anything else is text. The file is not written
/// until a value is set. Main thread only.
///
/// Only a regular file of at most `maxFileBytes` is read or written: anything else in its place
/// (a FIFO or a device, which would block the reader, or a huge file) counts as no file, and the
/// store keeps what is set until the program quits, leaving that thing as it is.
class QtDefaultsStore final : public platform::DefaultsStore {
public:
    static constexpr std::uintmax_t maxFileBytes = 64 * 1024;

    explicit QtDefaultsStore(const std::filesystem::path& file);
    /// The program's store in the user's configuration directory.
    static std::filesystem::path userFile();

    /// False when something other than a usable file was in the file's place at start.
    bool isPersistent() const { return settings_.has_value(); }

    std::optional<platform::DefaultsValue> object(const std::string& key) override;
    void setBool(bool value, const std::string& key) override;
    void setString(const std::string& value, const std::string& key) override;

private:
    /// No file yet, or a regular one of at most `maxFileBytes`.
    static bool isUsable(const std::filesystem::path& file);
    void set(const QVariant& value, const std::string& key);
    /// What a value read from the file is.
    static std::optional<platform::DefaultsValue> typed(const QVariant& value);

    std::filesystem::path file_;
    std::optional<QSettings> settings_;
    // What was set while the file was not usable, over what was read.
    std::map<std::string, platform::DefaultsValue> unsaved_;
};

}  // namespace parlivox::app
