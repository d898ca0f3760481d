// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/XUser.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace parlivox::test {

/// Everything a program printed, its standard error marked: for failure messages.
std::string outputOf(const xsession::Process& process);

/// `parlivox --log` on a private X desktop with the tests' text window in front, its settings in
/// a directory of their own with the welcome window off.
struct ProgramOnDesktop {
    /// `settings`: more lines of the settings file's [General] group ("conversionKey=pause").
    explicit ProgramOnDesktop(xsession::PrivateDesktopOptions options = {},
                              xsession::TestWindowOptions windowOptions = {}, std::string_view settings = {});

    std::optional<std::string> waitForLog(std::string_view text,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::string output() const { return outputOf(parlivox); }
    /// Locks the English group (the first) and waits until the program has heard of the change, if
    /// there was one: the next keys are buffered as English then. False when it did not hear.
    bool backToEnglish();

    xsession::ConfigHome config;
    xsession::PrivateDesktop session;
    xsession::XUser user;
    xsession::TestWindowDriver window;
    xsession::Process& parlivox;
};

}  // namespace parlivox::test
