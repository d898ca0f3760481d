// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/ImWindow.h"

#include "tools/imwindow/LineEscapes.h"
#include "tools/xsession/Wait.h"

#include <cstdio>
#include <stdexcept>

namespace parlivox::fcitx5::testing {

using imwindow::unescaped;

ImWindow::ImWindow(xsession::ProcessOptions options)
    : process_(std::make_unique<xsession::Process>(std::move(options))) {
    if (!process_->waitForOutput("ready", 20s)) {
        std::string said;
        for (const auto& line : process_->stderrLines()) said += "\n" + line;
        throw std::runtime_error(process_->name() + " did not take the focus" + said);
    }
}

ImWindow::~ImWindow() {
    process_->writeLine("quit");
    process_->stop();
}

void ImWindow::command(const std::string& line) {
    const auto from = process_->lineCount();
    process_->writeLine(line);
    const auto answer = process_->waitForLine(
        xsession::Process::Stream::output,
        [](const std::string& reply) { return reply == "ok" || reply.starts_with("error"); }, 10s, from);
    if (!answer || *answer != "ok") throw std::runtime_error("the window did not do \"" + line + "\"");
}

std::string ImWindow::text(int field) const {
    const std::string prefix = "text " + std::to_string(field) + " ";
    const auto lines = process_->stdoutLines();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->starts_with(prefix)) return unescaped(line->substr(prefix.size()));
    }
    return {};
}

std::size_t ImWindow::keyPresses(unsigned keysym) const {
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "key 0x%x", keysym);
    std::size_t count = 0;
    for (const auto& line : process_->stdoutLines()) count += line == wanted ? 1 : 0;
    return count;
}

bool ImWindow::waitForText(const std::string& expected, std::chrono::milliseconds timeout, int field) const {
    return xsession::waitUntil([&] { return text(field) == expected; }, timeout, 5ms);
}

}  // namespace parlivox::fcitx5::testing
