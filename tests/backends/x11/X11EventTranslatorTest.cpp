// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11EventTranslator.h"
#include "backends/xkb/VirtualKeyCodes.h"
#include "platform/EventTap.h"
#include "platform/KeyCodes.h"
#include "support/desktop/CompiledKeymap.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace parlivox::x11 {
namespace {

namespace K = platform::KeyCodes;
namespace F = platform::EventFlags;

constexpr std::uint8_t keyA = 38, keyF1 = 67, keyLeftShift = 50, keyRightShift = 62, keyLeftControl = 37,
                       keyLeftAlt = 64, keySuper = 133, keyRightAlt = 108;

struct Seen {
    std::uint32_t type;
    std::int64_t keyCode;
    std::uint64_t flags;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{type " << seen.type << ", key " << seen.keyCode << ", flags 0x" << std::hex << seen.flags
               << std::dec << "}";
}

Seen seen(const std::optional<platform::Event>& event) {
    if (!event) return {0, -1, 0};
    return {event->type(), event->integerValueField(platform::keyboardEventKeycode), event->flags()};
}

class X11EventTranslatorTest : public ::testing::Test {
protected:
    Seen press(std::uint8_t key) { return seen(translator.key(key, true, false)); }
    Seen release(std::uint8_t key) { return seen(translator.key(key, false, false)); }

