// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/setup/DesktopSetup.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace parlivox::app {

/// What the desktop setup asks this user's running desktop, through the libraries that speak to
/// it: GSettings for GNOME's input sources, xcb for the X server's keymap, Qt D-Bus for the owner
/// of a bus name, QProcess for the programs it runs. Needs a QCoreApplication for the bus.
class UserSetupContext {
public:
    /// How long a program the setup runs may take.
    static constexpr std::chrono::milliseconds programTimeout{5000};

    /// This user's, with the process's environment.
    static shell::SetupContext make();

    /// org.gnome.desktop.input-sources sources; empty without that schema.
    static std::vector<std::pair<std::string, std::string>> gnomeInputSources();
    /// The layouts and variants of `display`'s keymap ($DISPLAY when empty); nullopt without one.
    static std::optional<std::pair<std::string, std::string>> xkbLayouts(const std::string& display = {});
    /// The process that owns `name` on the bus at `address`; nullopt when none, or no bus answers.
    static std::optional<std::int32_t> busOwner(const std::string& address, const std::string& name);
    /// Runs the program with its input and output on /dev/null; true once it exited with status 0
    /// within `timeout` (it is killed after that).
    static bool run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = programTimeout);
};

}  // namespace parlivox::app
