#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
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

/// One xcb connection to a display, with XKB enabled on it and atoms interned once.
/// Not for use from several threads at once.
class XConnection {
public:
    /// Throws std::runtime_error when the display cannot be opened or lacks XKB.
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    /// The device id of the core keyboard, for XKB requests.
    std::int32_t keyboardDevice() const { return keyboardDevice_; }

    xcb_atom_t atom(std::string_view name);
    /// Waits until the server has handled every request sent so far; throws when the connection broke.
    void sync();

    /// The bytes of an 8-bit property (UTF8_STRING, STRING and the like); nullopt when not set.
    std::optional<std::string> textProperty(xcb_window_t window, std::string_view name);
    /// The values of a 32-bit property (WINDOW, CARDINAL, ATOM); empty when not set.
    std::vector<std::uint32_t> numberProperty(xcb_window_t window, std::string_view name);

    /// The window and its ancestors up to (not including) the root.
    std::vector<xcb_window_t> ancestry(xcb_window_t window);
    /// The window's children, bottom first.
    std::vector<xcb_window_t> children(xcb_window_t window);
    bool isViewable(xcb_window_t window);
    /// The window's outline in root coordinates; nullopt when it does not exist.
    std::optional<Rectangle> geometry(xcb_window_t window);

private:
    struct RawProperty {
        xcb_atom_t type = XCB_NONE;
        std::uint8_t format = 0;
        std::string bytes;
    };
    std::optional<RawProperty> property(xcb_window_t window, std::string_view name);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::int32_t keyboardDevice_ = -1;
    std::map<std::string, xcb_atom_t, std::less<>> atoms_;
};

}  // namespace parlivox::xsession
