// SPDX-License-Identifier: GPL-3.0-or-later
// backends/xkb: keyboard layouts compiled by libxkbcommon from xkeyboard-config, shared by the sim and X11 desktops.
// Threads: layout data and Compose tables are immutable once built and serve every thread; builders lock their caches.

#pragma once

#include "backends/xkb/VirtualKeyCodes.h"
#include "platform/InputSources.h"
#include "text/Character.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct xkb_keymap;

namespace parlivox::xkb {

/// A layout name that xkeyboard-config does not know, or keymap text that does not compile.
class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A key press that types a character: the virtual key code and the modifier-key state
/// (2 Shift, 4 Caps Lock, 8 Option / level-3 shift).
struct KeyStroke {
    std::uint16_t keyCode;
    std::uint32_t modifiers;
    /// A dead key: on its own it types nothing yet, only with the key after it.
    bool deadKey = false;
};

/// The key-translation data of one XKB layout: what every virtual key types in every modifier
/// state, computed once from the compiled keymap. Immutable, so one object serves every thread.
class XkbLayoutData final : public platform::LayoutData {
public:
    struct Translation {
        std::uint8_t length = 0;  // UTF-16 units, at most 4
        std::array<char16_t, 4> units{};
        std::uint32_t keysym = 0;  // what Compose sequences see; none (0) for a key of several keysyms

        /// Appends the text's whole scalars as far as the four units hold them.
        void appendUtf8(std::string_view utf8);
    };

    /// A layout of the installed xkeyboard-config by name: "us", "ru", "us(dvorak)". Rules "evdev",
    /// model "pc105", option "lv3:ralt_switch". Compiled once per process and name.
    /// Throws LayoutError when the name is unknown.
    static std::shared_ptr<const XkbLayoutData> fromLayoutName(const std::string& name);

    /// A layout from a complete keymap text (its first group). Throws LayoutError when it does not compile.
    static std::shared_ptr<const XkbLayoutData> fromKeymapText(std::string_view keymapText);

    /// One group of a compiled keymap, such as the one an X server uses. The keymap is only read
    /// while this runs; the caller keeps it.
    static std::shared_ptr<const XkbLayoutData> fromKeymap(xkb_keymap* keymap, std::uint32_t group, std::string name);

    /// The layout name, or "custom" for keymap text.
    const std::string& name() const { return name_; }

    /// What the key types with the modifier-key state; bits other than 2, 4 and 8 are ignored.
    /// Null when the key code is not a virtual key the backend knows.
    const Translation* translation(std::uint16_t keyCode, std::uint32_t modifiers) const {
        if (keyCode >= virtualKeyCodeLimit || !known_[keyCode]) return nullptr;
        return &table_[index(keyCode, modifiers)];
    }

    /// The key press that types `character` (one user-perceived character), preferring no
    /// modifier, then Shift, Option, Option+Shift, then the same with Caps Lock, and the ISO key
    /// only when no other key types it; a dead key only when no other key does. None when no key
    /// of the layout types it.
    std::optional<KeyStroke> keyStrokeFor(std::string_view character) const;
    /// The same with Caps Lock as it is: a stroke that needs it otherwise is none.
    std::optional<KeyStroke> keyStrokeFor(std::string_view character, bool capsLock) const;

private:
    static constexpr std::size_t modifierStates = 8;

    struct Compiled;
    XkbLayoutData(std::string name, const Compiled& keymap);

    static std::size_t index(std::uint16_t keyCode, std::uint32_t modifiers) {
        return keyCode * modifierStates + ((modifiers >> 1) & (modifierStates - 1));
    }
    void buildStrokes() const;

    std::string name_;
    std::array<bool, virtualKeyCodeLimit> known_{};
    std::array<Translation, virtualKeyCodeLimit * modifierStates> table_{};

    mutable std::once_flag strokesBuilt_;
    // Without Caps Lock, with it.
    mutable std::array<std::unordered_map<text::Character, KeyStroke>, 2> strokes_;
};

}  // namespace parlivox::xkb
