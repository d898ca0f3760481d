// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11Connection.h"

#include "backends/x11/Xcb.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace parlivox::x11 {

namespace {

std::string displayName(const std::string& display) {
    if (!display.empty()) return display;
    const char* env = std::getenv("DISPLAY");
    return env != nullptr ? env : "";
}

XcbPtr<xcb_get_property_reply_t> readProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                              std::uint32_t maxWords) {
    if (window == XCB_NONE || property == XCB_ATOM_NONE) return nullptr;
    return own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxWords),
        nullptr));
}

}  // namespace

X11Error::X11Error(const char* text, const std::string& display)
    : std::runtime_error([&] {
          std::string message = text;
          if (const auto at = message.find("%1"); at != std::string::npos) message.replace(at, 2, display);
          return message;
      }()),
      text_(text),
      display_(display) {}

std::unique_ptr<X11Connection> X11Connection::open(const std::string& display) {
    const std::string name = displayName(display);
    if (name.empty()) throw X11Error(PARLIVOX_TRANSLATABLE("X11Error", "no X display: DISPLAY is not set"));
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(name.c_str(), &screen);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr) xcb_disconnect(connection);
        throw X11Error(PARLIVOX_TRANSLATABLE("X11Error", "cannot open the X display \"%1\""), name);
    }
    // From here on the connection is owned, also when a check below throws.
    std::unique_ptr<X11Connection> opened(new X11Connection(connection, screen));

    const auto* xinput = xcb_get_extension_data(connection, &xcb_input_id);
    if (xinput == nullptr || xinput->present == 0)
        throw X11Error(PARLIVOX_TRANSLATABLE("X11Error", "the X display \"%1\" has no XInput extension"), name);
    opened->xinputOpcode_ = xinput->major_opcode;
    // Raw events on the root window came with XInput 2.1.
    auto version =
        own(xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 1))
        throw X11Error(PARLIVOX_TRANSLATABLE("X11Error", "the X display \"%1\" has no XInput 2.1"), name);

    const auto* xtest = xcb_get_extension_data(connection, &xcb_test_id);
    if (xtest == nullptr || xtest->present == 0)
        throw X11Error(PARLIVOX_TRANSLATABLE("X11Error", "the X display \"%1\" has no XTEST extension"), name);

    const auto* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (xkb == nullptr || xkb->present == 0)
        throw X11Error(PARLIVOX_TRANSLATABLE("X11Error", "the X display \"%1\" has no XKB extension"), name);
    // XKB ignores every other request of a client that has not asked to use it.
    auto use = own(xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    if (!use || use->supported == 0)
        throw X11Error(PARLIVOX_TRANSLATABLE("X11Error", "the X display \"%1\" has no usable XKB 1.0"), name);
    opened->xkbFirstEvent_ = xkb->first_event;
    return opened;
}

X11Connection::X11Connection(xcb_connection_t* connection, int screen) : connection_(connection) {
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && roots.rem > 0; ++i) xcb_screen_next(&roots);
    if (roots.rem > 0) root_ = roots.data->root;
}

X11Connection::~X11Connection() { xcb_disconnect(connection_); }

xcb_atom_t X11Connection::atom(std::string_view name) {
    std::lock_guard lock(atomsMutex_);
    const std::string key(name);
    if (auto found = atoms_.find(key); found != atoms_.end()) return found->second;
    auto reply = own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(key.size()), key.data()), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    if (value != XCB_ATOM_NONE) atoms_.emplace(key, value);
    return value;
}

std::optional<std::string> X11Connection::textProperty(xcb_window_t window, xcb_atom_t property,
                                                       std::uint32_t maxBytes) {
    auto reply = readProperty(connection_, window, property, maxBytes / 4);
    if (!reply || reply->format != 8) return std::nullopt;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return std::string(bytes, static_cast<std::size_t>(length > 0 ? length : 0));
}

std::vector<std::uint32_t> X11Connection::numberProperty(xcb_window_t window, xcb_atom_t property,
                                                         std::uint32_t maxValues) {
    auto reply = readProperty(connection_, window, property, maxValues);
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

std::optional<std::uint32_t> X11Connection::cardinalProperty(xcb_window_t window, xcb_atom_t property) {
    const auto values = numberProperty(window, property, 1);
    if (values.empty()) return std::nullopt;
    return values.front();
}

std::vector<X11Connection::InputDevice> X11Connection::inputDevices() {
    auto reply = own(xcb_input_xi_query_device_reply(
        connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL), nullptr));
    std::vector<InputDevice> devices;
    if (!reply) return devices;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0;
         xcb_input_xi_device_info_next(&it)) {
        const std::string_view name(xcb_input_xi_device_info_name(it.data),
                                    static_cast<std::size_t>(xcb_input_xi_device_info_name_length(it.data)));
        devices.push_back({it.data->deviceid, it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD,
                           name.find("XTEST") != std::string_view::npos});
    }
    return devices;
}

}  // namespace parlivox::x11
