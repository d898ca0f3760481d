// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace parlivox {

/// What converts: Shift tapped twice, or a key of the user's choice. With a single key, the key
/// alone converts the word and Shift with it the phrase; held Shift with Right Ctrl tapped twice
/// converts the phrase too.
enum class ConversionKey { doubleShift, pause, scrollLock, rightControl, doubleRightControl };

inline constexpr std::array<ConversionKey, 5> allConversionKeys{ConversionKey::doubleShift, ConversionKey::pause,
                                                                ConversionKey::scrollLock, ConversionKey::rightControl,
                                                                ConversionKey::doubleRightControl};

/// How the settings file writes it: "doubleShift", "pause", "scrollLock", "rightControl",
/// "doubleRightControl".
std::string_view rawValue(ConversionKey key);
std::optional<ConversionKey> conversionKeyFromRawValue(std::string_view raw);
/// Its name in the log: "Double Shift", "Pause", "Scroll Lock", "Right Ctrl", "Right Ctrl twice".
std::string_view displayName(ConversionKey key);

}  // namespace parlivox
