// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/sim/SimInputSources.h"
#include "backends/sim/SimKeyboardType.h"
#include "backends/xkb/XkbComposeTable.h"
#include "backends/xkb/XkbKeyTranslationService.h"
#include "platform/MainQueueNotificationCenter.h"
#include "platform/Platform.h"

#include <cstdint>
#include <memory>

namespace parlivox::sim {

/// The input-source half of a simulated desktop, installed as the engine's services while it
/// lives: real XKB layouts, key translation, the keyboard type and the notification centre. What
/// the layout engine needs, for its tests, benchmarks and fuzzing.
class SimLayoutServices {
public:
    /// Dead keys compose through `compose`; without one they give their spacing characters.
    explicit SimLayoutServices(std::uint8_t keyboardType = platform::KeyboardTypes::ansi,
                               std::shared_ptr<const xkb::XkbComposeTable> compose = nullptr);
    SimLayoutServices(const SimLayoutServices&) = delete;
    SimLayoutServices& operator=(const SimLayoutServices&) = delete;

    platform::MainQueueNotificationCenter notifications;
    SimInputSourceService sources{notifications};
    xkb::XkbKeyTranslationService translation;
    SimKeyboardType keyboard;

private:
    platform::ScopedServices installed_;
};

}  // namespace parlivox::sim