    X11EventTranslator translator{test::compiledKeymap("us,ru", ",", "pc105", "lv3:ralt_switch")};
};

TEST_F(X11EventTranslatorTest, KeysBecomeKeyEventsWithVirtualKeyCodes) {
    EXPECT_EQ(press(keyA), (Seen{platform::keyDown, K::a, 0}));
    EXPECT_EQ(release(keyA), (Seen{platform::keyUp, K::a, 0}));
    EXPECT_EQ(press(keyF1), (Seen{platform::keyDown, K::unmapped, 0}));
}

TEST_F(X11EventTranslatorTest, ShiftChangesCarryTheCombinedStateAfterTheChange) {
    EXPECT_EQ(press(keyLeftShift), (Seen{platform::flagsChanged, K::leftShift, F::shift}));
    EXPECT_EQ(press(keyA), (Seen{platform::keyDown, K::a, F::shift}));
    // The other Shift tapped while the first is held: both its changes still report Shift down.
    EXPECT_EQ(press(keyRightShift), (Seen{platform::flagsChanged, K::rightShift, F::shift}));
    EXPECT_EQ(release(keyRightShift), (Seen{platform::flagsChanged, K::rightShift, F::shift}));
    EXPECT_EQ(release(keyLeftShift), (Seen{platform::flagsChanged, K::leftShift, 0}));
    EXPECT_EQ(press(keyA), (Seen{platform::keyDown, K::a, 0}));
}

TEST_F(X11EventTranslatorTest, ModifierKeysGiveTheirFlags) {
    struct Case {
        std::uint8_t key;
        std::uint64_t flag;
    };
    // Alt and Super make shortcuts like Command; AltGr chooses characters like Option.
    for (const Case& c : {Case{keyLeftControl, F::control}, Case{keyLeftAlt, F::command}, Case{keySuper, F::command},
                          Case{keyRightAlt, F::option}}) {
        EXPECT_EQ(press(c.key).flags, c.flag) << int(c.key);
        EXPECT_EQ(press(keyA).flags, c.flag) << int(c.key);
        EXPECT_EQ(release(c.key).flags, 0u) << int(c.key);
    }
}

TEST_F(X11EventTranslatorTest, CapsLockComesFromTheServersLockState) {
    translator.setLockedModifiers(XCB_MOD_MASK_LOCK);
    EXPECT_EQ(press(keyA).flags, F::capsLock);
    translator.setLockedModifiers(0);
    EXPECT_EQ(press(keyA).flags, 0u);
}

TEST_F(X11EventTranslatorTest, TheKeypadTypesWithNumLockAndMovesTheCaretWithout) {
    struct Case {
        const char* key;
        std::uint16_t withNumLock;
        std::uint16_t without;
    };
    const auto keymap = translator.keymap();
    ASSERT_NE(keymap->numLockMask(), 0u);
    for (const Case& c : {Case{"KP1", K::keypad1, K::end}, Case{"KP7", K::keypad7, K::home},
                          Case{"KP9", K::keypad9, K::pageUp}, Case{"KP3", K::keypad3, K::pageDown},
                          Case{"KPDL", K::keypadDecimal, K::forwardDelete}, Case{"KP5", K::keypad5, K::unmapped},
                          Case{"KPAD", K::keypadPlus, K::keypadPlus}}) {
        const std::uint8_t key = keymap->keycodeOf(*xkb::virtualKeyCode(c.key));
        ASSERT_NE(key, 0) << c.key;
        translator.setLockedModifiers(keymap->numLockMask());
        EXPECT_EQ(press(key).keyCode, c.withNumLock) << c.key;
        translator.setLockedModifiers(0);
        EXPECT_EQ(press(key).keyCode, c.without) << c.key;
    }
}

TEST_F(X11EventTranslatorTest, InjectedEventsAreTaggedAndLeaveTheUsersModifiersAlone) {
    press(keyLeftShift);
    const auto ownShift = translator.key(keyRightShift, false, true);
    ASSERT_TRUE(ownShift);
    EXPECT_EQ(ownShift->integerValueField(platform::eventSourceUserData), platform::syntheticEventTag);
    const auto ownKey = translator.key(keyA, true, true);
    EXPECT_EQ(ownKey->integerValueField(platform::eventSourceUserData), platform::syntheticEventTag);
    EXPECT_EQ(ownKey->flags(), 0u);
    // The program letting go of the user's Shift does not end the user's hold.
    translator.key(keyLeftShift, false, true);
    EXPECT_TRUE(translator.userModifierKeys().test(keyLeftShift));
    EXPECT_EQ(press(keyA).flags, F::shift);
    EXPECT_EQ(seen(translator.key(keyA, true, false)).keyCode, K::a);
    EXPECT_EQ(translator.key(keyA, true, false)->integerValueField(platform::eventSourceUserData), 0);
}

TEST_F(X11EventTranslatorTest, AModifierPressOrReleaseThatChangesNothingIsNoEvent) {
    const Seen none{0, -1, 0};
    // Released before the program saw it pressed.
    EXPECT_EQ(release(keyLeftShift), none);
    EXPECT_EQ(press(keyRightShift), (Seen{platform::flagsChanged, K::rightShift, F::shift}));
    EXPECT_EQ(press(keyRightShift), none);
    EXPECT_EQ(release(keyRightShift), (Seen{platform::flagsChanged, K::rightShift, 0}));
    // xdotool sends each release of a modifier twice: two taps stay two presses and two releases.
    std::vector<Seen> taps;
    for (int tap = 0; tap < 2; ++tap)
        for (const Seen& event : {press(keyLeftShift), release(keyLeftShift), release(keyLeftShift)})
            if (event != none) taps.push_back(event);
    const Seen down{platform::flagsChanged, K::leftShift, F::shift}, up{platform::flagsChanged, K::leftShift, 0};
    EXPECT_EQ(taps, (std::vector<Seen>{down, up, down, up}));
}

TEST_F(X11EventTranslatorTest, MouseButtonsButNotTheWheel) {
    EXPECT_EQ(seen(translator.buttonPress(1)).type, platform::leftMouseDown);
    EXPECT_EQ(seen(translator.buttonPress(3)).type, platform::rightMouseDown);
    EXPECT_EQ(seen(translator.buttonPress(2)).type, platform::otherMouseDown);
    EXPECT_EQ(seen(translator.buttonPress(8)).type, platform::otherMouseDown);
    for (std::uint32_t wheel : {4u, 5u, 6u, 7u}) EXPECT_FALSE(translator.buttonPress(wheel)) << wheel;
}

}  // namespace
}  // namespace parlivox::x11
