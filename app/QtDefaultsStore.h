#pragma once

#include "platform/Defaults.h"

#include <QSettings>
#include <QVariant>

#include <filesystem>

namespace parlivox::app {

/// The user's preferences in an INI file through QSettings, $XDG_CONFIG_HOME/parlivox/parlivox.conf
/// for the program. INI keeps no types, so a value reads back as what its text is: "true" and
/// "false" are booleans, numbers are numbers, anything else is text. The file is not written
/// until a value is set. Main thread only.
class QtDefaultsStore final : public platform::DefaultsStore {
public:
    explicit QtDefaultsStore(const std::filesystem::path& file);
    /// The program's store in the user's configuration directory.
    static std::filesystem::path userFile();

    std::optional<platform::DefaultsValue> object(const std::string& key) override;
    void setBool(bool value, const std::string& key) override;

private:
    /// What a value read from the file is.
    static std::optional<platform::DefaultsValue> typed(const QVariant& value);

    QSettings settings_;
};

}  // namespace parlivox::app
