// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11EventTranslator.h"

#include "backends/xkb/VirtualKeyCodes.h"
#include "platform/EventTap.h"
#include "platform/KeyCodes.h"

#include <xcb/xcb.h>

namespace parlivox::x11 {

namespace {

std::size_t index(ModifierRole role) { return static_cast<std::size_t>(role); }

platform::Event tagged(platform::Event event) {
    event.setIntegerValueField(platform::eventSourceUserData, platform::syntheticEventTag);
    return event;
}

}  // namespace

X11EventTranslator::X11EventTranslator(std::shared_ptr<const X11Keymap> keymap) : keymap_(std::move(keymap)) {}

std::uint64_t X11EventTranslator::flags() const {
    namespace F = platform::EventFlags;
    std::uint64_t flags = 0;
    if (heldByRole_[index(ModifierRole::shift)] > 0) flags |= F::shift;
    if (heldByRole_[index(ModifierRole::control)] > 0) flags |= F::control;
    if (heldByRole_[index(ModifierRole::command)] > 0) flags |= F::command;
    if (heldByRole_[index(ModifierRole::option)] > 0) flags |= F::option;
    if (capsLocked_) flags |= F::capsLock;
    return flags;
}

void X11EventTranslator::setLockedModifiers(std::uint32_t locked) {
    capsLocked_ = (locked & XCB_MOD_MASK_LOCK) != 0;
    numLocked_ = keymap_->numLockMask() != 0 && (locked & keymap_->numLockMask()) != 0;
}

std::optional<platform::Event> X11EventTranslator::key(std::uint8_t keycode, bool pressed, bool injected) {
    const ModifierRole role = keymap_->modifierRole(keycode);
    if (role == ModifierRole::none) {
        const std::uint16_t keyCode = keymap_->virtualKeyCode(keycode);
        platform::Event event(pressed ? platform::keyDown : platform::keyUp,
                              numLocked_ ? keyCode : xkb::withoutNumLock(keyCode), injected ? 0 : flags());
        return injected ? tagged(std::move(event)) : event;
    }
    if (injected) return tagged(platform::Event(platform::flagsChanged, keymap_->modifierKeyCode(keycode), 0));
    // Caps Lock's own state arrives with the server's next state report; only the keys it shifts need it.
    if (role != ModifierRole::capsLock) {
        // A press of a key already down or a release of one already up changes nothing; some
        // XTest clients (xdotool) send a modifier's release twice, which would spoil a double Shift.
        if (heldModifiers_.test(keycode) == pressed) return std::nullopt;
        heldModifiers_.set(keycode, pressed);
        auto& count = heldByRole_[index(role)];
        count = static_cast<std::uint8_t>(pressed ? count + 1 : count - 1);
    }
    return platform::Event(platform::flagsChanged, keymap_->modifierKeyCode(keycode), flags());
}

std::optional<platform::Event> X11EventTranslator::buttonPress(std::uint32_t button) const {
    std::uint32_t type;
    switch (button) {
        case 1:
            type = platform::leftMouseDown;
            break;
        case 3:
            type = platform::rightMouseDown;
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            return std::nullopt;
        default:
            type = platform::otherMouseDown;
            break;
    }
    return platform::Event(type, 0, flags());
}

}  // namespace parlivox::x11
