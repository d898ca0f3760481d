// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Translatable.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace parlivox::x11 {

/// The display cannot be opened or lacks something the program needs.
class X11Error : public std::runtime_error {
public:
    /// `text` is marked for translation in the context "X11Error"; "%1" in it stands for `display`.
    explicit X11Error(const char* text, const std::string& display = {});

    /// What the message is made of, to give it in the user's language.
    const char* text() const { return text_; }
    const std::string& display() const { return display_; }

private:
    const char* text_;
    std::string display_;
};

/// One connection to the X server with the extensions the program uses (XInput 2.2, XTEST,
/// XKB) checked and enabled. Thread-safe as xcb is, but every thread that waits for replies
/// should have a connection of its own: a reply waited for on one thread can hold back events
/// another thread polls for.
class X11Connection {
public:
    /// Opens `display` (or $DISPLAY when empty). Throws X11Error with a one-line reason.
    static std::unique_ptr<X11Connection> open(const std::string& display);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    /// The first event code of XKB and the major opcode of XInput, to tell their events apart.
    std::uint8_t xkbFirstEvent() const { return xkbFirstEvent_; }
    std::uint8_t xinputOpcode() const { return xinputOpcode_; }

    /// The atom of a name, interned once per connection.
    xcb_atom_t atom(std::string_view name);

    /// The bytes of an 8-bit property (STRING, UTF8_STRING and the like), at most `maxBytes`; none
    /// when it is absent, of another format, or the window is gone.
    std::optional<std::string> textProperty(xcb_window_t window, xcb_atom_t property, std::uint32_t maxBytes = 1 << 16);
    /// The values of a 32-bit property (WINDOW, CARDINAL, ATOM), at most `maxValues`; empty when it
    /// is absent, of another format, or the window is gone.
    std::vector<std::uint32_t> numberProperty(xcb_window_t window, xcb_atom_t property,
                                              std::uint32_t maxValues = 1 << 14);
    /// A 32-bit property's first value (a window, a cardinal), or none.
    std::optional<std::uint32_t> cardinalProperty(xcb_window_t window, xcb_atom_t property);

    struct InputDevice {
        std::uint16_t id;
        bool slaveKeyboard;
        /// A device of the XTEST extension: where every client's synthetic input comes from.
        bool xtest;
    };
    /// The server's XInput devices, masters and slaves; empty when the server does not answer.
    std::vector<InputDevice> inputDevices();

    void flush() { xcb_flush(connection_); }

private:
    X11Connection(xcb_connection_t* connection, int screen);

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    std::uint8_t xkbFirstEvent_ = 0;
    std::uint8_t xinputOpcode_ = 0;
    std::mutex atomsMutex_;
    std::unordered_map<std::string, xcb_atom_t> atoms_;
};

}  // namespace parlivox::x11
