// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ProcProcessTable.h"

#include "tools/xsession/Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

namespace parlivox::shell {
namespace {

using namespace std::chrono_literals;
using platform::RunningProcess;
using xsession::ExitStatus;
using xsession::Process;

std::optional<RunningProcess> listed(ProcProcessTable& table, pid_t pid) {
    for (auto& process : table.runningProcesses()) {
        if (process.processIdentifier == pid) return process;
    }
    return std::nullopt;
}

/// Started by the test, and the only processes it signals: sleeping, on a display of their own.
Process sleeper(const std::string& display = ":77.0") {
    return Process({.argv = {"sleep", "600"}, .environment = {{"DISPLAY", display}}});
}

TEST(ProcProcessTable, ThisProcess) {
    ProcProcessTable table;

    const auto self = table.currentProcess();

    EXPECT_EQ(self.processIdentifier, getpid());
    EXPECT_EQ(self.userIdentifier, getuid());
    EXPECT_EQ(self.executable, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_GT(self.startTime, 0u);
    EXPECT_EQ(listed(table, getpid()), self);
}

TEST(ProcProcessTable, AChildWithItsProgramAndDisplay) {
    ProcProcessTable table;
    auto child = sleeper();

    const auto process = listed(table, child.pid());

    ASSERT_TRUE(process);
    EXPECT_EQ(process->executable, std::filesystem::canonical("/proc/" + std::to_string(child.pid()) + "/exe"));
    EXPECT_EQ(process->session, ":77");
    EXPECT_EQ(process->userIdentifier, getuid());
    EXPECT_NE(process->startTime, table.currentProcess().startTime);
    EXPECT_FALSE(table.isTerminated(*process));
}

TEST(ProcProcessTable, TerminateAsksAndKillEnds) {
    ProcProcessTable table;
    auto polite = sleeper();
    // The shell ignores the request, and so does the sleep it runs.
    Process stubborn({.argv = {"sh", "-c", "trap '' TERM; echo ready; sleep 600"}});
    ASSERT_TRUE(stubborn.waitForOutput("ready", 5s));
    const auto first = listed(table, polite.pid());
    const auto second = listed(table, stubborn.pid());
    ASSERT_TRUE(first && second);

    table.terminate(*first);
    table.terminate(*second);

    EXPECT_EQ(polite.waitForExit(5s), ExitStatus::killedBy(SIGTERM));
    EXPECT_TRUE(table.isTerminated(*first));
    EXPECT_FALSE(table.isTerminated(*second));
    table.kill(*second);
    EXPECT_EQ(stubborn.waitForExit(5s), ExitStatus::killedBy(SIGKILL));
    EXPECT_TRUE(table.isTerminated(*second));
}

TEST(ProcProcessTable, ARecordOfAnotherProcessUnderTheSameNumberIsNeverSignalled) {
    ProcProcessTable table;
    auto child = sleeper();
    auto record = listed(table, child.pid());
    ASSERT_TRUE(record);
    auto earlier = *record;
    earlier.startTime -= 1;

    table.kill(earlier);
    EXPECT_TRUE(table.isTerminated(earlier));
    table.terminate(*record);

    // Had the kill gone through, it would have ended the child first.
    EXPECT_EQ(child.waitForExit(5s), ExitStatus::killedBy(SIGTERM));
}

struct DisplayCase {
    std::optional<std::string> display;
    std::optional<std::string> session;
};

class ProcProcessTableDisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ProcProcessTableDisplayTest, TheSessionIsTheDisplayWithoutItsScreen) {
    EXPECT_EQ(ProcProcessTable::displayOf(GetParam().display), GetParam().session);
}

INSTANTIATE_TEST_SUITE_P(ProcProcessTable, ProcProcessTableDisplayTest,
                         ::testing::Values(DisplayCase{":0", ":0"}, DisplayCase{":0.1", ":0"},
                                           DisplayCase{"unix:0.0", ":0"}, DisplayCase{":12", ":12"},
                                           DisplayCase{"localhost:10.0", "localhost:10"}, DisplayCase{"", std::nullopt},
                                           DisplayCase{std::nullopt, std::nullopt}));

}  // namespace
}  // namespace parlivox::shell
