// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/SetupCommand.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace parlivox::shell {

SetupCommand::SetupCommand(DesktopSetup& setup, platform::Translate translate)
    : setup_(setup), translate_(std::move(translate)) {}

void SetupCommand::print(std::ostream& out, const SetupMessage& line) const { out << line.shown(translate_) << '\n'; }

bool SetupCommand::consents(std::istream& in, std::ostream& out, const SetupMessage& question) const {
    out << question.shown(translate_) << ' ' << std::flush;
    std::string answer;
    if (!std::getline(in, answer)) {
        out << '\n';
        return false;
    }
    answer.erase(0, answer.find_first_not_of(" \t"));
    answer.erase(answer.find_last_not_of(" \t\r") + 1);
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The English answers always count; the user's language may have its own.
    for (const char* yes : {PARLIVOX_TRANSLATABLE("DesktopSetup", "y"), PARLIVOX_TRANSLATABLE("DesktopSetup", "yes")}) {
        if (answer == yes || answer == translate_(SetupMessage::context, yes)) return true;
    }
    return false;
}

int SetupCommand::run(Options options, std::istream& in, std::ostream& out) {
    return options.undo ? undo(options.assumeYes, in, out) : setUp(options.assumeYes, in, out);
}

int SetupCommand::setUp(bool assumeYes, std::istream& in, std::ostream& out) {
    const auto description = setup_.session().description();
    print(out, description.empty() ? SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup", "Desktop: none found")}
                                   : SetupMessage{PARLIVOX_TRANSLATABLE("DesktopSetup", "Desktop: %1"), {description}});
    const auto plan = setup_.plan();
    for (const auto& line : plan) print(out, line.text);
    if (!DesktopSetup::isPossible(plan)) {
        print(out, DesktopSetup::nothingChanged());
        return 1;
    }
    if (!DesktopSetup::hasWork(plan)) {
        print(out, {PARLIVOX_TRANSLATABLE("DesktopSetup", "Everything is set up already.")});
        return 0;
    }
    if (!assumeYes && !consents(in, out, {PARLIVOX_TRANSLATABLE("DesktopSetup", "Make these changes? [y/N]")})) {
        print(out, {PARLIVOX_TRANSLATABLE("DesktopSetup", "Nothing was changed.")});
        return 1;
    }
    const auto outcome = setup_.apply();
    for (const auto& line : outcome.lines) print(out, line);
    return outcome.succeeded ? 0 : 1;
}

int SetupCommand::undo(bool assumeYes, std::istream& in, std::ostream& out) {
    const auto plan = setup_.undoPlan();
    if (plan.empty()) {
        print(out, {PARLIVOX_TRANSLATABLE("DesktopSetup", "Nothing to undo.")});
        return 0;
    }
    for (const auto& line : plan) print(out, line);
    if (!assumeYes && !consents(in, out, {PARLIVOX_TRANSLATABLE("DesktopSetup", "Put these files back? [y/N]")})) {
        print(out, {PARLIVOX_TRANSLATABLE("DesktopSetup", "Nothing was changed.")});
        return 1;
    }
    const auto outcome = setup_.undo();
    for (const auto& line : outcome.lines) print(out, line);
    return outcome.succeeded ? 0 : 1;
}

}  // namespace parlivox::shell
