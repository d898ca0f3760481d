// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/XUser.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <optional>
#include <string>

namespace parlivox::test {

/// A test with a private desktop and a user at it, both started on first use.
class OnPrivateDesktop : public ::testing::Test {
protected:
    /// The options count only on the first call, which starts the desktop.
    xsession::PrivateDesktop& desktop(xsession::PrivateDesktopOptions options = {});
    xsession::XUser& user();

private:
    std::optional<xsession::PrivateDesktop> desktop_;
    std::optional<xsession::XUser> user_;
};

/// True when no process with this PID runs the program any more (the number may have been reused).
bool isGone(pid_t pid, const std::string& program);

}  // namespace parlivox::test
