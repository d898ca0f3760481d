// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/soak/SessionCheck.h"
#include "tools/soak/Step.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::soak {

struct SoakOptions {
    /// Input events in a session.
    std::size_t events = 20000;
    /// A session (or a candidate while minimising) that runs longer has hung.
    unsigned timeoutSeconds = 600;
    /// Limits on shortening a failing session.
    std::size_t maxMinimiseRuns = 3000;
    double maxMinimiseSeconds = 900;
    /// Tests of the soak itself plant a fault with this.
    Sabotage sabotage;
};

struct SoakReport {
    std::uint64_t seed = 0;
    SessionSetup setup;
    std::size_t steps = 0;
    std::size_t events = 0;
    /// How the session's double Shifts ended, as the model has them.
    std::map<std::string, std::size_t> outcomes;
    /// The first failure of the session, if any, and the shortest steps found that fail alike.
    std::optional<Failure> failure;
    std::vector<Step> minimal;
    Failure minimalFailure;
    std::size_t minimiseRuns = 0;

    /// The shortest failing script, for `parlivox-sim`: what failed, as comments, then the setup,
    /// the steps, and a `show` of the state the soak found wrong.
    std::string minimalScript() const;
};

/// One session of the seed, run in a child process and checked after every step; a failure is
/// shortened to the smallest script that still fails alike.
SoakReport soak(std::uint64_t seed, const SoakOptions& options = {});

}  // namespace parlivox::soak
