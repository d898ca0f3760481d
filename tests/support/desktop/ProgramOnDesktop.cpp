// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/ProgramOnDesktop.h"

namespace parlivox::test {

std::string outputOf(const xsession::Process& process) {
    std::string all;
    for (const auto& line : process.stdoutLines()) all += line + "\n";
    for (const auto& line : process.stderrLines()) all += "stderr: " + line + "\n";
    return all;
}

namespace {

xsession::Environment settingsIn(const xsession::ConfigHome& config, std::string_view settings) {
    auto environment = config.withoutWelcomeWindow();
    if (!settings.empty())
        config.write("parlivox/parlivox.conf", "[General]\nshowWelcomeOnLaunch=false\n" + std::string(settings) + "\n");
    return environment;
}

}  // namespace

ProgramOnDesktop::ProgramOnDesktop(xsession::PrivateDesktopOptions options, xsession::TestWindowOptions windowOptions,
                                   std::string_view settings)
    : session(std::move(options)),
      user(session.display()),
      window(session, PARLIVOX_TESTWINDOW_PATH, std::move(windowOptions)),
      parlivox(session.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, settingsIn(config, settings))) {}

bool ProgramOnDesktop::backToEnglish() {
    if (user.lockedGroup() == 0) return true;
    const auto from = parlivox.lineCount();
    user.lockGroup(0);
    return parlivox
        .waitForLine(
            xsession::Process::Stream::output,
            [](const std::string& line) { return line.find("Layout: changed from") != std::string::npos; },
            std::chrono::seconds(10), from)
        .has_value();
}

std::optional<std::string> ProgramOnDesktop::waitForLog(std::string_view text,
                                                        std::chrono::milliseconds timeout) const {
    return parlivox.waitForOutput(text, timeout);
}

}  // namespace parlivox::test
