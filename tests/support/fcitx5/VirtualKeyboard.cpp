// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/VirtualKeyboard.h"

#include <sstream>
#include <stdexcept>

namespace parlivox::fcitx5::testing {

namespace {
// Evdev codes are X key codes less 8.
constexpr int evdevOffset = 8;
}  // namespace

VirtualKeyboard::VirtualKeyboard(const std::string& program, const xsession::Environment& environment)
    : process_(std::make_unique<xsession::Process>(xsession::ProcessOptions{{program}, environment})) {
    if (!process_->waitForOutput("ready", 10s)) {
        const auto errors = process_->stderrLines();
        throw std::runtime_error("the virtual keyboard did not start: " + (errors.empty() ? "" : errors.front()));
    }
}

VirtualKeyboard::~VirtualKeyboard() {
    process_->writeLine("quit");
    process_->stop();
}

void VirtualKeyboard::send(const char* command, std::uint8_t keycode) {
    this->command(std::string(command) + " " + std::to_string(keycode - evdevOffset));
}

std::string VirtualKeyboard::command(const std::string& line, const std::string& expected) {
    const auto from = process_->lineCount();
    process_->writeLine(line);
    const auto answer = process_->waitForLine(
        xsession::Process::Stream::output, [](const std::string&) { return true; }, 10s, from);
    if (!answer) throw std::runtime_error("the virtual keyboard did not answer");
    if (!answer->starts_with(expected)) throw std::runtime_error("the virtual keyboard: " + *answer);
    return *answer;
}

std::pair<int, int> VirtualKeyboard::outputSize() {
    std::istringstream words(command("size", "size "));
    std::string word;
    int width = 0, height = 0;
    words >> word >> width >> height;
    return {width, height};
}

}  // namespace parlivox::fcitx5::testing
