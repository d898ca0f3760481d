#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace parlivox::x11 {

/// The X server grabbed by one connection, so that no other client's request (another program's
/// synthetic keys, a new keymap, a focus change) is handled while the program types a word. Other
/// clients still get their events, but cannot ask anything of the server: the grab is let go once
/// the typing is done, or by a watchdog thread of its own once nothing was typed for a moment, so
/// that an application that needs the server to take what it was sent, or a thread of this
/// program that waits on the server, is never held up for long.
class ServerGrab {
public:
    explicit ServerGrab(xcb_connection_t* connection, std::chrono::milliseconds idleLimit);
    /// Lets go of the server.
    ~ServerGrab();
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

    /// Grabs the server, or keeps it grabbed: the idle time starts again. The request goes out at
    /// once. Any thread.
    void grab();
    /// Any thread.
    void release();

private:
    void watch();
    void releaseLocked();

    xcb_connection_t* connection_;
    const std::chrono::milliseconds idleLimit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool grabbed_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point lastUse_;
    std::thread watchdog_;
};

}  // namespace parlivox::x11
