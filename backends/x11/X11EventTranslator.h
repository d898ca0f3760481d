// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/x11/X11Keymap.h"
#include "platform/Event.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>

namespace parlivox::x11 {

/// Modifier keys the user holds, by X key code.
using HeldKeys = std::bitset<256>;

/// Turns raw X input into the engine's events: X key codes into virtual key codes, held modifier
/// keys into flags, modifier keys into flags-changed events carrying the flags after the change.
/// Events the program injected itself come out tagged and leave the user's modifier state alone.
/// Owned by one thread (the reader); it keeps no locks.
class X11EventTranslator {
public:
    explicit X11EventTranslator(std::shared_ptr<const X11Keymap> keymap);

    /// A new keymap; the keys held so far stay held.
    void setKeymap(std::shared_ptr<const X11Keymap> keymap) { keymap_ = std::move(keymap); }
    const std::shared_ptr<const X11Keymap>& keymap() const { return keymap_; }

    /// The locked modifiers, as the server's XKB state reports them: Caps Lock is a flag, Num Lock
    /// decides what the keypad's keys are.
    void setLockedModifiers(std::uint32_t locked);

    std::optional<platform::Event> key(std::uint8_t keycode, bool pressed, bool injected);
    /// None for the wheel's buttons: scrolling does not move the caret.
    std::optional<platform::Event> buttonPress(std::uint32_t button) const;

    /// The modifier keys the user holds now (the program's own presses not counted).
    const HeldKeys& userModifierKeys() const { return heldModifiers_; }
    /// The flags of the user's held modifiers and the Caps Lock state.
    std::uint64_t flags() const;

private:
    std::shared_ptr<const X11Keymap> keymap_;
    HeldKeys heldModifiers_;
    std::array<std::uint8_t, 6> heldByRole_{};  // count of held keys per ModifierRole
    bool capsLocked_ = false;
    bool numLocked_ = false;
};

}  // namespace parlivox::x11
