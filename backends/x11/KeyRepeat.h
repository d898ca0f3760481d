// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

namespace parlivox::x11 {

/// The key repeats the server makes while a key is held, which raw input never shows: worked out
/// from the server's repeat settings and the times of the raw events. XKB repeats the last
/// repeating key pressed, first after the delay and then every interval, until it is released or
/// another repeating key is pressed. Times are the server's, in milliseconds.
class KeyRepeat {
public:
    struct Controls {
        bool enabled = false;
        std::uint32_t delay = 660;    // ms
        std::uint32_t interval = 40;  // ms
        std::bitset<256> perKey;      // keys that repeat at all
    };

    struct Repeats {
        std::uint8_t keycode = 0;
        std::uint32_t count = 0;
    };

    void setControls(const Controls& controls) { controls_ = controls; }
    const Controls& controls() const { return controls_; }

    /// The repeats that happened before `time`, each counted once over successive calls.
    Repeats before(std::uint32_t time);
    /// A key went down or up at `time`, after `before(time)` was taken.
    void key(std::uint8_t keycode, bool pressed, std::uint32_t time);
    /// Whether the key repeating now may have repeated before an event of `time` was handled. The
    /// server times its repeats from when it handled the press, never before the press's own time,
    /// and a busy server handles an event a while after its time.
    bool mayHaveRepeated(std::uint32_t time) const {
        constexpr std::uint32_t handlingLatency = 50;  // ms
        return held_ && controls_.interval != 0 && time - pressedAt_ + handlingLatency >= controls_.delay;
    }

private:
    Controls controls_;
    std::optional<std::uint8_t> held_;  // the key repeating now
    std::uint32_t pressedAt_ = 0;
    std::uint32_t counted_ = 0;
};

}  // namespace parlivox::x11
