// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/KeyRepeat.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace parlivox::x11 {
namespace {

constexpr std::uint8_t keyA = 38, keyB = 56;

KeyRepeat repeating() {
    KeyRepeat repeat;
    KeyRepeat::Controls controls;
    controls.enabled = true;
    controls.delay = 660;
    controls.interval = 40;
    controls.perKey.set();
    repeat.setControls(controls);
    return repeat;
}

TEST(KeyRepeat, CountsTheRepeatsTheServerMadeBeforeEachEvent) {
    struct Case {
        std::uint32_t heldFor;
        std::uint32_t repeats;
    };
    // The first repeat comes after the delay, the others every interval; one due at the very
    // moment of the release did not happen yet.
    for (const Case& c :
         {Case{100, 0}, Case{660, 0}, Case{661, 1}, Case{700, 1}, Case{701, 2}, Case{1200, 14}, Case{60'000, 1484}}) {
        auto repeat = repeating();
        repeat.key(keyA, true, 1000);
        const auto repeats = repeat.before(1000 + c.heldFor);
        EXPECT_EQ(repeats.count, c.repeats) << c.heldFor;
        if (c.repeats > 0) {
            EXPECT_EQ(repeats.keycode, keyA);
        }
    }
}

TEST(KeyRepeat, EachRepeatIsCountedOnceAndStopsWithTheRelease) {
    auto repeat = repeating();
    repeat.key(keyA, true, 0);
    EXPECT_EQ(repeat.before(700).count, 1u);
    EXPECT_EQ(repeat.before(780).count, 2u);
    EXPECT_EQ(repeat.before(780).count, 0u);
    repeat.key(keyA, false, 780);
    EXPECT_EQ(repeat.before(5000).count, 0u);
}

TEST(KeyRepeat, AnotherRepeatingKeyTakesOver) {
    auto repeat = repeating();
    repeat.key(keyA, true, 0);
    EXPECT_EQ(repeat.before(1000).count, 9u);
    repeat.key(keyB, true, 1000);
    const auto repeats = repeat.before(1701);
    EXPECT_EQ(repeats.keycode, keyB);
    EXPECT_EQ(repeats.count, 2u);
    // Letting go of the first key does not stop the second.
    repeat.key(keyA, false, 1701);
    EXPECT_EQ(repeat.before(1741).count, 1u);
}

TEST(KeyRepeat, NothingRepeatsWhenRepeatIsOffOrTheKeyDoesNotRepeat) {
    auto off = repeating();
    auto controls = off.controls();
    controls.enabled = false;
    off.setControls(controls);
    off.key(keyA, true, 0);
    EXPECT_EQ(off.before(5000).count, 0u);

    auto perKey = repeating();
    controls = perKey.controls();
    controls.perKey.reset(keyA);
    perKey.setControls(controls);
    perKey.key(keyA, true, 0);
    EXPECT_EQ(perKey.before(5000).count, 0u);
}

TEST(KeyRepeat, SurvivesTheServerClockWrapping) {
    auto repeat = repeating();
    repeat.key(keyA, true, 0xFFFFFF00u);
    EXPECT_EQ(repeat.before(0x00000200u).count, 3u);  // 768 ms later
}

}  // namespace
}  // namespace parlivox::x11
