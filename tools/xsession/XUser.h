// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/Wait.h"
#include "tools/xsession/XConnection.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parlivox::xsession {

enum class ShiftSide { left, right };

/// Timing of a double Shift tap as a person makes it: both holds short, the pause between them short.
struct ShiftTaps {
    std::chrono::milliseconds hold = 40ms;
    /// From the first release to the second press.
    std::chrono::milliseconds gap = 100ms;
    /// Some XTest clients (xdotool) send each release of a modifier twice.
    int releasesSent = 1;
};

/// A person at the keyboard and mouse of a display: input through XTest on a connection of its own,
/// plus the look-ups a test needs to aim (windows, focus, properties). Not for use from several
/// threads at once. Every action returns once the server has handled it.
class XUser {
public:
    static constexpr std::uint8_t leftButton = 1;
    static constexpr std::uint8_t middleButton = 2;
    static constexpr std::uint8_t rightButton = 3;

    /// Throws std::runtime_error when the display cannot be opened or lacks an extension the program
    /// needs, XTest among them.
    explicit XUser(const std::string& display);

    XConnection& connection() { return connection_; }

    void press(std::uint8_t key);
    void release(std::uint8_t key);
    void tap(std::uint8_t key);
    /// The key code of an XKB key name in the server's current keymap; throws when there is none.
    std::uint8_t keyNamed(std::string_view name);
    void tapKeyNamed(std::string_view name);

    /// Types UTF-8 text with the keys of the locked group, holding Shift where a character needs it,
    /// with `interval` between characters. Throws, before pressing anything, when no key types one of
    /// the characters.
    void type(std::string_view text, std::chrono::milliseconds interval = 0ms);
    /// Types as a person does: a key pressed every `interval`, each held for `hold`, so that with a
    /// hold longer than the interval the next key goes down before the last one is up. Characters
    /// that need Shift are typed with it held around their own key only.
    void typeHeld(std::string_view text, std::chrono::milliseconds interval, std::chrono::milliseconds hold);

    void holdShift(ShiftSide side = ShiftSide::left);
    void releaseShift(ShiftSide side = ShiftSide::left);
    void tapShift(ShiftSide side = ShiftSide::left, std::chrono::milliseconds hold = ShiftTaps{}.hold,
                  int releasesSent = 1);
    /// Two taps of the left Shift.
    void doubleShift(ShiftTaps timing = {});
    /// The left Shift held, the right one tapped twice (`timing`), then the left let go.
    void phraseShift(ShiftTaps timing = {});

    /// Switches the server's key repeat on or off for every key.
    void setKeyRepeat(bool on);

    void lockGroup(unsigned group);
    unsigned lockedGroup();

    void moveTo(int x, int y);
    void click(int x, int y, std::uint8_t button = leftButton);

    std::optional<std::string> windowProperty(xcb_window_t window, std::string_view name);
    std::optional<std::string> rootProperty(std::string_view name);
    /// The window the window manager calls active (_NET_ACTIVE_WINDOW); XCB_NONE when none.
    xcb_window_t activeWindow();
    xcb_window_t inputFocus();
    /// True when the keyboard focus is on the window or inside it.
    bool hasFocus(xcb_window_t window);
    /// Asks the window manager to activate the window (directly sets the focus when there is none)
    /// and waits until the window has the keyboard focus and, with a window manager, is the active one.
    bool activate(xcb_window_t window, std::chrono::milliseconds timeout = 10s);
    /// Throws when the window does not exist.
    Rectangle windowGeometry(xcb_window_t window);

private:
    void fakeInput(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0);
    std::uint8_t shiftKey(ShiftSide side);
    bool hasWindowManager();

    XConnection connection_;
};

}  // namespace parlivox::xsession
