// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Event.h"
#include "platform/InputSources.h"

#include <array>
#include <cstdint>

namespace parlivox::platform {

/// Modifier-key state handed to key translation.
namespace ModifierState {
inline constexpr std::uint32_t shift = 2;
inline constexpr std::uint32_t capsLock = 4;
inline constexpr std::uint32_t option = 8;
}  // namespace ModifierState

/// The modifier-key state a key event's flags ask for.
constexpr std::uint32_t modifierStateFromFlags(std::uint64_t flags) {
    std::uint32_t state = 0;
    if (flags & EventFlags::shift) state |= ModifierState::shift;
    if (flags & EventFlags::capsLock) state |= ModifierState::capsLock;
    if (flags & EventFlags::option) state |= ModifierState::option;
    return state;
}

inline constexpr std::uint16_t keyActionDown = 0;
inline constexpr std::uint32_t translateNoDeadKeys = 1;

struct TranslationResult {
    std::int32_t status = 0;   // 0 on success
    std::uint32_t length = 0;  // code units written, at most 4
    std::array<char16_t, 4> units{};
};

/// Translates one key of a layout into the UTF-16 text it types.
class KeyTranslationService {
public:
    virtual ~KeyTranslationService() = default;
    virtual TranslationResult translate(const LayoutData& layout, std::uint16_t keyCode, std::uint16_t keyAction,
                                        std::uint32_t modifierState, std::uint32_t keyboardType, std::uint32_t options,
                                        std::uint32_t& deadKeyState) = 0;
};

/// The physical keyboard.
class KeyboardTypeService {
public:
    virtual ~KeyboardTypeService() = default;
    /// The current physical keyboard type (8 bits).
    virtual std::uint8_t keyboardType() = 0;
    /// Whether a keyboard of that type has the ISO layout (the extra key with code 10).
    virtual bool isISO(std::uint32_t keyboardType) = 0;
};

/// Keyboard type values the backends report.
namespace KeyboardTypes {
inline constexpr std::uint8_t ansi = 40;
inline constexpr std::uint8_t iso = 41;
}  // namespace KeyboardTypes

}  // namespace parlivox::platform
