#pragma once

#include <cstdint>

namespace parlivox::xkb {

/// Whether the keysym is a dead key: an accent that waits for the key after it.
bool isDeadKeysym(std::uint32_t keysym);

/// What a dead key types on its own, outside any Compose sequence; 0 when it types nothing or
/// the keysym is not a dead key.
char32_t spacingCharacter(std::uint32_t keysym);

}  // namespace parlivox::xkb
