// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/WindowTree.h"
#include "tools/xsession/XConnection.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace parlivox::xsession {

/// How the tray's panel looks.
struct TrayPanel {
    /// The panel's colour, 0xRRGGBB; nullopt: trayer's own.
    std::optional<std::uint32_t> background{};
    /// The colour the tray announces for monochrome icons (_NET_SYSTEM_TRAY_COLORS), 0xRRGGBB, as
    /// the panels of MATE or Xfce do; nullopt: it announces none, as trayer does.
    std::optional<std::uint32_t> foreground{};
};

/// A system tray in a private desktop: trayer, an XEmbed tray host, along the top right edge, and
/// the icons programs dock in it.
class TrayHost {
public:
    /// Starts trayer and waits until it owns the tray selection; throws std::runtime_error when it
    /// does not get there.
    explicit TrayHost(PrivateDesktop& desktop, std::chrono::milliseconds timeout = 10s);
    TrayHost(PrivateDesktop& desktop, const TrayPanel& panel, std::chrono::milliseconds timeout = 10s);

    Process& process() { return process_; }

    /// The docked icon of the program whose windows have this WM_CLASS instance name, once the
    /// tray has placed it; nullopt until then.
    std::optional<WindowInfo> icon(std::string_view instance);
    std::optional<WindowInfo> waitForIcon(std::string_view instance, std::chrono::milliseconds timeout);

private:
    xcb_window_t selectionOwner();

    Process& process_;
    XConnection connection_;
    /// trayer's own windows, which hold the docked icons; found once.
    std::vector<xcb_window_t> panels_;
};

}  // namespace parlivox::xsession
