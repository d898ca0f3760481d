// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/soak/SessionCheck.h"

#include "settings/AppSettings.h"
#include "tools/sim/ScenarioRunner.h"
#include "tools/sim/Script.h"
#include "tools/soak/IntentModel.h"

#include <optional>
#include <ostream>

namespace parlivox::soak {

namespace {

using simtool::quote;

std::string describe(const std::string& text, std::size_t caret, std::size_t location, std::size_t length) {
    return quote(text) + " caret " + std::to_string(caret) + " selection " + std::to_string(location) + " " +
           std::to_string(length);
}

std::string describe(const platform::Pasteboard::Contents& contents) {
    if (contents.empty()) return "empty";
    std::string out;
    for (const auto& [type, data] : contents) out += (out.empty() ? "" : ", ") + type + " " + quote(data);
    return out;
}

/// The first way the desktop differs from the model, as kind and message.
std::optional<std::pair<std::string, std::string>> compare(const IntentModel& model, simtool::ScenarioRunner& runner) {
    auto& desktop = *runner.desktop();
    for (const auto& app : model.apps()) {
        const auto* real = desktop.workspace().applicationNamed(app.name);
        const auto& f = app.field;
        const std::string expected = describe(f.text(), f.caret(), f.selectionLocation(), f.selectionLength());
        const std::string found =
            real ? describe(real->text(), real->caret(), real->selectionLocation(), real->selectionLength())
                 : "no such application";
        if (expected != found) return {{"field", app.name + ": expected " + expected + ", found " + found}};
    }
    const auto* front = desktop.workspace().frontmost();
    if (!front || front->localizedName() != model.frontmost().name)
        return {{"field", "expected " + model.frontmost().name + " in front"}};
    const auto pasteboard = desktop.pasteboard().contents();
    if (pasteboard != model.pasteboard())
        return {{"pasteboard", "expected " + describe(model.pasteboard()) + ", found " + describe(pasteboard)}};
    if (const auto layout = desktop.inputSources().currentIdentifier().value_or("none"); layout != model.layout())
        return {{"layout", "expected " + model.layout() + ", found " + layout}};
    if (const auto sounds = desktop.sounds().played().size(); sounds != model.sounds())
        return {{"sounds", "expected " + std::to_string(model.sounds()) + ", found " + std::to_string(sounds)}};
    if (runner.monitor()->isSimulating() || desktop.events().isHoldingUserInput())
        return {{"busy", "a conversion is still running"}};
    return std::nullopt;
}

/// Feeds script text to the runner, line by line, numbering the lines as one script would.
class Feeder {
public:
    explicit Feeder(simtool::ScenarioRunner& runner) : runner_(runner) {}
    void feed(const std::vector<std::string>& lines) {
        for (const auto& line : lines) {
            for (auto command : simtool::parseScript(line)) {
                command.line = line_ + 1;
                runner_.step(command);
            }
            ++line_;
        }
    }

private:
    simtool::ScenarioRunner& runner_;
    std::size_t line_ = 0;
};

}  // namespace

Outcome runChecked(const SessionSetup& setup, const LayoutFacts& facts, const std::vector<Step>& steps,
                   const Sabotage& sabotage, const Progress& progress) {
    // A replay starts with a fresh desktop's settings, whatever sessions ran before in this process.
    AppSettings::shared().setPlaySoundOnSwitch(true);
    std::ostream silent(nullptr);
    simtool::ScenarioRunner runner(silent);
    Feeder feeder(runner);
    IntentModel model(setup, facts);
    try {
        feeder.feed(setupLines(setup));
    } catch (const simtool::ScriptError& error) {
        return {Outcome::Result::invalid, {}, error.what()};
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (progress) progress(i);
        try {
            feeder.feed(scriptLines(steps[i]));
        } catch (const simtool::ScriptError& error) {
            return {Outcome::Result::invalid, {}, error.what()};
        }
        if (sabotage) sabotage(*runner.desktop());
        try {
            model.apply(steps[i]);
        } catch (const ModelError& error) {
            return {Outcome::Result::failed, {i, "model", error.what()}, {}};
        }
        if (auto difference = compare(model, runner))
            return {Outcome::Result::failed, {i, difference->first, difference->second}, {}};
    }
    return {};
}

}  // namespace parlivox::soak
