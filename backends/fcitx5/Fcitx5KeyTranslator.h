// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Event.h"

#include <fcitx-utils/key.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

namespace parlivox::fcitx5 {

/// Turns the keys fcitx5 reports into the engine's events, as the X11 backend turns raw X input:
/// the physical key code (evdev + 8, what X reports) into a virtual key code (a keypad key without
/// Num Lock as the caret key it then is; a key with none as `unmapped`), the key's modifier
/// states into flags (Shift, Lock as Caps Lock, Control, the level-3 shift as Option, Alt and
/// Super as Command), and modifier keys into flags-changed events carrying the flags after the
/// change. Main thread only.
class Fcitx5KeyTranslator {
public:
    Fcitx5KeyTranslator();

    /// None for a key that changes nothing: the release of a modifier that is not held (some
    /// clients repeat a release, which would spoil a double Shift).
    std::optional<platform::Event> key(const fcitx::Key& key, bool isRelease);

    /// The virtual key code of a physical key code; `platform::KeyCodes::unmapped` when none.
    static std::uint16_t virtualKeyCode(int code);
    /// The physical key code of a virtual key code; 0 when none.
    static int physicalKeyCode(std::uint16_t keyCode);

    /// The flags of a key's modifier states.
    static std::uint64_t flagsOf(fcitx::KeyStates states);

private:
    enum class Role : std::uint8_t { none, shift, control, command, option, capsLock };
    struct ModifierKey {
        Role role;
        std::uint16_t keyCode;
    };
    static std::optional<ModifierKey> modifierOf(const fcitx::Key& key);
    static std::uint64_t flagOf(Role role);

    std::bitset<256> held_;  // modifier keys down, by physical key code
    std::array<std::uint8_t, 6> heldByRole_{};
};

}  // namespace parlivox::fcitx5
