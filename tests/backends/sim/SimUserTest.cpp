// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimUser.h"

#include "backends/sim/SimDesktop.h"
#include "platform/KeyCodes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox::sim {
namespace {

using platform::Event;
namespace K = platform::KeyCodes;
constexpr std::uint64_t shift = platform::EventFlags::shift;
constexpr std::uint64_t option = platform::EventFlags::option;

class SimUserTest : public ::testing::Test {
protected:
    explicit SimUserTest(SimDesktopOptions options = {}) : desktop(options) { desktop.runtime().runUntilIdle(); }
    ~SimUserTest() override { desktop.runtime().runUntilIdle(); }

    SimUser& user() { return desktop.user(); }
    std::vector<Event> delivered() {
        std::vector<Event> events;
        for (const auto& entry : desktop.events().deliveredEvents()) events.push_back(entry.event);
        return events;
    }

    SimDesktop desktop;
};

TEST_F(SimUserTest, TypesTextInTheCurrentLayout) {
    user().type("Hello, World! 42?");
    EXPECT_EQ(desktop.editor().text(), "Hello, World! 42?");

    user().switchLayout("ru");
    user().type(" Привет, мир.");
    EXPECT_EQ(desktop.editor().text(), "Hello, World! 42? Привет, мир.");
}

TEST_F(SimUserTest, HoldsShiftAroundACapital) {
    user().type("H");
    EXPECT_EQ(
        delivered(),
        (std::vector<Event>{Event(platform::flagsChanged, K::leftShift, shift), Event(platform::keyDown, K::h, shift),
                            Event(platform::keyUp, K::h, shift), Event(platform::flagsChanged, K::leftShift)}));
}

TEST_F(SimUserTest, PressesOneKeyEveryInterval) {
    const auto start = desktop.runtime().now();
    user().type("abc", 0.1);

    std::vector<double> keyDownTimes;
    for (const auto& entry : desktop.events().deliveredEvents()) {
        if (entry.event.type() == platform::keyDown) keyDownTimes.push_back(runtime::secondsBetween(start, entry.time));
    }
    ASSERT_EQ(keyDownTimes.size(), 3u);
    EXPECT_NEAR(keyDownTimes[0], 0.0, 1e-9);
    EXPECT_NEAR(keyDownTimes[1], 0.1, 1e-9);
    EXPECT_NEAR(keyDownTimes[2], 0.2, 1e-9);
    EXPECT_NEAR(runtime::secondsBetween(start, desktop.runtime().now()), 0.3, 1e-9);
}

TEST_F(SimUserTest, ACharacterTheLayoutCannotTypeIsAnErrorAndNothingIsTyped) {
    try {
        user().type("abж");
        FAIL() << "typed a character the layout has no key for";
    } catch (const ScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("\"us\""), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("ж"), std::string::npos) << error.what();
    }
    EXPECT_EQ(desktop.editor().text(), "");
    EXPECT_TRUE(desktop.events().deliveredEvents().empty());
}

TEST_F(SimUserTest, TypesAsAskedWithCapsLockOn) {
    user().setCapsLock(true);
    user().type("aB1!");
    EXPECT_EQ(desktop.editor().text(), "aB1!");
    EXPECT_TRUE(user().isCapsLockOn());

    user().switchLayout("ru");
    user().type("жЖ");
    EXPECT_EQ(desktop.editor().text(), "aB1!жЖ");
}

TEST_F(SimUserTest, TheShiftFlagStaysWhileEitherShiftIsDown) {
    user().pressShift(ShiftKey::right);
    user().pressShift(ShiftKey::left);
    user().releaseShift(ShiftKey::left);
    user().releaseShift(ShiftKey::right);

    EXPECT_EQ(delivered(), (std::vector<Event>{Event(platform::flagsChanged, K::rightShift, shift),
                                               Event(platform::flagsChanged, K::leftShift, shift),
                                               Event(platform::flagsChanged, K::leftShift, shift),
                                               Event(platform::flagsChanged, K::rightShift)}));
}

TEST_F(SimUserTest, ShiftTapsTakeTheirTime) {
    const auto start = desktop.runtime().now();
    user().doubleShift(0.05, 0.2);
    EXPECT_NEAR(runtime::secondsBetween(start, desktop.runtime().now()), 0.05 + 0.2 + 0.05, 1e-9);
    EXPECT_EQ(delivered().size(), 4u);
}

TEST_F(SimUserTest, ClicksEachButton) {
    user().click(MouseButton::left);
    user().click(MouseButton::right);
    user().click(MouseButton::other);

    std::vector<std::uint32_t> types;
    for (const auto& event : delivered()) types.push_back(event.type());
    EXPECT_EQ(types, (std::vector<std::uint32_t>{1, 2, 3, 4, 25, 26}));
}

TEST_F(SimUserTest, PressesKeysWithExtraFlags) {
    user().pressShift(ShiftKey::left);
    user().key(K::c, platform::EventFlags::command);
    EXPECT_EQ(delivered()[1], Event(platform::keyDown, K::c, platform::EventFlags::command | shift));
}

TEST_F(SimUserTest, SwitchesToAnEnabledSourceOnly) {
    user().switchLayout("ru");
    EXPECT_EQ(desktop.inputSources().current(), desktop.inputSources().find("ru"));
    EXPECT_THROW(user().switchLayout("de"), ScriptError);
    desktop.inputSources().disable(desktop.inputSources().find("us"));
    EXPECT_THROW(user().switchLayout("us"), ScriptError) << "installed but not enabled";
}

TEST_F(SimUserTest, ActivatesAnotherApplication) {
    auto& terminal = desktop.launch("Terminal");
    user().activate(terminal);
    user().type("ls");
    EXPECT_EQ(terminal.text(), "ls");
    EXPECT_EQ(desktop.editor().text(), "");
}

class SimUserLevelThreeTest : public SimUserTest {
protected:
    SimUserLevelThreeTest() : SimUserTest(options()) {}
    static SimDesktopOptions options() {
        SimDesktopOptions options;
        options.layouts = {"de"};
        return options;
    }
};

TEST_F(SimUserLevelThreeTest, HoldsOptionForALevelThreeCharacter) {
    user().type("@");
    EXPECT_EQ(desktop.editor().text(), "@");
    EXPECT_EQ(delivered(), (std::vector<Event>{
                               Event(platform::flagsChanged, K::option, option), Event(platform::keyDown, K::q, option),
                               Event(platform::keyUp, K::q, option), Event(platform::flagsChanged, K::option)}));
}

}  // namespace
}  // namespace parlivox::sim
