// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/soak/Soak.h"

#include "tools/soak/IsolatedRun.h"
#include "tools/soak/LayoutFacts.h"
#include "tools/soak/Minimiser.h"
#include "tools/soak/SessionGenerator.h"

#include <sstream>

namespace parlivox::soak {

namespace {

std::string commented(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out += "# " + line + "\n";
    return out;
}

}  // namespace

std::string SoakReport::minimalScript() const {
    if (!failure) return {};
    std::string out = commented("parlivox-soak seed " + std::to_string(seed) + ": " + failure->kind + " after step " +
                                std::to_string(failure->step + 1) + " of " + std::to_string(steps));
    out += commented("Shortest script found (" + std::to_string(minimal.size()) + " steps), " + minimalFailure.kind +
                     " after its last step: " + minimalFailure.message);
    out += script(setup, minimal);
    out += "show\n";
    return out;
}

SoakReport soak(std::uint64_t seed, const SoakOptions& options) {
    SoakReport report;
    report.seed = seed;
    report.setup = SessionGenerator::setupFor(seed);
    const LayoutFacts facts(report.setup);
    SessionGenerator generator(seed, report.setup, facts);
    const auto steps = generator.generate(options.events);
    report.outcomes = generator.model().outcomes();
    report.steps = steps.size();
    for (const auto& step : steps) report.events += inputEvents(step);

    auto run = [&](const std::vector<Step>& candidate) {
        return runIsolated(report.setup, facts, candidate, options.sabotage, options.timeoutSeconds);
    };
    const auto outcome = run(steps);
    if (outcome.result == Outcome::Result::passed) return report;
    // A generated session the runner refuses is the generator's fault: report it as such.
    report.failure =
        outcome.result == Outcome::Result::failed ? outcome.failure : Failure{0, "model", "refused: " + outcome.error};
    if (outcome.result != Outcome::Result::failed) return report;
    Minimiser minimiser(run, report.failure->kind, options.maxMinimiseRuns, options.maxMinimiseSeconds);
    report.minimal = minimiser.minimise(steps, outcome.failure);
    report.minimalFailure = minimiser.failure();
    report.minimiseRuns = minimiser.runs();
    return report;
}

}  // namespace parlivox::soak
