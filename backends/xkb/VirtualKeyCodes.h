// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace parlivox::xkb {

/// One key of the program's virtual key codes and the XKB key name (without angle brackets)
/// at the same place on a PC keyboard.
struct VirtualKey {
    std::uint16_t keyCode;
    std::string_view xkbName;
};

/// Every key the program translates or watches, ordered by key code.
std::span<const VirtualKey> virtualKeys();

/// One more than the largest virtual key code of the table.
inline constexpr std::uint16_t virtualKeyCodeLimit = 128;

/// The XKB key name of a virtual key code, e.g. 12 -> "AD01".
std::optional<std::string_view> xkbKeyName(std::uint16_t keyCode);

/// The virtual key code of an XKB key name, e.g. "AD01" -> 12. Aliases are not resolved here.
std::optional<std::uint16_t> virtualKeyCode(std::string_view xkbName);

/// What a keypad key is without Num Lock: the caret key printed under its digit, or
/// `platform::KeyCodes::unmapped` where no virtual key code stands for it (the middle key, Insert).
/// Any other key is itself.
std::uint16_t withoutNumLock(std::uint16_t keyCode);

}  // namespace parlivox::xkb
