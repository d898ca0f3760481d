// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>

namespace parlivox::x11 {

class X11Connection;

/// What a top-level window says about the program that owns it.
struct WindowOwner {
    xcb_window_t window = XCB_NONE;
    std::int32_t processIdentifier = 0;  // 0 when the window does not tell (_NET_WM_PID)
    std::string instance;                // WM_CLASS instance name: "xterm"
    std::string className;               // WM_CLASS class name: "XTerm"
    std::string machine;                 // WM_CLIENT_MACHINE: the host the program runs on

    /// The same program: windows of one application count as one.
    bool sameApplication(const WindowOwner& other) const {
        return processIdentifier == other.processIdentifier && className == other.className &&
               instance == other.instance;
    }
};

/// The window manager's active window (`_NET_ACTIVE_WINDOW`), or none.
xcb_window_t activeWindow(X11Connection& connection);

/// The owner of a window: the window itself or the nearest ancestor that has WM_CLASS (focus
/// may rest on a child window). None when no window up to the root says.
std::optional<WindowOwner> ownerOf(X11Connection& connection, xcb_window_t window);

/// The owner of the window that gets the keys: the one with the keyboard focus, or under the
/// pointer when the focus follows the pointer, or else the active window.
std::optional<WindowOwner> focusedOwner(X11Connection& connection);

/// Whether the program is a terminal emulator, where Ctrl+C interrupts what runs in it: a known
/// class, or a process of this machine that holds the master side of a pseudo-terminal (which any
/// terminal does, whatever it calls itself). Reads /proc: not for every keystroke.
bool isTerminal(const WindowOwner& owner);

}  // namespace parlivox::x11
