// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5KeyTranslator.h"

#include "backends/xkb/VirtualKeyCodes.h"
#include "platform/KeyCodes.h"

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>

namespace parlivox::fcitx5 {

namespace {

namespace K = platform::KeyCodes;

/// Both directions between physical key codes and virtual key codes. Evdev key codes name the
/// same places on every keyboard, so one evdev keymap of any layout tells them all.
struct KeyCodeTable {
    std::array<std::uint16_t, 256> toVirtual{};
    std::array<int, xkb::virtualKeyCodeLimit> toPhysical{};

    KeyCodeTable() {
        toVirtual.fill(K::unmapped);
        std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                           &xkb_context_unref);
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
            context ? xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr,
            &xkb_keymap_unref);
        if (!keymap) return;
        for (const auto& key : xkb::virtualKeys()) {
            const xkb_keycode_t code = xkb_keymap_key_by_name(keymap.get(), std::string(key.xkbName).c_str());
            if (code == XKB_KEYCODE_INVALID || code >= toVirtual.size()) continue;
            toVirtual[code] = key.keyCode;
            toPhysical[key.keyCode] = static_cast<int>(code);
        }
    }
};

const KeyCodeTable& keyCodes() {
    static const KeyCodeTable table;
    return table;
}

}  // namespace

Fcitx5KeyTranslator::Fcitx5KeyTranslator() { keyCodes(); }

std::uint16_t Fcitx5KeyTranslator::virtualKeyCode(int code) {
    return code >= 0 && code < 256 ? keyCodes().toVirtual[static_cast<std::size_t>(code)] : K::unmapped;
}

int Fcitx5KeyTranslator::physicalKeyCode(std::uint16_t keyCode) {
    return keyCode < xkb::virtualKeyCodeLimit ? keyCodes().toPhysical[keyCode] : 0;
}

std::uint64_t Fcitx5KeyTranslator::flagsOf(fcitx::KeyStates states) {
    namespace F = platform::EventFlags;
    using S = fcitx::KeyState;
    std::uint64_t flags = 0;
    if (states.test(S::Shift)) flags |= F::shift;
    if (states.test(S::CapsLock)) flags |= F::capsLock;
    if (states.test(S::Ctrl)) flags |= F::control;
    if (states.testAny(fcitx::KeyStates{S::Alt, S::Super, S::Super2, S::Meta})) flags |= F::command;
    if (states.test(S::Mod5)) flags |= F::option;
    return flags;
}

std::uint64_t Fcitx5KeyTranslator::flagOf(Role role) {
    namespace F = platform::EventFlags;
    switch (role) {
        case Role::shift:
            return F::shift;
        case Role::control:
            return F::control;
        case Role::command:
            return F::command;
        case Role::option:
            return F::option;
        case Role::capsLock:
            return F::capsLock;
        case Role::none:
            break;
    }
    return 0;
}

std::optional<Fcitx5KeyTranslator::ModifierKey> Fcitx5KeyTranslator::modifierOf(const fcitx::Key& key) {
    // The key's own code names it where it has one, as on X11; the keysym says what it does.
    auto named = [&](Role role, std::uint16_t fallback) {
        const auto own = virtualKeyCode(key.code());
        return ModifierKey{role, own != K::unmapped ? own : fallback};
    };
    switch (key.sym()) {
        case FcitxKey_Shift_L:
            return named(Role::shift, K::leftShift);
        case FcitxKey_Shift_R:
            return named(Role::shift, K::rightShift);
        case FcitxKey_Control_L:
            return named(Role::control, K::control);
        case FcitxKey_Control_R:
            return named(Role::control, K::rightControl);
        case FcitxKey_Alt_L:
        case FcitxKey_Meta_L:
            return named(Role::command, K::option);
        case FcitxKey_Alt_R:
        case FcitxKey_Meta_R:
            return named(Role::command, K::rightOption);
        case FcitxKey_Super_L:
        case FcitxKey_Hyper_L:
            return named(Role::command, K::command);
        case FcitxKey_Super_R:
        case FcitxKey_Hyper_R:
            return named(Role::command, K::rightCommand);
        case FcitxKey_ISO_Level3_Shift:
        case FcitxKey_Mode_switch:
            return named(Role::option, K::rightOption);
        case FcitxKey_Caps_Lock:
            return named(Role::capsLock, K::capsLock);
        default:
            return std::nullopt;
    }
}

std::optional<platform::Event> Fcitx5KeyTranslator::key(const fcitx::Key& key, bool isRelease) {
    const auto modifier = modifierOf(key);
    // The states are those before this key: what the client held with it.
    std::uint64_t flags = flagsOf(key.states());
    if (!modifier) {
        const auto keyCode = virtualKeyCode(key.code());
        return platform::Event(isRelease ? platform::keyUp : platform::keyDown,
                               key.states().test(fcitx::KeyState::NumLock) ? keyCode : xkb::withoutNumLock(keyCode),
                               flags);
    }
    if (modifier->role == Role::capsLock) {
        // Caps Lock locks on its press and unlocks on the next one: the states tell which.
        if (isRelease) return std::nullopt;
        flags ^= platform::EventFlags::capsLock;
        return platform::Event(platform::flagsChanged, modifier->keyCode, flags);
    }
    const auto code = static_cast<std::size_t>(key.code()) & 0xFF;
    auto& count = heldByRole_[static_cast<std::size_t>(modifier->role)];
    if (!isRelease) {
        if (!held_.test(code)) ++count;
        held_.set(code);
        return platform::Event(platform::flagsChanged, modifier->keyCode, flags | flagOf(modifier->role));
    }
    // A release with neither the states nor our count holding that modifier changes nothing.
    const bool heldHere = held_.test(code);
    if (!heldHere && (flags & flagOf(modifier->role)) == 0) return std::nullopt;
    if (heldHere) {
        held_.reset(code);
        --count;
    }
    // Another key of the same role still down keeps its flag.
    if (count == 0) flags &= ~flagOf(modifier->role);
    return platform::Event(platform::flagsChanged, modifier->keyCode, flags | (count > 0 ? flagOf(modifier->role) : 0));
}

}  // namespace parlivox::fcitx5
