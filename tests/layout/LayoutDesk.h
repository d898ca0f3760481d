// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/sim/SimLayoutServices.h"
#include "backends/xkb/XkbComposeTable.h"

#include <memory>
#include <string>
#include <vector>

namespace parlivox::test {

/// A keymap text of tests/fixtures.
std::string fixtureKeymap(const std::string& fileName);

/// The Compose table of a Compose text of tests/fixtures.
std::shared_ptr<const xkb::XkbComposeTable> fixtureCompose(const std::string& fileName);

/// The layout services of a simulated desktop, with layouts from fixture keymaps too.
class LayoutDesk : public sim::SimLayoutServices {
public:
    using SimLayoutServices::SimLayoutServices;

    /// An enabled keyboard layout compiled from a fixture keymap.
    platform::InputSourceRef addFixture(const std::string& fileName, const std::string& identifier,
                                        std::vector<std::string> languages);
};

}  // namespace parlivox::test
