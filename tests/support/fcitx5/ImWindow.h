// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/Process.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace parlivox::fcitx5::testing {

using namespace std::chrono_literals;

/// A running text window of the project's (tools/imwindow): commands in, its fields' text out.
class ImWindow {
public:
    /// Starts the window; throws std::runtime_error when it does not come up with the focus.
    ImWindow(xsession::ProcessOptions options);
    ~ImWindow();

    xsession::Process& process() { return *process_; }

    /// A command of the window's (text, select, focus), answered "ok"; throws otherwise.
    void command(const std::string& line);
    /// What field `field` holds as last reported ("" before any report).
    std::string text(int field = 0) const;
    /// How many presses of the key with this keysym the window has received.
    std::size_t keyPresses(unsigned keysym) const;
    /// Waits until field `field` holds `expected`; true when it did within `timeout`.
    bool waitForText(const std::string& expected, std::chrono::milliseconds timeout = 10s, int field = 0) const;

private:
    std::unique_ptr<xsession::Process> process_;
};

}  // namespace parlivox::fcitx5::testing
