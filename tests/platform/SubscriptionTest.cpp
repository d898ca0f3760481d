// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Subscription.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace parlivox::platform {
namespace {

TEST(ObserverList, AHandlerIsCalledWhileItsSubscriptionLives) {
    ObserverList<int> list;
    std::vector<int> seen;
    auto subscription = list.add([&](int value) { seen.push_back(value); });
    list.notify(1);
    {
        Subscription moved = std::move(subscription);
        EXPECT_FALSE(subscription);  // NOLINT(bugprone-use-after-move): moving hands the registration over
        list.notify(2);
    }
    list.notify(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_TRUE(list.empty());
}

TEST(ObserverList, AssigningASubscriptionEndsTheOneItHeld) {
    ObserverList<> list;
    int first = 0, second = 0;
    auto subscription = list.add([&] { ++first; });
    subscription = list.add([&] { ++second; });
    list.notify();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(list.size(), 1u);
}

TEST(ObserverList, HandlersEndedDuringANoticeAreNotCalledAfterwards) {
    ObserverList<> list;
    std::vector<int> told;
    Subscription second;
    Subscription first = list.add([&] {
        told.push_back(1);
        first.reset();   // itself
        second.reset();  // one not yet told
    });
    second = list.add([&] { told.push_back(2); });
    const Subscription third = list.add([&] { told.push_back(3); });
    list.notify();
    list.notify();
    EXPECT_EQ(told, (std::vector<int>{1, 3, 3}));
}

TEST(ObserverList, ASubscriptionMayOutliveItsList) {
    Subscription subscription;
    {
        ObserverList<> list;
        subscription = list.add([] {});
    }
    subscription.reset();
    EXPECT_FALSE(subscription);
}

}  // namespace
}  // namespace parlivox::platform
