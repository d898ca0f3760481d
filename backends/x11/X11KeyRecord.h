// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace parlivox::x11 {

/// What the master keyboards and pointers go on to process, as the server's RECORD extension
/// copies it: every key press and release, the server's auto-repeats among them, and every button
/// press, in the order the server handled them. It takes a connection of its own, which the
/// extension then uses for nothing else; its data are read without waiting, by whichever thread
/// polls its descriptor (the reader's).
class X11KeyRecord {
public:
    struct Event {
        bool key;  // else a button
        bool pressed;
        std::uint8_t detail;
        std::uint32_t time;
    };

    /// None when the display cannot be opened, has no RECORD extension or refuses the recording.
    static std::unique_ptr<X11KeyRecord> open(const std::string& display);
    ~X11KeyRecord();
    X11KeyRecord(const X11KeyRecord&) = delete;
    X11KeyRecord& operator=(const X11KeyRecord&) = delete;

    /// Readable when data have come.
    int descriptor() const;
    /// Appends what has come, without waiting. False once the connection broke.
    bool read(std::vector<Event>& events);
    /// Waits up to `timeout` for data to come; false when none did.
    bool wait(std::chrono::milliseconds timeout);

private:
    X11KeyRecord(xcb_connection_t* control, xcb_connection_t* data, std::uint32_t context, unsigned sequence);

    xcb_connection_t* control_;
    xcb_connection_t* data_;
    std::uint32_t context_;
    unsigned sequence_;  // of the request whose replies carry the data
};

}  // namespace parlivox::x11
