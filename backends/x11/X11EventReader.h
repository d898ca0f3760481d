// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <thread>

namespace parlivox::x11 {

class X11Connection;

/// Reads one connection's events on a thread of its own. It sleeps in poll() until the server
/// sends something or it is stopped: no timer, no busy wait.
class X11EventReader {
public:
    /// Runs on the reader thread for each event, which it does not keep.
    using Handler = std::function<void(const xcb_generic_event_t& event)>;
    /// Runs on the reader thread after each burst of events, when none is left to read.
    using Idle = std::function<void()>;
    /// Runs on the reader thread when the connection breaks (the server went away).
    using Broken = std::function<void()>;

    /// A second descriptor read on the same thread: `read` takes what has come on it, after the
    /// connection's events, and answers whether it took anything.
    struct Extra {
        int descriptor = -1;
        std::function<bool()> read;
    };

    X11EventReader(X11Connection& connection, Handler handler, Idle idle, Broken broken, Extra extra);
    /// Stops and joins the thread.
    ~X11EventReader();
    X11EventReader(const X11EventReader&) = delete;
    X11EventReader& operator=(const X11EventReader&) = delete;

private:
    void run();

    X11Connection& connection_;
    Handler handler_;
    Idle idle_;
    Broken broken_;
    Extra extra_;
    int wake_ = -1;  // an eventfd that stops the thread
    std::thread thread_;
};

}  // namespace parlivox::x11
