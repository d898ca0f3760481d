// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/soak/IntentModel.h"
#include "tools/soak/LayoutFacts.h"
#include "tools/soak/Step.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace parlivox::soak {

/// Random sessions of a user at the simulated desktop, the same for the same seed: words typed in
/// the current layout, Delete, Return, shortcuts, clicks and selections, applications switched
/// (some inaccessible, some ignoring copy or paste), layouts picked, pasteboards filled, Shift
/// taps and double Shifts, some with typing on while the conversion runs.
class SessionGenerator {
public:
    /// The desktop of a seed's session: "us" and a Cyrillic layout ("ru" mostly, "ua" or "by") in
    /// either order, an ANSI or ISO keyboard.
    static SessionSetup setupFor(std::uint64_t seed);

    SessionGenerator(std::uint64_t seed, const SessionSetup& setup, const LayoutFacts& facts);

    /// Steps until they hold at least `events` input events.
    std::vector<Step> generate(std::size_t events);
    /// The user's view after the steps generated so far.
    const IntentModel& model() const { return model_; }

private:
    Step next();
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(random_() % bound); }
    bool chance(double probability) { return below(1'000'000) < probability * 1'000'000; }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items.at(below(items.size()));
    }
    std::string word();
    std::string typing();
    Step characterKey();
    Step selection();
    Step application();
    Step pasteboard();

    std::mt19937_64 random_;
    const LayoutFacts& facts_;
    SessionSetup setup_;
    /// What the user sees, so as to act on it.
    IntentModel model_;
    Step last_;
};

}  // namespace parlivox::soak
