// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdint>

namespace parlivox::xkb {

/// Whether the keysym is a dead key: an accent that waits for the key after it. Inline: every
/// key press asks.
constexpr bool isDeadKeysym(std::uint32_t keysym) {
    return (keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_currency) ||
           (keysym >= XKB_KEY_dead_a && keysym <= XKB_KEY_dead_longsolidusoverlay);
}

/// What a dead key types on its own, outside any Compose sequence; 0 when it types nothing or
/// the keysym is not a dead key.
char32_t spacingCharacter(std::uint32_t keysym);

}  // namespace parlivox::xkb
