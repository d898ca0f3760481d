#pragma once

#include "backends/sim/SimInputSources.h"
#include "backends/sim/SimKeyboardType.h"
#include "backends/xkb/XkbComposeTable.h"
#include "backends/xkb/XkbKeyTranslationService.h"
#include "platform/MainQueueNotificationCenter.h"
#include "platform/Platform.h"

#include <memory>
#include <string>
#include <vector>

namespace parlivox::test {

/// A keymap text of tests/fixtures.
std::string fixtureKeymap(const std::string& fileName);

/// The Compose table of a Compose text of tests/fixtures.
std::shared_ptr<const xkb::XkbComposeTable> fixtureCompose(const std::string& fileName);

/// The input-source half of a simulated desktop, installed as the engine's services while it
/// lives: real XKB layouts, key translation, the keyboard type and the notification centre.
class LayoutDesk {
public:
    /// Dead keys compose through `compose`; without one they give their spacing characters.
    explicit LayoutDesk(std::uint8_t keyboardType = platform::KeyboardTypes::ansi,
                        std::shared_ptr<const xkb::XkbComposeTable> compose = nullptr);
    LayoutDesk(const LayoutDesk&) = delete;
    LayoutDesk& operator=(const LayoutDesk&) = delete;

    /// An enabled keyboard layout compiled from a fixture keymap.
    platform::InputSourceRef addFixture(const std::string& fileName, const std::string& identifier,
                                        std::vector<std::string> languages);

    platform::MainQueueNotificationCenter notifications;
    sim::SimInputSourceService sources{notifications};
    xkb::XkbKeyTranslationService translation;
    sim::SimKeyboardType keyboard;

private:
    platform::ScopedServices installed_;
};

}  // namespace parlivox::test
