// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11Windows.h"

#include "platform/Terminals.h"

#include "backends/x11/X11Connection.h"
#include "backends/x11/Xcb.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace parlivox::x11 {

namespace {

xcb_window_t parentOf(X11Connection& connection, xcb_window_t window) {
    auto tree = own(xcb_query_tree_reply(connection.get(), xcb_query_tree(connection.get(), window), nullptr));
    return tree ? tree->parent : XCB_NONE;
}

}  // namespace

xcb_window_t activeWindow(X11Connection& connection) {
    return connection.cardinalProperty(connection.root(), connection.atom("_NET_ACTIVE_WINDOW")).value_or(XCB_NONE);
}

std::optional<WindowOwner> ownerOf(X11Connection& connection, xcb_window_t window) {
    // A few levels suffice: a focused child, the client window, the window manager's frames.
    for (int depth = 0; depth < 8 && window != XCB_NONE && window != connection.root(); ++depth) {
        if (auto wmClass = connection.textProperty(window, XCB_ATOM_WM_CLASS, 1024)) {
            WindowOwner owner;
            owner.window = window;
            const auto split = wmClass->find('\0');
            owner.instance = wmClass->substr(0, split);
            if (split != std::string::npos) {
                const auto rest = wmClass->substr(split + 1);
                owner.className = rest.substr(0, rest.find('\0'));
            }
            const auto pid = connection.cardinalProperty(window, connection.atom("_NET_WM_PID"));
            owner.processIdentifier = static_cast<std::int32_t>(pid.value_or(0));
            const auto machine = connection.textProperty(window, XCB_ATOM_WM_CLIENT_MACHINE, 256).value_or("");
            owner.machine = machine.substr(0, machine.find('\0'));
            return owner;
        }
        window = parentOf(connection, window);
    }
    return std::nullopt;
}

namespace {

/// The deepest window under the pointer, or none.
xcb_window_t windowUnderPointer(X11Connection& connection) {
    xcb_window_t window = connection.root();
    for (int depth = 0; depth < 16; ++depth) {
        auto pointer =
            own(xcb_query_pointer_reply(connection.get(), xcb_query_pointer(connection.get(), window), nullptr));
        if (!pointer || !pointer->same_screen || pointer->child == XCB_NONE) break;
        window = pointer->child;
    }
    return window == connection.root() ? XCB_NONE : window;
}

}  // namespace

std::optional<WindowOwner> focusedOwner(X11Connection& connection) {
    auto focus = own(xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));
    xcb_window_t window = focus ? focus->focus : XCB_NONE;
    // The focus on the root, or following the pointer (a desktop without a window manager, or one
    // that leaves it so): keys go to the window under the pointer, whichever window is active.
    if (window == XCB_INPUT_FOCUS_POINTER_ROOT || window == connection.root()) window = windowUnderPointer(connection);
    if (window != XCB_NONE) {
        if (auto owner = ownerOf(connection, window)) return owner;
    }
    return ownerOf(connection, activeWindow(connection));
}

namespace {

bool hasTerminalClass(const WindowOwner& owner) {
    return platform::isTerminalName(owner.instance) || platform::isTerminalName(owner.className);
}

bool isThisMachine(const std::string& machine) {
    char host[HOST_NAME_MAX + 1] = {};
    return !machine.empty() && gethostname(host, sizeof host - 1) == 0 && machine == host;
}

// The master side of a pseudo-terminal: /dev/pts/ptmx where /dev/ptmx links to it. A process
// that is gone, or whose descriptors are not ours to see, holds none.
bool holdsPseudoTerminalMaster(std::int32_t processIdentifier) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator descriptor(fs::path("/proc") / std::to_string(processIdentifier) / "fd", error);
    for (; !error && descriptor != fs::directory_iterator(); descriptor.increment(error)) {
        std::error_code unreadable;
        const fs::path target = fs::read_symlink(descriptor->path(), unreadable);
        if (!unreadable && (target == "/dev/ptmx" || target == "/dev/pts/ptmx")) return true;
    }
    return false;
}

}  // namespace

bool isTerminal(const WindowOwner& owner) {
    if (hasTerminalClass(owner)) return true;
    // The window's own word for its process, trusted only when it says the process runs here.
    return owner.processIdentifier > 0 && isThisMachine(owner.machine) &&
           holdsPseudoTerminalMaster(owner.processIdentifier);
}

}  // namespace parlivox::x11
