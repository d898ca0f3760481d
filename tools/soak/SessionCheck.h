// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/sim/SimDesktop.h"
#include "tools/soak/LayoutFacts.h"
#include "tools/soak/Step.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace parlivox::soak {

/// Where the desktop first disagreed with the model, or what went wrong instead.
struct Failure {
    /// The step after which it was seen, counted from 0.
    std::size_t step = 0;
    /// "field", "pasteboard", "layout", "sounds", "busy" (a conversion still running), "model"
    /// (the soak's own inconsistency) or "crash" (a signal, a sanitizer report, a hang).
    std::string kind;
    std::string message;
};

struct Outcome {
    enum class Result { passed, failed, invalid };
    Result result = Result::passed;
    /// When failed.
    Failure failure;
    /// When invalid: the runner refused a step, as it may once others are left out.
    std::string error;
};

/// Done to the desktop after every step: a stand-in fault, for testing the soak itself.
using Sabotage = std::function<void(sim::SimDesktop&)>;
/// Told the index of each step before it runs.
using Progress = std::function<void(std::size_t)>;

/// Runs the steps on the scenario runner with the model beside it, comparing the two after every
/// step: every field (text, caret, selection), the application in front, the whole pasteboard,
/// the layout, the sounds played, and that no conversion is left running.
Outcome runChecked(const SessionSetup& setup, const LayoutFacts& facts, const std::vector<Step>& steps,
                   const Sabotage& sabotage = {}, const Progress& progress = {});

}  // namespace parlivox::soak
