#include "support/desktop/ProgramOnDesktop.h"

namespace parlivox::test {

std::string outputOf(const xsession::Process& process) {
    std::string all;
    for (const auto& line : process.stdoutLines()) all += line + "\n";
    for (const auto& line : process.stderrLines()) all += "stderr: " + line + "\n";
    return all;
}

ProgramOnDesktop::ProgramOnDesktop(xsession::PrivateDesktopOptions options, xsession::TestWindowOptions windowOptions)
    : session(std::move(options)),
      user(session.display()),
      window(session, PARLIVOX_TESTWINDOW_PATH, std::move(windowOptions)),
      parlivox(session.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, config.withoutWelcomeWindow())) {}

std::optional<std::string> ProgramOnDesktop::waitForLog(std::string_view text,
                                                        std::chrono::milliseconds timeout) const {
    return parlivox.waitForOutput(text, timeout);
}

}  // namespace parlivox::test
