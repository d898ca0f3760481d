// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Terminals.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace parlivox::platform {

bool isTerminalName(std::string_view name) {
    static constexpr std::array<std::string_view, 40> terminals{
        "xterm",
        "uxterm",
        "rxvt",
        "urxvt",
        "rxvt-unicode",
        "gnome-terminal",
        "gnome-terminal-server",
        "konsole",
        "xfce4-terminal",
        "mate-terminal",
        "lxterminal",
        "qterminal",
        "terminator",
        "tilix",
        "kitty",
        "alacritty",
        "st",
        "st-256color",
        "sakura",
        "terminology",
        "wezterm",
        "org.wezfurlong.wezterm",
        "guake",
        "tilda",
        "yakuake",
        "eterm",
        "aterm",
        "cool-retro-term",
        "deepin-terminal",
        "io.elementary.terminal",
        "pantheon-terminal",
        "mlterm",
        "foot",
        "kgx",
        "org.gnome.console",
        "ghostty",
        "com.mitchellh.ghostty",
        "termite",
        "tabby",
        "contour",
    };
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(terminals.begin(), terminals.end(), lower) != terminals.end();
}

}  // namespace parlivox::platform
