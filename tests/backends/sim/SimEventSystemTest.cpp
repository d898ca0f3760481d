// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimEventSystem.h"

#include "platform/KeyCodes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace parlivox::sim {
namespace {

using platform::Event;
using platform::TapOptions;
using platform::TapPlacement;
namespace K = platform::KeyCodes;

constexpr std::uint64_t everything = ~0ull;

class SimEventSystemTest : public ::testing::Test {
protected:
    SimEventSystemTest() {
        runtime.runUntilIdle();
        events.setSink([this](const Event& event) { received.push_back(event); });
    }
    ~SimEventSystemTest() override { runtime.runUntilIdle(); }

    /// A tap that records what it hears under `name` and, if asked, rewrites the key code.
    std::shared_ptr<platform::EventTap> tap(const std::string& name, TapPlacement placement = TapPlacement::headInsert,
                                            std::uint64_t mask = everything, std::int64_t rewriteKeyCode = -1,
                                            TapOptions options = TapOptions::defaultTap) {
        auto created =
            events.createTap(placement, options, mask,
                             [this, name, rewriteKeyCode](std::uint32_t type, Event& event) -> Event& {
                                 heard.push_back(name + ":" + std::to_string(type));
                                 if (rewriteKeyCode >= 0)
                                     event.setIntegerValueField(platform::keyboardEventKeycode, rewriteKeyCode);
                                 return event;
                             });
        attach(created);
        return created;
    }

    void attach(const std::shared_ptr<platform::EventTap>& created) {
        auto source = events.createRunLoopSource(created);
        events.addToMainLoop(source);
        sources.push_back(source);
        created->enable(true);
    }

    runtime::VirtualRuntime& runtime = test::virtualRuntime();
    SimEventSystem events{runtime};
    std::vector<std::shared_ptr<platform::RunLoopSource>> sources;
    std::vector<std::string> heard;
    std::vector<Event> received;
};

TEST_F(SimEventSystemTest, AHeldKeyboardReachesTheApplicationAfterWhatWasPostedMeanwhile) {
    tap("tap");
    bool held = false;
    events.holdUserInput([&] { held = true; });
    runtime.runReady();
    ASSERT_TRUE(held);
    events.inject(Event(platform::keyDown, K::z));
    events.inject(Event(platform::flagsChanged, K::leftShift, platform::EventFlags::shift));
    events.inject(Event(platform::leftMouseDown, 0));
    events.post(Event(platform::keyDown, K::deleteKey));
    runtime.runUntilIdle();
    // Held keys reach neither the taps nor the application; the click and the program's key do.
    EXPECT_EQ(heard, (std::vector<std::string>{"tap:1", "tap:10"}));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].type(), platform::leftMouseDown);
    EXPECT_EQ(received[1].integerValueField(platform::keyboardEventKeycode), K::deleteKey);

    events.releaseUserInput();
    runtime.runUntilIdle();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[2].integerValueField(platform::keyboardEventKeycode), K::z);
    EXPECT_EQ(received[3].type(), platform::flagsChanged);
    for (const auto& released : {received[2], received[3]})
        EXPECT_EQ(released.integerValueField(platform::eventSourceUserData), platform::heldInputTag);
    EXPECT_EQ(heard, (std::vector<std::string>{"tap:1", "tap:10", "tap:10", "tap:12"}))
        << "the taps hear the held keys once, on release";
}

TEST_F(SimEventSystemTest, KeysBeforeTheHoldTakesEffectAndAnotherProgramsKeysReachTheApplication) {
    tap("tap");
    events.setHoldLatency(0.01);
    bool held = false;
    events.holdUserInput([&] { held = true; });
    events.inject(Event(platform::keyDown, K::a));
    runtime.runReady();
    EXPECT_FALSE(held);
    runtime.advance(0.02);
    EXPECT_TRUE(held);
    events.inject(Event(platform::keyDown, K::b));
    events.injectFromAnotherProgram(Event(platform::keyDown, K::c));
    runtime.runUntilIdle();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].integerValueField(platform::keyboardEventKeycode), K::a);
    EXPECT_EQ(received[1].integerValueField(platform::keyboardEventKeycode), K::c);
    EXPECT_EQ(received[1].integerValueField(platform::eventSourceStateID), platform::EventSourceState::privateState);
    events.releaseUserInput();
    runtime.runUntilIdle();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].integerValueField(platform::keyboardEventKeycode), K::b);
}

TEST_F(SimEventSystemTest, AKeyStillOnItsWayWhenTheHoldEndsComesAfterTheHeldOnes) {
    tap("tap");
    events.holdUserInput({});
    runtime.runReady();
    events.inject(Event(platform::keyDown, K::d));
    runtime.runUntilIdle();
    // Typed before the release, delivered after it: it must not overtake the key typed first.
    events.inject(Event(platform::keyDown, K::k));
    events.releaseUserInput();
    runtime.runUntilIdle();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].integerValueField(platform::keyboardEventKeycode), K::d);
    EXPECT_EQ(received[1].integerValueField(platform::keyboardEventKeycode), K::k);
}

TEST_F(SimEventSystemTest, PostedEventsAreRecordedAtOnceAndDeliveredOnTheMainQueue) {
    auto watcher = tap("t");
    runtime.advance(1.5);
    const auto postedAt = runtime.now();

    events.post(Event(platform::keyDown, K::deleteKey));

    ASSERT_EQ(events.postedEvents().size(), 1u);
    EXPECT_EQ(events.postedEvents()[0].time, postedAt);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(heard.empty());

    runtime.runReady();

    EXPECT_EQ(heard, (std::vector<std::string>{"t:10"}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], Event(platform::keyDown, K::deleteKey));
}

