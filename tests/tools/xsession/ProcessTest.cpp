// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace parlivox::xsession {
namespace {

TEST(ProcessTest, TellsExitCodesFromSignals) {
    Process failing({{"sh", "-c", "echo out; echo err >&2; exit 3"}});
    EXPECT_EQ(failing.waitForExit(3s), ExitStatus::exitedWith(3));
    EXPECT_EQ(failing.waitForOutput("out", 1s), "out");
    EXPECT_EQ(failing.stderrLines(), std::vector<std::string>{"err"});

    Process sleeping({{"sleep", "30"}});
    EXPECT_TRUE(sleeping.isRunning());
    EXPECT_EQ(sleeping.stop(), ExitStatus::killedBy(SIGTERM));
    EXPECT_FALSE(sleeping.signal(SIGTERM));

    // An ignored SIGTERM survives exec: only SIGKILL ends this one.
    Process stubborn({{"sh", "-c", "trap '' TERM; echo ready; exec sleep 30"}});
    ASSERT_TRUE(stubborn.waitForOutput("ready", 3s));
    EXPECT_EQ(stubborn.stop(100ms), ExitStatus::killedBy(SIGKILL));

    EXPECT_THROW(Process({{"/nonexistent/program"}}), std::runtime_error);
}

TEST(ProcessTest, GetsItsEnvironmentInputAndNoStrayDescriptors) {
    const int stray = open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(stray, 0);
    const std::string script = "echo \"$PARLIVOX_VALUE ${HOME-unset}\"; test -e /proc/self/fd/" +
                               std::to_string(stray) + " && echo leaked; cat";
    Process process({{"sh", "-c", script}, {{"PARLIVOX_VALUE", "set"}, {"HOME", std::nullopt}}});
    close(stray);
    EXPECT_EQ(process.waitForOutput("set", 3s), "set unset");

    ASSERT_TRUE(process.writeLine("echo me"));
    EXPECT_EQ(process.waitForOutput("echo", 3s), "echo me");
    process.closeInput();
    EXPECT_EQ(process.waitForExit(3s), ExitStatus::exitedWith(0));
    EXPECT_EQ(process.stdoutLines(), (std::vector<std::string>{"set unset", "echo me"}));
    EXPECT_FALSE(process.writeLine("too late"));
}

}  // namespace
}  // namespace parlivox::xsession
