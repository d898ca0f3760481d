#include "tools/xsession/TrayHost.h"

#include "backends/x11/Xcb.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace parlivox::xsession {

TrayHost::TrayHost(PrivateDesktop& desktop, std::chrono::milliseconds timeout)
    : process_(desktop.spawn(
          {"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200", "--height", "24"})),
      connection_(desktop.display()) {
    if (!waitUntil([&] { return !process_.isRunning() || ownsSelection(); }, timeout) || !process_.isRunning())
        throw std::runtime_error("trayer did not start");
}

bool TrayHost::ownsSelection() {
    auto* connection = connection_.get();
    const auto selection = connection_.atom("_NET_SYSTEM_TRAY_S0");
    const auto owner =
        x11::own(xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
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
