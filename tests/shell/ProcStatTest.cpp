// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ProcStat.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>

namespace parlivox::shell {
namespace {

TEST(ProcStat, AFileThatCannotBeReadIsNoneNotAnException) {
    // A read that fails after the open (a process that ended meanwhile: ESRCH; a directory: EISDIR)
    // makes the stream library throw from inside the iterator.
    EXPECT_EQ(ProcStat::readFile("/proc/self"), std::nullopt);
    EXPECT_EQ(ProcStat::readFile("/proc/0/stat"), std::nullopt);
    const auto own = ProcStat::readFile("/proc/self/stat");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->substr(0, own->find(' ')), std::to_string(getpid()));
}

TEST(ProcStat, ThisProcess) {
    const auto stat = ProcStat::read(getpid());
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->state, 'R');
    EXPECT_FALSE(stat->hasEnded());
    EXPECT_GT(stat->startTime, 0u);
    EXPECT_EQ(ProcStat::read(0), std::nullopt);
}

}  // namespace
}  // namespace parlivox::shell
