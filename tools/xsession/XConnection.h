// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox::xsession {

struct Rectangle {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rectangle&) const = default;
};

/// The program's own connection to a display, so the tests reach only displays the program could
/// use, with the look-ups a test aims by: properties and atoms by name, the window tree, geometry.
/// Not for use from several threads at once.
class XConnection {
public:
    /// Throws x11::X11Error when the display cannot be opened or lacks an extension the program needs.
    explicit XConnection(const std::string& display);

    x11::X11Connection& x11() { return *connection_; }
    xcb_connection_t* get() const { return connection_->get(); }
    xcb_window_t root() const { return connection_->root(); }

    xcb_atom_t atom(std::string_view name) { return connection_->atom(name); }
    /// Waits until the server has handled every request sent so far; throws when the connection broke.
    void sync();

    /// All the bytes of an 8-bit property (UTF8_STRING, STRING and the like); nullopt when not set.
    std::optional<std::string> textProperty(xcb_window_t window, std::string_view name) {
        return connection_->textProperty(window, atom(name), whole);
    }
    /// All the values of a 32-bit property (WINDOW, CARDINAL, ATOM); empty when not set.
    std::vector<std::uint32_t> numberProperty(xcb_window_t window, std::string_view name) {
        return connection_->numberProperty(window, atom(name), whole / 4);
    }

    /// The window and its ancestors up to (not including) the root.
    std::vector<xcb_window_t> ancestry(xcb_window_t window);
    /// The window's children, bottom first.
    std::vector<xcb_window_t> children(xcb_window_t window);
    bool isViewable(xcb_window_t window);
    /// The window's outline in root coordinates; nullopt when it does not exist.
    std::optional<Rectangle> geometry(xcb_window_t window);

private:
    // The tests' texts run to hundreds of kilobytes, more than the program ever reads.
    static constexpr std::uint32_t whole = std::numeric_limits<std::uint32_t>::max();

    std::unique_ptr<x11::X11Connection> connection_;
};

}  // namespace parlivox::xsession
