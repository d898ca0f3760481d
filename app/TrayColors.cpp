// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrayColors.h"

#include "backends/x11/Xcb.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <string_view>

namespace parlivox::app {

namespace {

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name) {
    const auto reply = x11::own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

std::optional<QColor> TrayColors::foreground() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return std::nullopt;
    // The tray of the first screen: Qt puts its icon there.
    const auto owner = x11::own(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom(connection, "_NET_SYSTEM_TRAY_S0")), nullptr));
    if (!owner || owner->owner == XCB_NONE) return std::nullopt;
    const auto colors = x11::own(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, owner->owner,
                                                atom(connection, "_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 0, 12),
                               nullptr));
    // Foreground, error, warning and success, each as red, green and blue of 16 bits.
    if (!colors || colors->format != 32 || xcb_get_property_value_length(colors.get()) < 3 * 4) return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(colors.get()));
    return QColor::fromRgba64(static_cast<quint16>(values[0]), static_cast<quint16>(values[1]),
                              static_cast<quint16>(values[2]));
}

}  // namespace parlivox::app
