// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/x11/HeldInput.h"
#include "backends/x11/KeyRepeat.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

namespace parlivox::x11 {

/// Turns the keys recorded while the keyboards were held into the key events that give the
/// application what it would have got without the hold: each key as it went down and up, and in
/// between the repeats the server would have made of a key held long enough. Those repeats never
/// reached anyone: the held keyboard's own went to the grab, and a key pressed before the hold
/// took effect stopped repeating when the hold let go of it for the master keyboard.
class HeldKeyReplay {
public:
    struct Stroke {
        std::uint8_t keycode;
        bool pressed;
        bool operator==(const Stroke&) const = default;
    };
    /// A key pressed before the hold took effect and let go for the master keyboard then, while
    /// the user still held it: its press, and the repeats the applications got of it before.
    struct PressedBefore {
        std::uint8_t keycode;
        std::uint32_t pressTime;
        std::uint32_t repeatsGot;
    };

    /// `repeating`: the keys the server repeats (its per-key setting, modifiers left out).
    HeldKeyReplay(const KeyRepeat::Controls& controls, const std::bitset<256>& repeating,
                  const std::vector<PressedBefore>& pressedBefore);

    /// The strokes that type `keys` again, which follow those of earlier calls.
    std::vector<Stroke> replay(const std::vector<HeldInput::Key>& keys);
    /// The releases of keys still down: a key the user still holds is let go here, as its own
    /// release after the hold would not undo a press made by another device.
    std::vector<Stroke> finish();

private:
    void repeat(std::uint8_t keycode, std::uint32_t count, std::vector<Stroke>& strokes);

    KeyRepeat model_;
    std::bitset<256> down_;  // by the strokes given so far
    /// The key pressed before the hold whose repeats the applications already got some of.
    std::optional<std::uint8_t> repeatedBefore_;
    std::uint32_t repeatsGot_ = 0;
};

}  // namespace parlivox::x11
