#include "tools/xsession/XConnection.h"

#include "backends/x11/Xcb.h"

#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace parlivox::xsession {

XConnection::XConnection(const std::string& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.c_str(), &screenNumber);
    if (const int error = xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot open display " + display + " (xcb error " + std::to_string(error) + ")");
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    // Until the extension is enabled on a connection, the server ignores its XKB requests.
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint8_t firstEvent = 0;
    std::uint8_t firstError = 0;
    if (!xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &firstEvent, &firstError)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("display " + display + " has no usable XKB extension");
    }
    keyboardDevice_ = xkb_x11_get_core_keyboard_device_id(connection_);
}

XConnection::~XConnection() { xcb_disconnect(connection_); }

xcb_atom_t XConnection::atom(std::string_view name) {
    if (auto found = atoms_.find(name); found != atoms_.end()) return found->second;
    auto reply = x11::own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    if (!reply) throw std::runtime_error("cannot intern the atom " + std::string(name));
    atoms_.emplace(std::string(name), reply->atom);
    return reply->atom;
}

void XConnection::sync() {
    auto reply = x11::own(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!reply) throw std::runtime_error("the X connection broke");
}

std::optional<XConnection::RawProperty> XConnection::property(xcb_window_t window, std::string_view name) {
    const xcb_atom_t nameAtom = atom(name);
    RawProperty result;
    std::uint32_t offset = 0;  // in 32-bit units, as the protocol counts it
    for (;;) {
        auto reply = x11::own(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, nameAtom, XCB_GET_PROPERTY_TYPE_ANY, offset, 1 << 16),
            nullptr));
        if (!reply || reply->type == XCB_NONE) return std::nullopt;
        result.type = reply->type;
        result.format = reply->format;
        const auto length = xcb_get_property_value_length(reply.get());
        result.bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())),
                            static_cast<std::size_t>(length));
        if (reply->bytes_after == 0) return result;
        offset += static_cast<std::uint32_t>(length) / 4;
    }
}

std::optional<std::string> XConnection::textProperty(xcb_window_t window, std::string_view name) {
    auto value = property(window, name);
    if (!value || value->format != 8) return std::nullopt;
    return std::move(value->bytes);
}

std::vector<std::uint32_t> XConnection::numberProperty(xcb_window_t window, std::string_view name) {
    auto value = property(window, name);
    if (!value || value->format != 32) return {};
    std::vector<std::uint32_t> numbers(value->bytes.size() / 4);
    std::memcpy(numbers.data(), value->bytes.data(), numbers.size() * 4);
    return numbers;
}

std::vector<xcb_window_t> XConnection::ancestry(xcb_window_t window) {
    std::vector<xcb_window_t> windows;
    while (window != XCB_NONE && window != root_) {
        windows.push_back(window);
        auto reply = x11::own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        if (!reply) break;
        window = reply->parent;
    }
    return windows;
}

std::vector<xcb_window_t> XConnection::children(xcb_window_t window) {
    auto reply = x11::own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!reply) return {};
    const xcb_window_t* first = xcb_query_tree_children(reply.get());
    return {first, first + xcb_query_tree_children_length(reply.get())};
}

bool XConnection::isViewable(xcb_window_t window) {
    auto reply = x11::own(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::optional<Rectangle> XConnection::geometry(xcb_window_t window) {
    auto size = x11::own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    auto origin = x11::own(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    if (!size || !origin) return std::nullopt;
    return Rectangle{origin->dst_x, origin->dst_y, size->width, size->height};
}

}  // namespace parlivox::xsession
