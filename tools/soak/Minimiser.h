// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/soak/SessionCheck.h"
#include "tools/soak/Step.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace parlivox::soak {

/// Shortens a failing session: delta debugging over its steps, then smaller selections and caret
/// positions and shorter texts, and again while that lets more steps go; every candidate is run
/// again. A candidate counts when it fails the same way (same
/// kind); one the runner refuses does not.
class Minimiser {
public:
    using Run = std::function<Outcome(const std::vector<Step>&)>;

    /// Gives up shortening after `maxRuns` runs or `maxSeconds`, keeping the shortest found.
    Minimiser(Run run, std::string kind, std::size_t maxRuns, double maxSeconds);

    /// `failing` failed with `failure` (of the kind given at construction).
    std::vector<Step> minimise(std::vector<Step> failing, const Failure& failure);

    std::size_t runs() const { return runs_; }
    /// The failure of the script `minimise` returned.
    const Failure& failure() const { return failure_; }

private:
    bool fails(const std::vector<Step>& candidate);
    bool spent() const;
    /// Removes ever smaller chunks while the rest still fails.
    template <typename T>
    std::vector<T> reduce(std::vector<T> items, const std::function<bool(const std::vector<T>&)>& stillFails);
    /// Shorter texts; true when any changed.
    bool shrinkTexts(std::vector<Step>& steps);
    /// Smaller positions and lengths; true when any changed.
    bool shrinkNumbers(std::vector<Step>& steps);

    Run run_;
    std::string kind_;
    std::size_t maxRuns_;
    std::chrono::steady_clock::time_point deadline_;
    std::size_t runs_ = 0;
    Failure failure_;
};

}  // namespace parlivox::soak
