// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/InjectedEvents.h"

#include <gtest/gtest.h>

namespace parlivox::x11 {
namespace {

using Clock = InjectedEvents::Clock;
using Kind = InjectedEvents::Kind;

TEST(InjectedEvents, MatchesWhatWasSentInOrderOnly) {
    InjectedEvents injected;
    const auto now = Clock::now();
    injected.expect(22, true, Kind::own, now);
    injected.expect(22, false, Kind::own, now);
    injected.expect(38, true, Kind::heldByUser, now);
    EXPECT_FALSE(injected.match(22, false, now)) << "the release is not next";
    EXPECT_FALSE(injected.match(38, true, now)) << "another key is the user's";
    EXPECT_EQ(injected.match(22, true, now), Kind::own);
    EXPECT_EQ(injected.match(22, false, now), Kind::own);
    EXPECT_EQ(injected.match(38, true, now), Kind::heldByUser) << "a held key typed again";
    EXPECT_FALSE(injected.match(22, true, now)) << "each sent event matches once";
}

TEST(InjectedEvents, EventsTheServerNeverEchoedExpire) {
    InjectedEvents injected;
    const auto then = Clock::now();
    injected.expect(50, true, Kind::own, then);
    injected.expect(38, true, Kind::own, then + InjectedEvents::lifetime);
    const auto later = then + InjectedEvents::lifetime + std::chrono::milliseconds(1);
    EXPECT_EQ(injected.match(38, true, later), Kind::own);
    EXPECT_EQ(injected.pending(), 0u);
}

}  // namespace
}  // namespace parlivox::x11
