#pragma once

#include <cstdint>

namespace parlivox {

/// Written into the source user-data field of every event the key simulator posts, so the
/// event tap can recognise the program's own typing. "PrlvxKey" in ASCII: a value no ordinary
/// keyboard event carries there.
inline constexpr std::int64_t syntheticEventTag = 0x50726C76784B6579;

}  // namespace parlivox
