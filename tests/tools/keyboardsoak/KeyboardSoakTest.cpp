// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/keyboardsoak/KeyboardSoak.h"

#include <gtest/gtest.h>

#include <sstream>

namespace parlivox::keyboardsoak {
namespace {

// Runs the soak for six conversions with a fixed seed, given the paths of the built program and
// its test window, and requires all six to come out right; a failure prints the collected report.
TEST(KeyboardSoak, AFewConversionsOnTheNestedServersKeyboardComeOutAsMeant) {
    std::ostringstream report;
    const auto totals = run({.program = PARLIVOX_PROGRAM_PATH,
                             .testWindow = PARLIVOX_TESTWINDOW_PATH,
                             .conversions = 6,
                             .seed = 26,
                             .report = &report});
    EXPECT_EQ(totals.conversions, 6u);
    EXPECT_EQ(totals.right, 6u) << report.str();
}

}  // namespace
}  // namespace parlivox::keyboardsoak
