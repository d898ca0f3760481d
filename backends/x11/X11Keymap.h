// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/xkb/XkbHandles.h"
#include "backends/xkb/XkbLayout.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::x11 {

class X11Connection;

/// The server's `_XKB_RULES_NAMES`: how the keymap was put together.
struct RulesNames {
    std::string rules;
    std::string model;
    std::vector<std::string> layouts;   // one per group: "us", "ru"
    std::vector<std::string> variants;  // one per group, empty when the group has none
    std::string options;

    /// Parses the property's bytes: five NUL-terminated fields, layouts and variants comma-separated.
    static RulesNames parse(std::string_view bytes);
};

/// What a modifier key does, as the engine sees it: Alt and Super make shortcuts (Command),
/// the level-3 shift (AltGr) chooses characters (Option).
enum class ModifierRole : std::uint8_t { none, shift, control, command, option, capsLock };

/// An immutable snapshot of the server's keyboard: X key codes to virtual key codes, the modifier
/// keys, and one layout per XKB group. Replaced whole when the keymap changes, so any thread may
/// read one without locks.
class X11Keymap {
public:
    struct Group {
        std::string identifier;   // "us", "ru(winkeys)"
        std::string description;  // "English (US)"
        std::vector<std::string> languages;
        std::shared_ptr<const xkb::XkbLayoutData> layoutData;
    };

    /// The keymap the server uses now, with its names. Throws X11Error when it cannot be read.
    static std::shared_ptr<const X11Keymap> fromServer(X11Connection& connection);
    /// The keymap the server uses now as xkbcommon compiles it. Throws X11Error when it cannot be read.
    static xkb::KeymapPtr serverKeymap(X11Connection& connection);
    /// A snapshot of a compiled keymap; `names` may be empty (then groups are named by the keymap).
    static std::shared_ptr<const X11Keymap> fromKeymap(xkb_keymap* keymap, const RulesNames& names);

    /// The virtual key code of an X key code; `platform::KeyCodes::unmapped` for keys without one.
    std::uint16_t virtualKeyCode(std::uint8_t keycode) const { return virtualCodes_[keycode]; }
    /// The X key code of a virtual key code; 0 when the keyboard has no such key.
    std::uint8_t keycodeOf(std::uint16_t virtualKeyCode) const {
        return virtualKeyCode < keycodes_.size() ? keycodes_[virtualKeyCode] : 0;
    }
    ModifierRole modifierRole(std::uint8_t keycode) const { return roles_[keycode]; }
    /// The virtual key code a modifier key reports in its flags-changed events.
    std::uint16_t modifierKeyCode(std::uint8_t keycode) const { return modifierCodes_[keycode]; }

    /// The keys that press each modifier the typing needs (0: none), and the real modifiers a
    /// modifier key sets.
    std::uint8_t shiftKey() const { return shiftKey_; }
    std::uint8_t controlKey() const { return controlKey_; }
    std::uint8_t levelThreeKey() const { return levelThreeKey_; }
    std::uint32_t modifiersOf(std::uint8_t keycode) const { return modifierMasks_[keycode]; }
    /// The real modifier Num Lock locks.
    std::uint32_t numLockMask() const { return numLockMask_; }
    /// The first keysym of a key (its first group and level); 0 for a key with none, which the
    /// typing may lend to a character no key gives.
    std::uint32_t firstKeysym(std::uint8_t keycode) const { return firstKeysyms_[keycode]; }

    const std::vector<Group>& groups() const { return groups_; }
    const std::string& model() const { return model_; }
    /// Whether the keyboard model has the ISO key next to the left Shift (pc105 and the like).
    bool isISO() const { return iso_; }

    /// Whether a model name is of an ISO keyboard.
    static bool isISOModel(std::string_view model);

private:
    X11Keymap() = default;

    std::array<std::uint16_t, 256> virtualCodes_{};
    std::array<ModifierRole, 256> roles_{};
    std::array<std::uint16_t, 256> modifierCodes_{};
    std::array<std::uint8_t, 128> keycodes_{};
    std::array<std::uint32_t, 256> modifierMasks_{};
    std::array<std::uint32_t, 256> firstKeysyms_{};
    std::uint8_t shiftKey_ = 0;
    std::uint8_t controlKey_ = 0;
    std::uint8_t levelThreeKey_ = 0;
    std::uint32_t numLockMask_ = 0;
    std::vector<Group> groups_;
    std::string model_;
    bool iso_ = false;
};

}  // namespace parlivox::x11
