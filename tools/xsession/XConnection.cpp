// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/XConnection.h"

#include "backends/x11/Xcb.h"

#include <stdexcept>

namespace parlivox::xsession {

XConnection::XConnection(const std::string& display) : connection_(x11::X11Connection::open(display)) {}

void XConnection::sync() {
    auto reply = x11::own(xcb_get_input_focus_reply(get(), xcb_get_input_focus(get()), nullptr));
    if (!reply) throw std::runtime_error("the X connection broke");
}

std::vector<xcb_window_t> XConnection::ancestry(xcb_window_t window) {
    std::vector<xcb_window_t> windows;
    while (window != XCB_NONE && window != root()) {
        windows.push_back(window);
        auto reply = x11::own(xcb_query_tree_reply(get(), xcb_query_tree(get(), window), nullptr));
        if (!reply) break;
        window = reply->parent;
    }
    return windows;
}

std::vector<xcb_window_t> XConnection::children(xcb_window_t window) {
    auto reply = x11::own(xcb_query_tree_reply(get(), xcb_query_tree(get(), window), nullptr));
    if (!reply) return {};
    const xcb_window_t* first = xcb_query_tree_children(reply.get());
    return {first, first + xcb_query_tree_children_length(reply.get())};
}

bool XConnection::isViewable(xcb_window_t window) {
    auto reply = x11::own(xcb_get_window_attributes_reply(get(), xcb_get_window_attributes(get(), window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<Rectangle> XConnection::geometry(xcb_window_t window) {
    auto size = x11::own(xcb_get_geometry_reply(get(), xcb_get_geometry(get(), window), nullptr));
    auto origin = x11::own(
        xcb_translate_coordinates_reply(get(), xcb_translate_coordinates(get(), window, root(), 0, 0), nullptr));
    if (!size || !origin) return std::nullopt;
    return Rectangle{origin->dst_x, origin->dst_y, size->width, size->height};
}

}  // namespace parlivox::xsession
