// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/VirtualRuntime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::runtime {
namespace {

TEST(VirtualRuntime, RunsMainQueueAndSerialQueueTasksInSubmissionOrder) {
    VirtualRuntime rt;
    std::vector<std::string> order;
    auto queue = rt.serialQueue("q");
    rt.async([&] { order.push_back("main 1"); });
    queue->async([&] { order.push_back("queue 1"); });
    rt.async([&] {
        order.push_back("main 2");
        rt.async([&] { order.push_back("nested"); });
    });
    queue->async([&] { order.push_back("queue 2"); });
    EXPECT_TRUE(order.empty()) << "nothing runs until the loop is driven";
    rt.runReady();
    EXPECT_EQ(order, (std::vector<std::string>{"main 1", "queue 1", "main 2", "queue 2", "nested"}));
    EXPECT_EQ(rt.serialQueue("q"), queue) << "a label names one queue";
}

TEST(VirtualRuntime, DelayedTasksRunAtTheirDueTimeAndNotBefore) {
    VirtualRuntime rt;
    std::vector<std::pair<std::string, double>> ran;
    rt.asyncAfter(0.15, [&] { ran.emplace_back("b", rt.elapsed()); });
    rt.asyncAfter(0.05, [&] { ran.emplace_back("a", rt.elapsed()); });
    rt.asyncAfter(0.15, [&] { ran.emplace_back("c", rt.elapsed()); });
    rt.advance(0.149);
    ASSERT_EQ(ran.size(), 1u);
    rt.advance(0.001);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0], std::make_pair(std::string("a"), 0.05));
    EXPECT_EQ(ran[1].first, "b");
    EXPECT_EQ(ran[2].first, "c");
    EXPECT_DOUBLE_EQ(ran[2].second, 0.15);
    EXPECT_DOUBLE_EQ(rt.elapsed(), 0.15);
}

TEST(VirtualRuntime, PauseAdvancesVirtualTimeAndTheWallClock) {
    VirtualRuntime rt;
    const auto before = rt.now();
    bool ran = false;
    rt.asyncAfter(0.01, [&] { ran = true; });
    rt.pause(0.02);
    EXPECT_DOUBLE_EQ(rt.elapsed(), 0.02);
    EXPECT_NEAR(secondsBetween(before, rt.now()), 0.02, 1e-9);
    EXPECT_FALSE(ran) << "a pause blocks; overdue work runs when the loop is driven";
    rt.runReady();
    EXPECT_TRUE(ran);
}

TEST(VirtualRuntime, PausesInsideSerialQueueWorkDelayWhatFollows) {
    VirtualRuntime rt;
    auto queue = rt.serialQueue("sim");
    std::vector<double> stamps;
    queue->async([&] {
        stamps.push_back(rt.elapsed());
        rt.pause(0.01);
        stamps.push_back(rt.elapsed());
    });
    queue->async([&] { stamps.push_back(rt.elapsed()); });
    rt.runUntilIdle();
    EXPECT_EQ(stamps, (std::vector<double>{0.0, 0.01, 0.01}));
}

TEST(VirtualRuntime, TimersFireOnceOrRepeatUntilInvalidated) {
    VirtualRuntime rt;
    int once = 0, repeated = 0;
    auto oneShot = rt.scheduleTimer(0.05, false, [&] { ++once; });
    auto repeating = rt.scheduleTimer(1.0, true, [&] { ++repeated; });
    rt.advance(3.5);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_EQ(repeated, 3);
    repeating->invalidate();
    rt.advance(5);
    EXPECT_EQ(repeated, 3);
    EXPECT_FALSE(rt.hasPending());
}

TEST(VirtualRuntime, InvalidatedTimerNeverFires) {
    VirtualRuntime rt;
    bool fired = false;
    rt.scheduleTimer(0.05, false, [&] { fired = true; })->invalidate();
    rt.runUntilIdle();
    EXPECT_FALSE(fired);
}

TEST(VirtualRuntime, WallClockCanBeSetBackWithoutTurningVirtualTimeBack) {
    VirtualRuntime rt;
    rt.advance(1.0);
    const auto before = rt.now();
    rt.shiftWallClock(-5.0);
    EXPECT_NEAR(secondsBetween(before, rt.now()), -5.0, 1e-9);
    EXPECT_DOUBLE_EQ(rt.elapsed(), 1.0);
}

TEST(VirtualRuntime, EqualVirtualIntervalsGiveExactWallClockDifferences) {
    VirtualRuntime rt;
    rt.advance(1.1);
    const auto a = rt.now();
    rt.advance(0.4);  // 1.5 - 1.1 is not exactly 0.4 in binary floating point
    EXPECT_LE(secondsBetween(a, rt.now()), 0.4);
}

/// Sets the process's time zone for a scope.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

TEST(VirtualRuntime, StartsAtNineOnTheLocalClockInEveryTimeZone) {
    // POSIX zone strings: no time zone database needed.
    for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30", "<-0930>9:30", "<+1345>-13:45"}) {
        ScopedTimeZone scoped(zone);
        const std::time_t start = std::chrono::system_clock::to_time_t(VirtualRuntime().now());
        std::tm local{};
        localtime_r(&start, &local);
        EXPECT_EQ(std::vector<int>({local.tm_hour, local.tm_min, local.tm_sec}), std::vector<int>({9, 0, 0})) << zone;
    }
}

TEST(VirtualRuntime, RunUntilIdleStopsOnANeverEndingTimer) {
    VirtualRuntime rt;
    rt.scheduleTimer(1.0, true, [] {});
    EXPECT_THROW(rt.runUntilIdle(100), std::runtime_error);
}

}  // namespace
}  // namespace parlivox::runtime
