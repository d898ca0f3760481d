// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/fcitx5/TestKeyboard.h"
#include "tools/xsession/Process.h"

#include <memory>
#include <string>
#include <utility>

namespace parlivox::fcitx5::testing {

/// Keys typed through the project's virtual keyboard on a Wayland compositor: on sway one keyboard
/// with a fixed us keymap for the whole test, on KWin its fake input device, which types through
/// KWin's own keymap; each key acknowledged once the compositor has it. A pointer with it.
class VirtualKeyboard final : public TestKeyboard {
public:
    /// Throws std::runtime_error when the keyboard cannot be made.
    VirtualKeyboard(const std::string& program, const xsession::Environment& environment);
    ~VirtualKeyboard() override;

    void press(std::uint8_t keycode) override { send("press", keycode); }
    void release(std::uint8_t keycode) override { send("release", keycode); }
    /// The pointer to a place of the output, in its pixels from the top left corner.
    void moveTo(int x, int y) { command("move " + std::to_string(x) + " " + std::to_string(y)); }
    /// The left button pressed and released there.
    void clickAt(int x, int y) { command("click " + std::to_string(x) + " " + std::to_string(y)); }
    /// The first output's size in pixels.
    std::pair<int, int> outputSize();

private:
    void send(const char* command, std::uint8_t keycode);
    /// Sends a command; returns the keyboard's answer, which must begin with `answer`.
    std::string command(const std::string& line, const std::string& answer = "ok");

    std::unique_ptr<xsession::Process> process_;
};

}  // namespace parlivox::fcitx5::testing
