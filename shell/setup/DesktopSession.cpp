// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/DesktopSession.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace parlivox::shell {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

DesktopSession DesktopSession::detect(const Environment& environment) {
    const auto set = [&](const char* name) {
        const auto value = environment(name);
        return value && !value->empty() ? value : std::nullopt;
    };
    DesktopSession session;
    session.named = set("XDG_CURRENT_DESKTOP").value_or("");
    // A list, most specific first: "ubuntu:GNOME", "KDE".
    std::istringstream names(lowered(session.named));
    for (std::string name; session.desktop == Desktop::other && std::getline(names, name, ':');) {
        if (name == "kde") {
            session.desktop = Desktop::kde;
        } else if (name == "gnome") {
            session.desktop = Desktop::gnome;
        } else if (name == "sway") {
            session.desktop = Desktop::sway;
        } else if (name == "hyprland") {
            session.desktop = Desktop::hyprland;
        }
    }
    // Compositors started by hand leave XDG_CURRENT_DESKTOP unset but say who they are.
    if (session.desktop == Desktop::other && session.named.empty()) {
        if (set("SWAYSOCK")) session.desktop = Desktop::sway;
        if (set("HYPRLAND_INSTANCE_SIGNATURE")) session.desktop = Desktop::hyprland;
    }
    if (set("WAYLAND_DISPLAY") || set("XDG_SESSION_TYPE") == "wayland") {
        session.server = Server::wayland;
    } else if (set("DISPLAY")) {
        session.server = Server::x11;
    }
    return session;
}

std::string DesktopSession::description() const {
    std::string name;
    switch (desktop) {
        case Desktop::kde:
            name = "KDE Plasma";
            break;
        case Desktop::gnome:
            name = "GNOME";
            break;
        case Desktop::sway:
            return "sway";
        case Desktop::hyprland:
            return "Hyprland";
        case Desktop::other:
            name = named;
            break;
    }
    const char* kind = server == Server::wayland ? "Wayland" : server == Server::x11 ? "X11" : "";
    if (name.empty()) return kind;
    return *kind ? name + " (" + kind + ")" : name;
}

}  // namespace parlivox::shell
