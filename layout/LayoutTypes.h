// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "text/Character.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace parlivox {

/// The layout classes the engine knows.
enum class CurrentLayout : std::uint8_t { english, russian, unknown };

/// "English", "Russian" or "Unknown".
const char* rawValue(CurrentLayout layout);
/// Accepts exactly the three raw values.
std::optional<CurrentLayout> currentLayoutFromRawValue(std::string_view raw);

/// The layout a converted text belongs to, and the target of the switch.
enum class ConversionDirection : std::uint8_t { toRussian, toEnglish };

/// "toRussian" or "toEnglish".
const char* name(ConversionDirection direction);
/// The layout class a converted text belongs to.
CurrentLayout layoutOf(ConversionDirection direction);

using CharacterMap = std::unordered_map<text::Character, text::Character>;

/// The two character maps between the layouts.
struct ConversionMaps {
    CharacterMap toRussian;
    CharacterMap toEnglish;
};

/// One typed character with the layout active when it was typed.
struct BufferedCharacter {
    text::Character character;
    CurrentLayout layout;
};

}  // namespace parlivox

template <>
struct std::hash<parlivox::CurrentLayout> {
    std::size_t operator()(parlivox::CurrentLayout l) const noexcept { return static_cast<std::size_t>(l); }
};
