// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace parlivox::fcitx5::testing {

using namespace std::chrono_literals;

/// A keyboard a test types on: physical keys by their X key codes (evdev + 8), whatever layout the
/// input method uses, and US ASCII text typed on those keys.
class TestKeyboard {
public:
    virtual ~TestKeyboard() = default;
    /// Returns once the key reached the display server.
    virtual void press(std::uint8_t keycode) = 0;
    virtual void release(std::uint8_t keycode) = 0;

    void tap(std::uint8_t keycode, std::chrono::milliseconds hold = 0ms);
    /// US ASCII on the keys a US keyboard has for it, Shift included.
    void type(std::string_view text, std::chrono::milliseconds interval = 20ms);
    /// Two taps of the left Shift, well inside the double Shift's limits.
    void doubleShift();
    /// The left Shift held, the right one tapped twice, the left let go, well inside the limits.
    void phraseShift();
    /// A key tapped while a modifier is held, both by their virtual key codes.
    void chord(std::uint16_t modifier, std::uint16_t keyCode);

    static std::uint8_t leftShift();
    static std::uint8_t rightShift();
    /// The physical key of a virtual key code.
    static std::uint8_t physical(std::uint16_t keyCode);
};

}  // namespace parlivox::fcitx5::testing
