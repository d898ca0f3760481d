// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/HeldKeyReplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox::x11 {
namespace {

constexpr std::uint8_t keyA = 38, keyB = 56, shift = 50;

KeyRepeat::Controls serverRepeats() {
    KeyRepeat::Controls controls;
    controls.enabled = true;
    controls.delay = 660;
    controls.interval = 40;
    controls.perKey.set();
    return controls;
}

std::bitset<256> allButShift() {
    std::bitset<256> repeating;
    repeating.set();
    repeating.reset(shift);
    return repeating;
}

/// "+38" a press of key 38, "-38" its release.
std::string written(const std::vector<HeldKeyReplay::Stroke>& strokes) {
    std::string text;
    for (const auto& stroke : strokes) text += (stroke.pressed ? " +" : " -") + std::to_string(stroke.keycode);
    return text.empty() ? text : text.substr(1);
}

std::string repeated(const char* pair, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += std::string(" ") + pair;
    return text;
}

TEST(HeldKeyReplay, TypesTheKeysAgainWithTheRepeatsTheServerWouldHaveMade) {
    struct Case {
        const char* name;
        std::vector<HeldKeyReplay::PressedBefore> before;
        std::vector<HeldInput::Key> keys;
        std::string strokes;
    };
    const std::vector<Case> cases{
        {"ATap", {}, {{keyA, true, 0}, {keyA, false, 100}}, "+38 -38"},
        // Held 0.8 s: repeats after 660 ms and every 40 ms since, at 661, 701, 741 and 781 ms.
        {"AKeyHeldAcrossTheRepeatDelay",
         {},
         {{keyA, true, 0}, {keyA, false, 800}},
         "+38" + repeated("-38 +38", 4) + " -38"},
        // Pressed before the hold and let go for the master keyboard then: up for it now.
        {"AKeyPressedBeforeTheHold",
         {{keyA, 1000, 0}},
         {{keyA, false, 1800}},
         repeated("+38 -38", 4).substr(1) + " -38"},
        {"AKeyPressedBeforeTheHoldThatRepeatedMeanwhile",
         {{keyA, 1000, 2}},
         {{keyA, false, 1800}},
         repeated("+38 -38", 2).substr(1) + " -38"},
        // The server repeats the last repeating key pressed, and only until it is let go.
        {"AnotherKeyTakesTheRepeatOver",
         {},
         {{keyA, true, 0}, {keyB, true, 300}, {keyB, false, 1100}, {keyA, false, 1200}},
         "+38 +56" + repeated("-56 +56", 4) + " -56 -38"},
        {"AModifierNeitherRepeatsNorStopsARepeat",
         {},
         {{shift, true, 0},
          {keyA, true, 100},
          {shift, false, 500},
          {keyA, false, 900},
          {shift, true, 950},
          {shift, false, 2000}},
         "+50 +38 -50" + repeated("-38 +38", 4) + " -38 +50 -50"},
    };
    for (const auto& c : cases) {
        HeldKeyReplay replay(serverRepeats(), allButShift(), c.before);
        EXPECT_EQ(written(replay.replay(c.keys)), c.strokes) << c.name;
        EXPECT_TRUE(replay.finish().empty()) << c.name;
    }
}

TEST(HeldKeyReplay, RepeatsCountOnFromOneReplayToTheNextAndAKeyStillDownIsLetGoAtTheEnd) {
    HeldKeyReplay replay(serverRepeats(), allButShift(), {});
    EXPECT_EQ(written(replay.replay({{keyA, true, 0}, {keyB, true, 10}, {keyB, false, 20}})), "+38 +56 -56");
    // B took the repeat over and is up: A does not repeat again.
    EXPECT_EQ(written(replay.replay({{keyA, false, 2000}})), "-38");
    EXPECT_EQ(written(replay.replay({{keyB, true, 3000}})), "+56");
    EXPECT_EQ(written(replay.replay({{keyA, true, 3700}})), repeated("-56 +56", 1).substr(1) + " +38");
    EXPECT_EQ(written(replay.finish()), "-38 -56");
}

TEST(HeldKeyReplay, WithoutTheServersRepeatsNothingIsAdded) {
    auto controls = serverRepeats();
    controls.enabled = false;
    HeldKeyReplay replay(controls, allButShift(), {{keyB, 0, 0}});
    EXPECT_EQ(written(replay.replay({{keyA, true, 0}, {keyA, false, 5000}, {keyB, false, 6000}})), "+38 -38 -56");
}

}  // namespace
}  // namespace parlivox::x11