TEST_F(SimEventSystemTest, InjectedEventsTravelTheSameWayButAreNotPosted) {
    auto watcher = tap("t");
    events.inject(Event(platform::flagsChanged, K::leftShift, platform::EventFlags::shift));
    runtime.runReady();

    EXPECT_TRUE(events.postedEvents().empty());
    EXPECT_EQ(heard, (std::vector<std::string>{"t:12"}));
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(events.deliveredEvents().size(), 1u);
}

TEST_F(SimEventSystemTest, HeadInsertedTapsHearFirstAndTheirResultGoesOn) {
    auto last = tap("tail", TapPlacement::tailAppend, everything, K::f);
    auto second = tap("head1", TapPlacement::headInsert, everything, K::d);
    auto first = tap("head2", TapPlacement::headInsert, everything, K::s);

    events.inject(Event(platform::keyDown, K::a));
    runtime.runReady();

    EXPECT_EQ(heard, (std::vector<std::string>{"head2:10", "head1:10", "tail:10"}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].integerValueField(platform::keyboardEventKeycode), K::f);
    EXPECT_EQ(events.taps().front(), first);
}

TEST_F(SimEventSystemTest, AListenOnlyTapCannotChangeTheEvent) {
    auto listener = tap("l", TapPlacement::headInsert, everything, K::x, TapOptions::listenOnly);
    events.inject(Event(platform::keyDown, K::a));
    runtime.runReady();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].integerValueField(platform::keyboardEventKeycode), K::a);
}

TEST_F(SimEventSystemTest, ATapHearsOnlyTheTypesInItsMask) {
    auto keys = tap("k", TapPlacement::headInsert, platform::eventMaskBit(platform::keyDown));
    for (auto type : {platform::keyDown, platform::keyUp, platform::leftMouseDown, platform::flagsChanged}) {
        events.inject(Event(type, 0));
    }
    runtime.runReady();

    EXPECT_EQ(heard, (std::vector<std::string>{"k:10"}));
    EXPECT_EQ(received.size(), 4u);
}

TEST_F(SimEventSystemTest, ATapHearsNothingUntilEnabledAndAttached) {
    auto created = events.createTap(TapPlacement::headInsert, TapOptions::defaultTap,
                                    everything, [this](std::uint32_t, Event& event) -> Event& {
                                        heard.push_back("t");
                                        return event;
                                    });
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(created->isEnabled());
    auto source = events.createRunLoopSource(created);

    events.inject(Event(platform::keyDown, K::a));
    runtime.runReady();
    created->enable(true);
    events.inject(Event(platform::keyDown, K::a));
    runtime.runReady();
    EXPECT_TRUE(heard.empty());

    events.addToMainLoop(source);
    events.inject(Event(platform::keyDown, K::a));
    runtime.runReady();
    EXPECT_EQ(heard.size(), 1u);

    events.removeFromMainLoop(source);
    events.inject(Event(platform::keyDown, K::a));
    runtime.runReady();
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(received.size(), 4u);
}

TEST_F(SimEventSystemTest, RefusesTapsWithoutPermission) {
    bool permitted = false;
    events.setTapPermission([&] { return permitted; });
    auto refused = events.createTap(TapPlacement::headInsert, TapOptions::defaultTap,
                                    everything, [](std::uint32_t, Event& event) -> Event& { return event; });
    EXPECT_EQ(refused, nullptr);
    permitted = true;
    EXPECT_NE(events.createTap(TapPlacement::headInsert, TapOptions::defaultTap, everything,
                               [](std::uint32_t, Event& event) -> Event& { return event; }),
              nullptr);
}

TEST_F(SimEventSystemTest, AReleasedTapIsGoneOnceItsSourceIsDetached) {
    auto watcher = tap("t");
    watcher.reset();
    events.inject(Event(platform::keyDown, K::a));
    runtime.runReady();
    EXPECT_EQ(heard.size(), 1u);  // the attached source still holds it

    events.removeFromMainLoop(sources.back());
    sources.clear();
    EXPECT_TRUE(events.taps().empty());
    events.inject(Event(platform::keyDown, K::a));
    runtime.runReady();
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(SimEventSystemTest, KeyboardEventsCarryTheirKeyCodeAndDirection) {
    auto down = events.createKeyboardEvent(K::deleteKey, true);
    auto up = events.createKeyboardEvent(K::a, false);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(down->type(), platform::keyDown);
    EXPECT_EQ(down->integerValueField(platform::keyboardEventKeycode), K::deleteKey);
    EXPECT_EQ(down->flags(), 0u);
    EXPECT_EQ(up->type(), platform::keyUp);

    events.setFailsKeyboardEventCreation(true);
    EXPECT_EQ(events.createKeyboardEvent(K::deleteKey, true), nullptr);
}

TEST_F(SimEventSystemTest, PostingFromAnotherThreadIsRecorded) {
    std::thread poster([this] {
        for (int i = 0; i < 100; ++i) events.post(Event(platform::keyDown, i));
    });
    poster.join();
    EXPECT_EQ(events.postedEvents().size(), 100u);
    runtime.runReady();
    EXPECT_EQ(received.size(), 100u);
}

TEST_F(SimEventSystemTest, DeliveriesQueuedForASystemThatIsGoneDoNothing) {
    bool sunk = false;
    {
        SimEventSystem doomed(runtime);
        doomed.setSink([&](const Event&) { sunk = true; });
        doomed.post(Event(platform::keyDown, K::a));
    }
    runtime.runReady();
    EXPECT_FALSE(sunk);
}

}  // namespace
}  // namespace parlivox::sim
