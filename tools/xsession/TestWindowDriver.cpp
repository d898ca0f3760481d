// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/TestWindowDriver.h"

#include "tools/imwindow/LineEscapes.h"
#include "tools/xsession/Wait.h"

#include <sstream>
#include <stdexcept>

namespace parlivox::xsession {

namespace {

std::vector<std::string> argumentsFor(const std::string& program, const TestWindowOptions& options) {
    std::vector<std::string> argv{program, "--title", options.title};
    if (!options.text.empty()) {
        argv.push_back("--text");
        argv.push_back(options.text);
    }
    if (options.field == TestWindowOptions::Field::multiline) argv.push_back("--multiline");
    if (options.field == TestWindowOptions::Field::password) argv.push_back("--password");
    if (!options.accessible) argv.push_back("--no-accessibility");
    return argv;
}

bool startsWith(const std::string& line, std::string_view prefix) { return line.rfind(prefix, 0) == 0; }

bool isAnswer(const std::string& line) {
    return line == "ok" || line == "error" || startsWith(line, "ok ") || startsWith(line, "error ");
}

}  // namespace

TestWindowDriver::TestWindowDriver(PrivateDesktop& desktop, const std::string& program, TestWindowOptions options)
    : process_(desktop.spawn(argumentsFor(program, options), options.environment)) {
    const auto announced = process_.waitForOutput([](const std::string& line) { return startsWith(line, "window 0x"); },
                                                  options.startTimeout);
    if (!announced) {
        std::string message = "the test window did not show a focused field";
        for (const auto& line : process_.stderrLines()) message += "\n  " + line;
        throw std::runtime_error(message);
    }
    window_ = static_cast<xcb_window_t>(std::stoul(announced->substr(9), nullptr, 16));
    connection_ = std::make_unique<XConnection>(desktop.display());
    // The window manager names the active window a moment after the focus moved; programs that
    // follow the frontmost window go by the name.
    const bool managed = !connection_->numberProperty(connection_->root(), "_NET_SUPPORTING_WM_CHECK").empty();
    if (managed && !waitUntil([this] { return isActive(); }, options.startTimeout)) {
        throw std::runtime_error("the window manager did not make the test window active");
    }
}

std::optional<std::string> TestWindowDriver::clipboardText() {
    for (const auto& line : command("clipboard-text"))
        if (line.starts_with("text ")) return imwindow::unescaped(std::string_view(line).substr(5));
    return std::nullopt;
}

bool TestWindowDriver::isActive() {
    const auto windows = connection_->numberProperty(connection_->root(), "_NET_ACTIVE_WINDOW");
    return !windows.empty() && windows.front() == window_;
}

std::vector<std::string> TestWindowDriver::command(std::string_view line, std::chrono::milliseconds timeout) {
    const std::size_t from = process_.lineCount();
    if (!process_.writeLine(line)) throw std::runtime_error("the test window no longer reads commands");
    const auto answer = process_.waitForLine(Process::Stream::output, isAnswer, timeout, from);
    if (!answer) throw std::runtime_error("the test window did not answer \"" + std::string(line) + "\"");
    const auto lines = process_.stdoutLines();
    std::vector<std::string> reply;
    for (std::size_t i = from; i < lines.size(); ++i) {
        reply.push_back(lines[i]);
        if (isAnswer(lines[i])) break;
    }
    if (startsWith(*answer, "error")) throw std::runtime_error("the test window answered: " + *answer);
    return reply;
}

std::optional<std::string> TestWindowDriver::text() { return connection_->textProperty(window_, "_PARLIVOX_TEXT"); }

std::optional<FieldCursor> TestWindowDriver::cursor() {
    const auto value = connection_->textProperty(window_, "_PARLIVOX_CURSOR");
    if (!value) return std::nullopt;
    FieldCursor cursor;
    std::istringstream in(*value);
    if (!(in >> cursor.caret >> cursor.selectionStart >> cursor.selectionLength)) return std::nullopt;
    return cursor;
}

bool TestWindowDriver::waitForText(std::string_view expected, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return text() == expected; }, timeout);
}

}  // namespace parlivox::xsession
