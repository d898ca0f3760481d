// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/ConfigLinesStep.h"

namespace parlivox::shell {

ConfigLinesStep::ConfigLinesStep(Options options) : options_(std::move(options)) {}

std::optional<std::string> ConfigLinesStep::startingText() const {
    auto text = options_.startFrom ? SetupFiles::readOnly(*options_.startFrom) : std::nullopt;
    if (!text && options_.mayStartEmpty) text = "";
    return text;
}

SetupMessage ConfigLinesStep::nothingToStartFrom() const {
    return {PARLIVOX_TRANSLATABLE("DesktopSetup", "%1 does not exist, and there is no default to start it from"),
            {options_.file.string()}};
}

SetupStep::Status ConfigLinesStep::check(const SetupFiles& files) const {
    if (const auto text = files.read(options_.file)) return {options_.doesTheJob(*text) ? State::done : State::needed};
    if (const auto text = startingText()) return {options_.doesTheJob(*text) ? State::done : State::needed};
    return {State::impossible, nothingToStartFrom()};
}

void ConfigLinesStep::apply(SetupFiles& files) const {
    auto text = files.read(options_.file);
    if (!text) text = startingText();
    if (!text) throw SetupError(nothingToStartFrom());
    if (!text->empty() && text->back() != '\n') *text += '\n';
    if (!text->empty()) *text += '\n';
    *text += std::string(marker) + "\n" + options_.lines;
    files.write(options_.file, *text);
}

}  // namespace parlivox::shell
