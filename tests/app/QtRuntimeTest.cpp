// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtRuntime.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <ostream>
#include <thread>
#include <vector>

namespace parlivox::app {
namespace {

// Real time on Qt's event loop: every wait spins the loop until a condition holds, with a deadline;
// timings are checked only from below, where the runtime promises them.

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const QDeadlineTimer deadline(limit);
    // A short tick, so a condition that another thread makes true is seen without an event of its own.
    QTimer tick;
    tick.start(5ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::vector<int> upTo(int count) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    return numbers;
}

TEST(QtRuntime, AsyncRunsOnTheMainThreadInSubmissionOrderFromAnyThread) {
    QtRuntime rt;
    constexpr int count = 300;
    std::vector<int> fromMain, fromWorker;
    bool allOnMain = true;
    for (int i = 0; i < count; ++i) {
        rt.async([&, i] {
            fromMain.push_back(i);
            allOnMain = allOnMain && rt.isMainThread();
        });
    }
    std::thread worker([&] {
        for (int i = 0; i < count; ++i) {
            rt.async([&, i] {
                fromWorker.push_back(i);
                allOnMain = allOnMain && rt.isMainThread();
            });
        }
    });
    worker.join();
    EXPECT_TRUE(fromMain.empty()) << "nothing runs before the loop turns";
    ASSERT_TRUE(spinUntil([&] { return fromMain.size() == count && fromWorker.size() == count; }));
    EXPECT_EQ(fromMain, upTo(count));
    EXPECT_EQ(fromWorker, upTo(count));
    EXPECT_TRUE(allOnMain);
}

struct DelayCase {
    double seconds;
    bool fromWorker;
};

void PrintTo(const DelayCase& delay, std::ostream* out) {
    *out << delay.seconds << " s from " << (delay.fromWorker ? "a worker" : "the main thread");
}

class QtRuntimeDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(QtRuntimeDelay, DelayedTaskNeverRunsEarly) {
    const auto [seconds, fromWorker] = GetParam();
    QtRuntime rt;
    Clock::time_point submitted;
    std::atomic<bool> submittedYet{false};
    double waited = -1;
    bool onMain = false;
    auto submit = [&] {
        submitted = Clock::now();
        submittedYet = true;
        rt.asyncAfter(seconds, [&] {
            waited = secondsSince(submitted);
            onMain = rt.isMainThread();
        });
    };
    std::thread worker;
    if (fromWorker) {
        worker = std::thread(submit);
    } else {
        submit();
    }
    ASSERT_TRUE(spinUntil([&] { return waited >= 0; }));
    if (worker.joinable()) worker.join();
    EXPECT_GE(waited, seconds);
    EXPECT_TRUE(onMain);
}

INSTANTIATE_TEST_SUITE_P(Delays, QtRuntimeDelay,
                         ::testing::Values(DelayCase{0.0004, false}, DelayCase{0.01, false}, DelayCase{0.05, false},
                                           DelayCase{0.0004, true}, DelayCase{0.05, true}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.seconds * 1e6)) + "us" +
                                    (info.param.fromWorker ? "FromAWorker" : "FromMain");
                         });

TEST(QtRuntime, DelayedTasksRunByDueTimeThenBySubmission) {
    QtRuntime rt;
    // Steps far apart compared with the time it takes to submit them all.
    const std::vector<double> delays{0.12, 0.04, 0.12, 0.08, 0.04, 0.0, 0.04};
    std::vector<int> order;
    for (int i = 0; i < static_cast<int>(delays.size()); ++i) {
        rt.asyncAfter(delays[static_cast<std::size_t>(i)], [&, i] { order.push_back(i); });
    }
    ASSERT_TRUE(spinUntil([&] { return order.size() == delays.size(); }));
    EXPECT_EQ(order, (std::vector<int>{5, 1, 4, 6, 3, 0, 2}));
}

TEST(QtRuntime, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
    QtRuntime rt;
    constexpr double interval = 0.02;
    std::vector<Clock::time_point> firings;
    std::shared_ptr<runtime::Timer> timer;
    const auto start = Clock::now();
    timer = rt.scheduleTimer(interval, true, [&] {
        firings.push_back(Clock::now());
        if (firings.size() == 3) timer->invalidate();
    });
    bool later = false;
    ASSERT_TRUE(spinUntil([&] { return firings.size() == 3; }));
    rt.asyncAfter(interval * 5, [&] { later = true; });
    ASSERT_TRUE(spinUntil([&] { return later; }));
    ASSERT_EQ(firings.size(), 3u) << "no firing after invalidate()";
    EXPECT_FALSE(timer->isValid());
    auto previous = start;
    for (const auto& firing : firings) {
        EXPECT_GE(std::chrono::duration<double>(firing - previous).count(), interval);
        previous = firing;
    }
}

