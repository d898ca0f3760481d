// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/RealRuntime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace parlivox::runtime {
namespace {

// These tests run real threads but never wait on a clock: every wait ends on an event.

TEST(RealRuntime, MainQueueWorkRunsOnTheThreadThatRunsTheLoop) {
    RealRuntime rt;
    std::thread::id loopThread, taskThread;
    bool wasMain = false;
    std::thread loop([&] {
        loopThread = std::this_thread::get_id();
        rt.run();
    });
    rt.async([&] {
        taskThread = std::this_thread::get_id();
        wasMain = rt.isMainThread();
        rt.quit();
    });
    loop.join();
    EXPECT_EQ(taskThread, loopThread);
    EXPECT_TRUE(wasMain);
    EXPECT_FALSE(rt.isMainThread()) << "this thread does not run the loop";
}

TEST(RealRuntime, SerialQueueRunsItsWorkInOrderOnItsOwnThread) {
    RealRuntime rt;
    auto queue = rt.serialQueue("com.parlivox.test");
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<bool> onMain;
    std::thread loop([&] { rt.run(); });
    for (int i = 0; i < 100; ++i) {
        queue->async([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            onMain.push_back(rt.isMainThread());
        });
    }
    // The completion goes back to the main queue, as the engine's work items do.
    queue->async([&] { rt.async([&] { rt.quit(); }); });
    loop.join();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    for (auto id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    for (bool main : onMain) EXPECT_FALSE(main);
}

TEST(RealRuntime, DelayedTaskRunsAfterImmediateOnes) {
    RealRuntime rt;
    std::vector<int> order;
    rt.asyncAfter(0.001, [&] {
        order.push_back(2);
        rt.quit();
    });
    rt.async([&] { order.push_back(1); });
    rt.run();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(RealRuntime, AQuitBeforeTheLoopStartsStillEndsIt) {
    RealRuntime rt;
    bool ran = false;
    rt.async([&] { ran = true; });
    rt.quit();
    rt.run();  // returns at once instead of waiting forever
    EXPECT_FALSE(ran);
    rt.async([&] {
        ran = true;
        rt.quit();
    });
    rt.run();
    EXPECT_TRUE(ran) << "the next run starts afresh";
}

TEST(RealRuntime, TasksFromManyThreadsAllRun) {
    RealRuntime rt;
    std::atomic<int> submitted{0};
    int ran = 0;
    constexpr int threads = 8, perThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                rt.async([&] {
                    if (++ran == threads * perThread) rt.quit();
                });
                ++submitted;
            }
        });
    }
    rt.run();
    for (auto& w : workers) w.join();
    EXPECT_EQ(ran, threads * perThread);
}

}  // namespace
}  // namespace parlivox::runtime
