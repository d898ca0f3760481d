// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/ImConfigStep.h"

#include <regex>
#include <sstream>

namespace parlivox::shell {

ImConfigStep::ImConfigStep(Options options) : options_(std::move(options)) {}

bool ImConfigStep::startsFcitx(const std::string& text) {
    static const std::regex line(R"(\s*run_im\s+fcitx5\s*)");
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);) {
        if (std::regex_match(each, line)) return true;
    }
    return false;
}

SetupStep::Status ImConfigStep::check(const SetupFiles& files) const {
    return {startsFcitx(files.read(options_.xinputrc).value_or("")) ? State::done : State::needed};
}

void ImConfigStep::apply(SetupFiles& files) const {
    files.changeBy(options_.xinputrc, [&](const std::filesystem::path&) {
        if (!options_.run({"im-config", "-n", "fcitx5"}))
            throw SetupError(SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup", "im-config -n fcitx5 failed")});
    });
    if (!startsFcitx(files.read(options_.xinputrc).value_or("")))
        throw SetupError(SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup", "im-config did not choose fcitx5")});
}

}  // namespace parlivox::shell
