#include "platform/MainQueueNotificationCenter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace parlivox::platform {
namespace {

TEST(MainQueueNotificationCenter, DeliversOnTheMainQueueToObserversOfThatName) {
    auto& runtime = test::virtualRuntime();
    MainQueueNotificationCenter center(runtime);
    std::vector<std::string> seen;
    center.addObserver("A", [&] { seen.push_back("A1"); });
    center.addObserver("B", [&] { seen.push_back("B"); });
    center.addObserver("A", [&] { seen.push_back("A2"); });

    center.post("A");
    EXPECT_TRUE(seen.empty());  // not synchronously
    runtime.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A2"}));
}

TEST(MainQueueNotificationCenter, RemovedObserversAndAGoneCentreDeliverNothing) {
    auto& runtime = test::virtualRuntime();
    int calls = 0;
    {
        MainQueueNotificationCenter center(runtime);
        const auto token = center.addObserver("A", [&] { ++calls; });
        center.post("A");
        center.removeObserver(token);
        EXPECT_EQ(center.observerCount(), 0u);
        runtime.runUntilIdle();
        EXPECT_EQ(calls, 0);

        center.addObserver("A", [&] { ++calls; });
        center.post("A");
    }
    runtime.runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST(MainQueueNotificationCenter, AnObserverMayRemoveItselfWhileBeingTold) {
    auto& runtime = test::virtualRuntime();
    MainQueueNotificationCenter center(runtime);
    int first = 0, second = 0;
    std::uint64_t token = 0;
    token = center.addObserver("A", [&] {
        ++first;
        center.removeObserver(token);
    });
    center.addObserver("A", [&] { ++second; });
    center.post("A");
    center.post("A");
    runtime.runUntilIdle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

}  // namespace
}  // namespace parlivox::platform
