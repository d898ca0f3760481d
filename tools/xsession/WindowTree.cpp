// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/WindowTree.h"

#include "backends/x11/Xcb.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace parlivox::xsession {

std::vector<WindowInfo> WindowTree::windows() { return windowsBelow(connection_.root()); }

std::vector<WindowInfo> WindowTree::windowsBelow(xcb_window_t top) {
    std::vector<WindowInfo> all;
    walk(top, all);
    return all;
}

void WindowTree::walk(xcb_window_t window, std::vector<WindowInfo>& into) {
    auto* connection = connection_.get();
    auto tree = x11::own(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        into.push_back(describe(children[i], window));
        walk(children[i], into);
    }
}

WindowInfo WindowTree::describe(xcb_window_t window, xcb_window_t parent) {
    WindowInfo info;
    info.window = window;
    info.parent = parent;
    if (const auto names = connection_.textProperty(window, "WM_CLASS")) {
        const auto end = names->find('\0');
        info.instance = names->substr(0, end);
        if (end != std::string::npos) info.windowClass = std::string(names->c_str() + end + 1);
    }
    if (auto title = connection_.textProperty(window, "_NET_WM_NAME")) {
        info.title = *title;
    } else if (auto name = connection_.textProperty(window, "WM_NAME")) {
        info.title = *name;
    }
    auto* connection = connection_.get();
    if (auto attributes = x11::own(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr))) {
        info.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        info.overrideRedirect = attributes->override_redirect != 0;
    }
    for (const auto type : connection_.numberProperty(window, "_NET_WM_WINDOW_TYPE")) {
        auto name = x11::own(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, type), nullptr));
        if (name)
            info.types.emplace_back(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
    }
    info.frame = connection_.geometry(window).value_or(Rectangle{});
    return info;
}

std::optional<WindowInfo> WindowTree::viewableTitled(std::string_view title) {
    for (auto& info : windows()) {
        if (info.viewable && info.title == title) return info;
    }
    return std::nullopt;
}

bool WindowTree::anyTitled(std::string_view title) {
    for (const auto& info : windows()) {
        if (info.title == title) return true;
    }
    return false;
}

std::vector<WindowInfo> WindowTree::viewablePopups(std::string_view instance) {
    std::vector<WindowInfo> popups;
    for (auto& info : windows()) {
        const bool tooltip =
            std::find(info.types.begin(), info.types.end(), "_NET_WM_WINDOW_TYPE_TOOLTIP") != info.types.end();
        if (info.viewable && info.overrideRedirect && !tooltip && info.parent == connection_.root() &&
            info.instance == instance)
            popups.push_back(std::move(info));
    }
    return popups;
}

}  // namespace parlivox::xsession
