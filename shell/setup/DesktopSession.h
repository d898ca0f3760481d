// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace parlivox::shell {

/// The desktop the user is logged in to, as its session's environment tells: XDG_CURRENT_DESKTOP
/// names it, XDG_SESSION_TYPE or WAYLAND_DISPLAY says Wayland, DISPLAY alone X11.
struct DesktopSession {
    enum class Desktop { kde, gnome, sway, hyprland, other };
    enum class Server { wayland, x11, none };

    Desktop desktop = Desktop::other;
    Server server = Server::none;
    /// XDG_CURRENT_DESKTOP as it was, for messages; empty when unset.
    std::string named;

    using Environment = std::function<std::optional<std::string>(const std::string& name)>;
    static DesktopSession detect(const Environment& environment);

    /// "KDE Plasma (Wayland)", "sway", "X11": names, for messages; empty without any session.
    std::string description() const;
    bool operator==(const DesktopSession&) const = default;
};

}  // namespace parlivox::shell
