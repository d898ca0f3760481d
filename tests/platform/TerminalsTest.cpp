// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Terminals.h"

#include <gtest/gtest.h>

namespace parlivox::platform {
namespace {

// Checks that a name counts as a terminal's only as a whole and whatever its case: "XTerm" does,
// while "xtermx", "term" and the empty name do not.
TEST(TerminalsTest, KnowsTheTerminalsByTheirNamesInAnyCase) {
    for (const char* name :
         {"xterm", "XTerm", "gnome-terminal-server", "konsole", "kitty", "foot", "org.gnome.Console"}) {
        EXPECT_TRUE(isTerminalName(name)) << name;
    }
    for (const char* name : {"", "firefox", "kate", "xtermx", "term", "libreoffice"}) {
        EXPECT_FALSE(isTerminalName(name)) << name;
    }
}

}  // namespace
}  // namespace parlivox::platform
