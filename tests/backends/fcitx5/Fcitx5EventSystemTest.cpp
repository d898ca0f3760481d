// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5EventSystem.h"
#include "backends/fcitx5/Fcitx5Pasteboard.h"
#include "platform/KeyCodes.h"
#include "runtime/VirtualRuntime.h"

#include <gtest/gtest.h>

namespace parlivox::fcitx5 {
namespace {

namespace K = platform::KeyCodes;

class Fcitx5EventSystemTest : public ::testing::Test {
protected:
    static platform::Event shortcut(std::uint16_t keyCode) {
        return platform::Event(platform::keyDown, keyCode, platform::EventFlags::command);
    }

    runtime::VirtualRuntime runtime_;
    Fcitx5Pasteboard pasteboard_;
    Fcitx5FieldText field_;
    Fcitx5FieldEditor editor_{runtime_, pasteboard_, field_};
    Fcitx5InputHold hold_{runtime_, [](std::vector<HeldKey>) {}};
    Fcitx5EventSystem events_{runtime_, editor_, hold_};
};

TEST_F(Fcitx5EventSystemTest, RefusesACopyAndAPasteWithNoFieldButTakesTheTyping) {
    // An input method cannot copy from a field; a paste with no field has nowhere to go.
    EXPECT_FALSE(events_.post(shortcut(K::c)));
    EXPECT_FALSE(events_.post(shortcut(K::v)));
    EXPECT_TRUE(events_.post(platform::Event(platform::keyDown, K::deleteKey)));
    EXPECT_TRUE(events_.post(platform::Event(platform::keyUp, K::deleteKey)));
    runtime_.runUntilIdle();
}

TEST_F(Fcitx5EventSystemTest, AHoldIsInEffectAtOnceAndSaysSoOnTheMainQueue) {
    bool held = false;
    events_.holdUserInput([&] { held = true; });
    EXPECT_TRUE(hold_.isHolding());
    // Not inside the caller: the engine is still setting up its conversion.
    EXPECT_FALSE(held);
    runtime_.runReady();
    EXPECT_TRUE(held);
    events_.releaseUserInput();
    EXPECT_FALSE(hold_.isHolding());
}

TEST(Fcitx5PasteboardTest, CountsEveryChangeAndEveryPaste) {
    Fcitx5Pasteboard pasteboard;
    EXPECT_EQ(pasteboard.changeCount(), 0u);
    pasteboard.setString("a");
    pasteboard.clearContents();
    pasteboard.setContents({{platform::Pasteboard::plainTextType, "b"}});
    EXPECT_EQ(pasteboard.changeCount(), 3u);
    EXPECT_EQ(pasteboard.string(), "b");
    EXPECT_EQ(pasteboard.readCount(), 0u);
    pasteboard.pasted();
    EXPECT_EQ(pasteboard.readCount(), 1u);
    EXPECT_EQ(pasteboard.changeCount(), 3u);
}

}  // namespace
}  // namespace parlivox::fcitx5
