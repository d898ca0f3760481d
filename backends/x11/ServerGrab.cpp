#include "backends/x11/ServerGrab.h"

namespace parlivox::x11 {

ServerGrab::ServerGrab(xcb_connection_t* connection, std::chrono::milliseconds idleLimit)
    : connection_(connection), idleLimit_(idleLimit), watchdog_([this] { watch(); }) {}

ServerGrab::~ServerGrab() {
    {
        std::lock_guard lock(mutex_);
        releaseLocked();
        stopping_ = true;
    }
    changed_.notify_all();
    watchdog_.join();
}

void ServerGrab::grab() {
    {
        std::lock_guard lock(mutex_);
        lastUse_ = std::chrono::steady_clock::now();
        if (grabbed_) return;
        grabbed_ = true;
        xcb_grab_server(connection_);
        xcb_flush(connection_);
    }
    changed_.notify_all();
}

void ServerGrab::release() {
    std::lock_guard lock(mutex_);
    releaseLocked();
}

void ServerGrab::releaseLocked() {
    if (!grabbed_) return;
    grabbed_ = false;
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
}

void ServerGrab::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!grabbed_) {
            // Asleep while there is no grab: no wake-ups of an idle program.
            changed_.wait(lock);
            continue;
        }
        const auto due = lastUse_ + idleLimit_;
        if (std::chrono::steady_clock::now() >= due) {
            releaseLocked();
            continue;
        }
        changed_.wait_until(lock, due);
    }
}

}  // namespace parlivox::x11
