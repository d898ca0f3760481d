// SPDX-License-Identifier: GPL-3.0-or-later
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
    const auto a1 = center.addObserver("A", [&] { seen.push_back("A1"); });
    const auto b = center.addObserver("B", [&] { seen.push_back("B"); });
    const auto a2 = center.addObserver("A", [&] { seen.push_back("A2"); });

    center.post("A");
    EXPECT_TRUE(seen.empty());  // not synchronously
    runtime.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A2"}));
}

TEST(MainQueueNotificationCenter, PostedNowItReachesTheObserversAheadOfWhatIsQueued) {
    auto& runtime = test::virtualRuntime();
    MainQueueNotificationCenter center(runtime);
    std::vector<std::string> seen;
    const auto a = center.addObserver("A", [&] { seen.push_back("A"); });
    runtime.async([&] { seen.push_back("queued"); });
    center.postNow("A");
    EXPECT_EQ(seen, (std::vector<std::string>{"A"}));
    runtime.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "queued"}));
}

TEST(MainQueueNotificationCenter, EndedSubscriptionsAndAGoneCentreDeliverNothing) {
    auto& runtime = test::virtualRuntime();
    int calls = 0;
    Subscription outlivesTheCentre;
    {
        MainQueueNotificationCenter center(runtime);
        auto subscription = center.addObserver("A", [&] { ++calls; });
        center.post("A");
        subscription.reset();
        EXPECT_EQ(center.observerCount(), 0u);
        runtime.runUntilIdle();
        EXPECT_EQ(calls, 0);

        outlivesTheCentre = center.addObserver("A", [&] { ++calls; });
        center.post("A");
    }
    runtime.runUntilIdle();
    EXPECT_EQ(calls, 0);
    outlivesTheCentre.reset();  // the centre is gone: nothing to end, nothing touched
}

TEST(MainQueueNotificationCenter, AnObserverMayRemoveItselfWhileBeingTold) {
    auto& runtime = test::virtualRuntime();
    MainQueueNotificationCenter center(runtime);
    int first = 0, second = 0;
    Subscription firstSubscription;
    firstSubscription = center.addObserver("A", [&] {
        ++first;
        firstSubscription.reset();
    });
    const auto secondSubscription = center.addObserver("A", [&] { ++second; });
    center.post("A");
    center.post("A");
    runtime.runUntilIdle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

}  // namespace
}  // namespace parlivox::platform
