// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/KeyRepeat.h"

namespace parlivox::x11 {

KeyRepeat::Repeats KeyRepeat::before(std::uint32_t time) {
    if (!held_ || controls_.interval == 0) return {};
    // Unsigned differences survive the wrap of the server's clock.
    const std::uint32_t elapsed = time - pressedAt_;
    if (elapsed <= controls_.delay) return {*held_, 0};
    const std::uint32_t due = (elapsed - controls_.delay - 1) / controls_.interval + 1;
    const std::uint32_t fresh = due - counted_;
    counted_ = due;
    return {*held_, fresh};
}

void KeyRepeat::key(std::uint8_t keycode, bool pressed, std::uint32_t time) {
    if (!pressed) {
        if (held_ == keycode) held_.reset();
        return;
    }
    if (!controls_.enabled || !controls_.perKey.test(keycode)) return;
    held_ = keycode;
    pressedAt_ = time;
    counted_ = 0;
}

}  // namespace parlivox::x11
