// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimKeyboardType.h"

namespace parlivox::sim {

// The simulated desktop knows two keyboards; every other type counts as ANSI.
bool SimKeyboardType::isISO(std::uint32_t keyboardType) { return keyboardType == platform::KeyboardTypes::iso; }

}  // namespace parlivox::sim
