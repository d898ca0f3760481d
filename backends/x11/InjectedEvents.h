// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace parlivox::x11 {

/// The key events the program sent through XTest, oldest first, so that the reader can tell them
/// from the user's. The source device cannot: tests and tools such as xdotool type through
/// XTest too, and their keys are the user's. The server keeps a client's order, so each raw event
/// is compared with the oldest expected one only; entries the server never echoed expire.
class InjectedEvents {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds lifetime{2000};

    /// What the program sent: its own typing, or the user's keys typed again after a hold.
    enum class Kind { own, heldByUser };

    /// Any thread, before the event is sent.
    void expect(std::uint8_t keycode, bool pressed, Kind kind = Kind::own, Clock::time_point now = Clock::now());
    /// Reader thread: what this raw event is, when it is the next one the program sent (it is then
    /// consumed); none for the user's own input.
    std::optional<Kind> match(std::uint8_t keycode, bool pressed, Clock::time_point now = Clock::now());
    std::size_t pending() const;

private:
    struct Entry {
        std::uint8_t keycode;
        bool pressed;
        Kind kind;
        Clock::time_point deadline;
    };

    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
};

}  // namespace parlivox::x11