TEST(QtRuntime, InvalidatingStopsAFiringThatIsAlreadyDue) {
    QtRuntime rt;
    int fired = 0;
    // The main thread stays busy past the timer's due time, then invalidates it.
    rt.async([&] {
        auto timer = rt.scheduleTimer(0.02, true, [&] { ++fired; });
        rt.pause(0.06);
        timer->invalidate();
    });
    bool later = false;
    rt.asyncAfter(0.15, [&] { later = true; });
    ASSERT_TRUE(spinUntil([&] { return later; }));
    EXPECT_EQ(fired, 0);
}

TEST(QtRuntime, OneShotTimerFiresOnceEvenWhenNobodyHoldsIt) {
    QtRuntime rt;
    int kept = 0, dropped = 0, cancelled = 0;
    auto keptTimer = rt.scheduleTimer(0.02, false, [&] { ++kept; });
    rt.scheduleTimer(0.02, false, [&] { ++dropped; });
    auto cancelledTimer = rt.scheduleTimer(0.02, false, [&] { ++cancelled; });
    cancelledTimer->invalidate();
    EXPECT_TRUE(keptTimer->isValid());
    bool later = false;
    rt.asyncAfter(0.1, [&] { later = true; });
    ASSERT_TRUE(spinUntil([&] { return later; }));
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 1) << "dropping the handle does not cancel a timer";
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(keptTimer->isValid()) << "a one-shot timer is spent once it fired";
    EXPECT_FALSE(cancelledTimer->isValid());
}

TEST(QtRuntime, NothingScheduledMeansNoWakeUps) {
    QtRuntime rt;
    int fired = 0;
    std::shared_ptr<runtime::Timer> timer;
    timer = rt.scheduleTimer(0.005, true, [&] {
        if (++fired == 3) timer->invalidate();
    });
    bool ran = false;
    rt.asyncAfter(0.01, [&] { ran = true; });
    ASSERT_TRUE(spinUntil([&] { return fired == 3 && ran; }));

    int wakeUps = 0;
    const auto counting =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
    QEventLoop idle;
    QTimer::singleShot(200ms, &idle, &QEventLoop::quit);
    idle.exec();
    QObject::disconnect(counting);
    // The loop wakes for the quit above and little else; a 5 ms poll would wake it 40 times.
    EXPECT_LT(wakeUps, 10);
}

TEST(QtRuntime, IsMainThreadOnlyOnTheThreadThatMadeIt) {
    QtRuntime rt;
    EXPECT_TRUE(rt.isMainThread());
    bool onThread = true;
    std::thread([&] { onThread = rt.isMainThread(); }).join();
    EXPECT_FALSE(onThread);
    std::atomic<int> onQueue{-1};
    rt.serialQueue("q")->async([&] { onQueue = rt.isMainThread() ? 1 : 0; });
    ASSERT_TRUE(spinUntil([&] { return onQueue >= 0; }));
    EXPECT_EQ(onQueue, 0);
}

TEST(QtRuntime, SerialQueueRunsItsWorkInOrderOnOneThreadThatIsNotTheMainOne) {
    QtRuntime rt;
    auto queue = rt.serialQueue("com.parlivox.test");
    EXPECT_EQ(rt.serialQueue("com.parlivox.test"), queue);
    EXPECT_NE(rt.serialQueue("other"), queue);
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    bool done = false;
    for (int i = 0; i < 100; ++i) {
        queue->async([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    }
    queue->async([&] { rt.async([&] { done = true; }); });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(order, upTo(100));
    for (auto id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(QtRuntime, PauseOnAQueueLeavesTheMainLoopRunning) {
    QtRuntime rt;
    std::atomic<bool> pausing{false}, paused{false};
    double pauseLasted = -1;
    rt.serialQueue("q")->async([&] {
        pausing = true;
        const auto start = Clock::now();
        rt.pause(0.5);
        pauseLasted = secondsSince(start);
        paused = true;
    });
    ASSERT_TRUE(spinUntil([&] { return pausing.load(); }));
    bool ranWhilePaused = false, ran = false;
    rt.async([&] {
        ranWhilePaused = !paused;
        ran = true;
    });
    ASSERT_TRUE(spinUntil([&] { return ran; }));
    EXPECT_TRUE(ranWhilePaused);
    ASSERT_TRUE(spinUntil([&] { return paused.load(); }));
    EXPECT_GE(pauseLasted, 0.5);
}

TEST(QtRuntime, WorkLeftWhenTheRuntimeGoesIsDroppedSafely) {
    std::atomic<int> ran{0};
    std::shared_ptr<runtime::Timer> timer;
    {
        QtRuntime rt;
        rt.async([&] { ++ran; });
        rt.asyncAfter(0.01, [&] { ++ran; });
        timer = rt.scheduleTimer(0.01, true, [&] { ++ran; });
        // Queued work finishes while the runtime goes away, and posts to the main queue then.
        rt.serialQueue("q")->async([&ran, runtime = &rt] {
            runtime->pause(0.02);
            runtime->async([&] { ++ran; });
            runtime->asyncAfter(0, [&] { ++ran; });
            runtime->scheduleTimer(0, false, [&] { ++ran; });
        });
    }
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    bool later = false;
    QTimer::singleShot(100ms, [&] { later = true; });
    ASSERT_TRUE(spinUntil([&] { return later; }));
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace parlivox::app
