// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/ThreadQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace parlivox::runtime {
namespace {

// Every wait here ends on an event, never on a clock.

TEST(ThreadQueue, RunsItsWorkInOrderOnOneThreadOfItsOwn) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    {
        ThreadQueue queue("com.parlivox.test");
        EXPECT_EQ(queue.label(), "com.parlivox.test");
        for (int i = 0; i < 100; ++i) {
            queue.async([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
    }
    ASSERT_EQ(order.size(), 100u) << "work submitted before the queue went away still ran";
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    for (auto id : threads) EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(ThreadQueue, WorkWaitingBehindABusyTaskStillRunsWhenTheQueueGoes) {
    std::promise<void> gate;
    std::vector<int> ran;
    {
        ThreadQueue queue("q");
        queue.async([opened = gate.get_future().share()] { opened.wait(); });
        for (int i = 0; i < 10; ++i) queue.async([&, i] { ran.push_back(i); });
        gate.set_value();
    }
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ThreadQueue, TheLastHandleMayGoWithTheQueuesOwnWork) {
    auto queue = std::make_shared<ThreadQueue>("q");
    const std::weak_ptr<ThreadQueue> weak = queue;
    std::promise<void> gate;
    auto behind = std::make_shared<std::promise<bool>>();
    auto queueWasGone = behind->get_future();
    // The first task holds the only handle once this thread lets go: when it has run, the queue
    // ends on its own thread, which cannot wait for itself.
    queue->async([keep = queue, opened = gate.get_future().share()] { opened.wait(); });
    queue->async([weak, behind] { behind->set_value(weak.expired()); });
    queue.reset();
    ASSERT_FALSE(weak.expired()) << "the first task holds the queue";
    gate.set_value();
    ASSERT_EQ(queueWasGone.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the work behind it never ran";
    EXPECT_TRUE(queueWasGone.get()) << "the work behind it ran, but before the queue had gone";
}

}  // namespace
}  // namespace parlivox::runtime
