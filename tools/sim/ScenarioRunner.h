// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/sim/SimDesktop.h"
#include "keyboard/KeyboardMonitor.h"
#include "logging/LogEcho.h"
#include "tools/sim/Script.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <vector>

namespace parlivox::simtool {

/// Runs a script on the simulated desktop with the whole engine, printing every published log
/// entry as it is published and the state that `show` asks for.
class ScenarioRunner {
public:
    explicit ScenarioRunner(std::ostream& out);
    ~ScenarioRunner();
    ScenarioRunner(const ScenarioRunner&) = delete;
    ScenarioRunner& operator=(const ScenarioRunner&) = delete;

    /// Checks every command before running any, then runs them in order. Throws ScriptError.
    void run(const std::vector<Command>& commands);
    /// Checks and runs one command after those run so far, for a caller that looks at the
    /// desktop between commands. Throws ScriptError.
    void step(const Command& command);

    /// The desktop and the engine, once a command other than configuration has run; else null.
    sim::SimDesktop* desktop() const { return desktop_.get(); }
    KeyboardMonitor* monitor() const { return monitor_.get(); }

private:
    void check(const Command& command) const;
    void perform(const Command& command);
    void execute(const Command& command);
    void configure(const Command& command);
    void startDesktop();
    /// Prints every line logged so far.
    void publishLog();
    void show();
    sim::SimApplication& frontmost();

    std::ostream& out_;
    sim::SimDesktop::Options options_;
    std::unique_ptr<sim::SimDesktop> desktop_;
    std::shared_ptr<KeyboardMonitor> monitor_;
    std::unique_ptr<LogEcho> echo_;
    std::size_t configurationLine_ = 1;
    /// A folder of the runner's own for the never-convert list, gone with the runner.
    std::filesystem::path scratch_;
};

}  // namespace parlivox::simtool
