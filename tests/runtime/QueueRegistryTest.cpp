// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/QueueRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace parlivox::runtime {
namespace {

std::thread::id threadOf(SerialQueue& queue) {
    std::promise<std::thread::id> id;
    queue.async([&] { id.set_value(std::this_thread::get_id()); });
    return id.get_future().get();
}

TEST(QueueRegistry, OneQueuePerLabelEachOnAThreadOfItsOwn) {
    QueueRegistry registry;
    auto logger = registry.queue("logger");
    auto keys = registry.queue("keys");
    EXPECT_EQ(registry.queue("logger"), logger);
    EXPECT_EQ(logger->label(), "logger");
    EXPECT_NE(keys, logger);
    EXPECT_NE(threadOf(*logger), threadOf(*keys));
    EXPECT_NE(threadOf(*logger), std::this_thread::get_id());
}

TEST(QueueRegistry, WorkThatAsksForAQueueWhileTheRegistryClosesStillRuns) {
    std::atomic<bool> ran{false};
    {
        QueueRegistry registry;
        registry.queue("first")->async([&] { registry.queue("second")->async([&] { ran = true; }); });
    }
    EXPECT_TRUE(ran) << "a queue made while the others were ending was ended the same way";
}

}  // namespace
}  // namespace parlivox::runtime
