// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace parlivox::fcitx5 {

/// Where the addon answers the program on the user's session bus: the name it owns while its
/// engine runs, and its one object. Shared by both ends.
struct AddonBusNames {
    static constexpr const char* name = "io.github.parlivox.Parlivox.Addon";
    static constexpr const char* path = "/io/github/parlivox/Parlivox/Addon";
    static constexpr const char* interface = "io.github.parlivox.Parlivox.Addon1";
};

}  // namespace parlivox::fcitx5
