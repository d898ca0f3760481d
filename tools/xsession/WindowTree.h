// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/XConnection.h"

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::xsession {

/// One window as a test looks for it.
struct WindowInfo {
    xcb_window_t window = XCB_NONE;
    xcb_window_t parent = XCB_NONE;
    /// WM_CLASS: the instance name and the class name.
    std::string instance;
    std::string windowClass;
    /// _NET_WM_NAME, else WM_NAME.
    std::string title;
    bool viewable = false;
    bool overrideRedirect = false;
    /// _NET_WM_WINDOW_TYPE, as atom names: "_NET_WM_WINDOW_TYPE_POPUP_MENU" and the like.
    std::vector<std::string> types;
    Rectangle frame;
};

/// The windows of a display, walked from the root: finds a program's windows by their names
/// wherever a window manager or a tray put them.
class WindowTree {
public:
    explicit WindowTree(XConnection& connection) : connection_(connection) {}

    /// Every window below the root, parents before their children.
    std::vector<WindowInfo> windows();
    /// Every window below `top`, parents before their children.
    std::vector<WindowInfo> windowsBelow(xcb_window_t top);
    /// The first viewable window with this title; nullopt when there is none.
    std::optional<WindowInfo> viewableTitled(std::string_view title);
    /// Whether any window, viewable or not, has this title.
    bool anyTitled(std::string_view title);
    /// The viewable pop-ups (menus, not tooltips) a program of this instance name has open: the
    /// windows it places itself on the root.
    std::vector<WindowInfo> viewablePopups(std::string_view instance);

private:
    void walk(xcb_window_t window, std::vector<WindowInfo>& into);
    WindowInfo describe(xcb_window_t window, xcb_window_t parent);

    XConnection& connection_;
};

}  // namespace parlivox::xsession
