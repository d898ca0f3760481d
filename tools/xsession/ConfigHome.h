// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/Process.h"

#include <filesystem>
#include <string_view>

namespace parlivox::xsession {

/// A configuration directory of its own ($XDG_CONFIG_HOME) for the programs a test starts: they
/// neither read nor change the developer's settings, autostart entries and the like. Removed,
/// with everything in it, when it goes.
class ConfigHome {
public:
    /// Throws std::runtime_error when the directory cannot be made.
    ConfigHome();
    ~ConfigHome();
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// Writes a file at `relative` inside, with the directories it needs; throws when it cannot.
    void write(const std::filesystem::path& relative, std::string_view text) const;
    /// XDG_CONFIG_HOME set to it, for Process or PrivateDesktop::spawn.
    Environment environment() const;
    /// Writes Parlivox's settings with the welcome window off at launch, so that it never takes the
    /// focus from a test's window; returns environment().
    Environment withoutWelcomeWindow() const;

private:
    std::filesystem::path path_;
};

}  // namespace parlivox::xsession
