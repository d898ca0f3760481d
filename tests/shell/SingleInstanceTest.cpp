// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/SingleInstance.h"

#include "backends/sim/SimProcessTable.h"
#include "runtime/VirtualRuntime.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace parlivox::shell {
namespace {

using platform::RunningProcess;
using Signal = sim::SimProcessTable::Signal;
using Kind = Signal::Kind;

RunningProcess process(std::int32_t pid, std::optional<std::string> executable = "/usr/bin/parlivox",
                       std::uint32_t user = 1000, std::optional<std::string> session = ":0") {
    return {pid, static_cast<std::uint64_t>(pid) * 7, user, std::move(executable), std::move(session)};
}

struct Candidate {
    const char* name;
    RunningProcess self;
    RunningProcess other;
    bool isCopy;
};

void PrintTo(const Candidate& candidate, std::ostream* out) { *out << candidate.name; }

class SingleInstanceMatchTest : public ::testing::TestWithParam<Candidate> {};

TEST_P(SingleInstanceMatchTest, OnlyTheSameProgramOfTheSameUserInTheSameSessionIsACopy) {
    EXPECT_EQ(SingleInstance::isOtherCopy(GetParam().self, GetParam().other), GetParam().isCopy);
}

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, SingleInstanceMatchTest,
    ::testing::Values(Candidate{"AnotherCopy", process(100), process(200), true},
                      Candidate{"ItsOwnProcess", process(100), process(100), false},
                      Candidate{"AnotherProgram", process(100), process(200, "/usr/bin/xterm"), false},
                      Candidate{"AnotherInstallation", process(100), process(200, "/opt/parlivox/bin/parlivox"), false},
                      Candidate{"AnUnreadableProgram", process(100), process(200, std::nullopt), false},
                      Candidate{"AnotherUser", process(100), process(200, "/usr/bin/parlivox", 1001), false},
                      Candidate{"AnotherDisplay", process(100), process(200, "/usr/bin/parlivox", 1000, ":1"), false},
                      Candidate{"NoDisplay", process(100), process(200, "/usr/bin/parlivox", 1000, std::nullopt),
                                false},
                      Candidate{"OwnProgramUnknown", process(100, std::nullopt), process(200, std::nullopt), false}),
    [](const auto& info) { return std::string(info.param.name); });

class SingleInstanceTest : public ::testing::Test {
protected:
    runtime::VirtualRuntime runtime;
    // Started after every copy the tests add, unless a test says otherwise.
    sim::SimProcessTable table{process(1000), runtime};
    SingleInstance single{table, runtime};
};

TEST_F(SingleInstanceTest, WithoutOtherCopiesNothingIsSignalledAndNobodyWaits) {
    table.add(process(90, "/usr/bin/xterm"));
    table.add(process(95, "/usr/bin/parlivox", 1001));

    EXPECT_TRUE(single.endOtherCopies().empty());

    EXPECT_TRUE(table.signals().empty());
    EXPECT_EQ(runtime.elapsed(), 0.0);
}

TEST_F(SingleInstanceTest, ACopyThatQuitsOnRequestIsNotKilledAndTheWaitEndsWithIt) {
    table.add(process(200), 0.12);

    const auto ended = single.endOtherCopies();

    EXPECT_EQ(ended, std::vector<RunningProcess>{process(200)});
    EXPECT_EQ(table.signals(), (std::vector<Signal>{{200, Kind::terminate, 0.0}}));
    EXPECT_GE(runtime.elapsed(), 0.12 - 1e-9);
    EXPECT_LT(runtime.elapsed(), 0.12 + 2 * SingleInstance::checkInterval);
}

TEST_F(SingleInstanceTest, ACopyThatIgnoresTheRequestIsKilledHalfASecondLater) {
    table.add(process(200), std::nullopt);

    single.endOtherCopies();

    ASSERT_EQ(table.signals().size(), 2u);
    EXPECT_EQ(table.signals()[0], (Signal{200, Kind::terminate, 0.0}));
    EXPECT_EQ(table.signals()[1].kind, Kind::kill);
    EXPECT_NEAR(table.signals()[1].at, 0.5, 1e-9);
    EXPECT_TRUE(table.isTerminated(process(200)));
}

TEST_F(SingleInstanceTest, EveryCopyIsAskedFirstAndOnlyThoseStillThereAreKilled) {
    table.add(process(300), std::nullopt);
    table.add(process(150, "/usr/bin/xterm"), std::nullopt);
    table.add(process(200), 0.05);
    table.add(process(400), 0.7);

    single.endOtherCopies();

    const auto& signals = table.signals();
    ASSERT_EQ(signals.size(), 5u);
    EXPECT_EQ(signals[0], (Signal{200, Kind::terminate, 0.0}));
    EXPECT_EQ(signals[1], (Signal{300, Kind::terminate, 0.0}));
    EXPECT_EQ(signals[2], (Signal{400, Kind::terminate, 0.0}));
    EXPECT_EQ(signals[3].processIdentifier, 300);
    EXPECT_EQ(signals[3].kind, Kind::kill);
    EXPECT_NEAR(signals[3].at, 0.5, 1e-9);
    EXPECT_EQ(signals[4].processIdentifier, 400);
    EXPECT_EQ(signals[4].kind, Kind::kill);
}

TEST_F(SingleInstanceTest, ACopyStartedLaterIsLeftToEndThisOne) {
    table.add(process(2000), std::nullopt);
    auto sameTick = process(1001);
    sameTick.startTime = process(1000).startTime;
    table.add(sameTick, std::nullopt);
    auto earlierTick = process(1002);
    earlierTick.startTime = process(999).startTime;
    table.add(earlierTick, 0.05);

    // Only the copy that started before this one, although its identifier came later.
    EXPECT_EQ(single.endOtherCopies(), std::vector<RunningProcess>{earlierTick});
    EXPECT_EQ(table.signals(), (std::vector<Signal>{{1002, Kind::terminate, 0.0}}));
}

TEST(SingleInstanceOrder, ByStartTimeThenByIdentifier) {
    EXPECT_TRUE(SingleInstance::isOlder(process(100), process(200)));
    EXPECT_FALSE(SingleInstance::isOlder(process(200), process(100)));
    auto late = process(50);
    late.startTime = process(300).startTime;
    EXPECT_TRUE(SingleInstance::isOlder(process(200), late));
    auto twin = process(301);
    twin.startTime = late.startTime;
    EXPECT_TRUE(SingleInstance::isOlder(late, twin));
    EXPECT_FALSE(SingleInstance::isOlder(twin, twin));
}

}  // namespace
}  // namespace parlivox::shell
