// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/TrayHost.h"

#include "backends/x11/Xcb.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace parlivox::xsession {

namespace {

std::vector<std::string> trayer(const TrayPanel& panel) {
    std::vector<std::string> argv{"trayer", "--edge",  "top", "--align",  "right", "--widthtype",
                                  "pixel",  "--width", "200", "--height", "24"};
    if (panel.background) {
        char tint[16];
        std::snprintf(tint, sizeof tint, "0x%06x", static_cast<unsigned>(*panel.background));
        argv.insert(argv.end(), {"--tint", tint, "--transparent", "true", "--alpha", "0"});
    }
    return argv;
}

}  // namespace

TrayHost::TrayHost(PrivateDesktop& desktop, std::chrono::milliseconds timeout) : TrayHost(desktop, {}, timeout) {}

TrayHost::TrayHost(PrivateDesktop& desktop, const TrayPanel& panel, std::chrono::milliseconds timeout)
    : process_(desktop.spawn(trayer(panel))), connection_(desktop.display()) {
    if (!waitUntil([&] { return !process_.isRunning() || selectionOwner() != XCB_NONE; }, timeout) ||
        !process_.isRunning())
        throw std::runtime_error("trayer did not start");
    if (panel.foreground) {
        // Foreground, error, warning and success, each as 16-bit red, green and blue: all alike here.
        std::vector<std::uint32_t> colors;
        for (int i = 0; i < 4; ++i) {
            for (const int shift : {16, 8, 0}) colors.push_back(((*panel.foreground >> shift) & 0xff) * 0x101);
        }
        xcb_change_property(connection_.get(), XCB_PROP_MODE_REPLACE, selectionOwner(),
                            connection_.atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32,
                            static_cast<std::uint32_t>(colors.size()), colors.data());
        xcb_flush(connection_.get());
    }
}

xcb_window_t TrayHost::selectionOwner() {
    auto* connection = connection_.get();
    const auto selection = connection_.atom("_NET_SYSTEM_TRAY_S0");
    const auto owner =
        x11::own(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner ? owner->owner : XCB_NONE;
}

std::optional<WindowInfo> TrayHost::icon(std::string_view instance) {
    WindowTree tree(connection_);
    if (panels_.empty()) {
        for (const auto& info : tree.windows()) {
            if (info.windowClass == "trayer" || info.instance == "trayer") panels_.push_back(info.window);
        }
    }
    // Only below the tray's windows: a quick look, so that waiting for an icon can look often.
    for (const auto panel : panels_) {
        for (auto& info : tree.windowsBelow(panel)) {
            // Right after docking it sits at the panel's origin for a moment.
            if (info.instance == instance && info.viewable && info.frame.x > 0) return info;
        }
    }
    return std::nullopt;
}

std::optional<WindowInfo> TrayHost::waitForIcon(std::string_view instance, std::chrono::milliseconds timeout) {
    std::optional<WindowInfo> found;
    waitUntil([&] { return (found = icon(instance)).has_value(); }, timeout, 5ms);
    return found;
}

}  // namespace parlivox::xsession
