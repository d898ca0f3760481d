// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

#include <optional>

namespace parlivox::app {

/// The colour the desktop's system tray wants monochrome icons in, as a tray that follows
/// version 0.4 of the freedesktop system tray protocol announces it on the window owning its
/// selection (_NET_SYSTEM_TRAY_COLORS; the panels of MATE, Xfce and GNOME Flashback do).
class TrayColors {
public:
    /// Nullopt when there is no tray, it announces nothing, or the program is not on X11.
    static std::optional<QColor> foreground();
};

}  // namespace parlivox::app
