// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/XUser.h"

#include "support/desktop/OnPrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace parlivox::xsession {
namespace {

const std::string testWindowProgram = PARLIVOX_TESTWINDOW_PATH;

using XUserTest = test::OnPrivateDesktop;

TEST_F(XUserTest, TypesInTheLockedGroup) {
    TestWindowDriver window(desktop(), testWindowProgram);
    EXPECT_EQ(window.text(), "");

    user().type("Hello, world!");
    EXPECT_TRUE(window.waitForText("Hello, world!")) << window.text().value_or("(none)");
    EXPECT_EQ(window.cursor(), (FieldCursor{13, 13, 0}));

    window.command("text ");
    user().lockGroup(1);
    EXPECT_EQ(user().lockedGroup(), 1u);
    user().type("Привет, мир");
    ASSERT_TRUE(window.waitForText("Привет, мир")) << window.text().value_or("(none)");

    // No Russian key types "q": nothing of the text may be typed, not even the "щ" before it.
    EXPECT_THROW(user().type("щq"), std::runtime_error);
    user().type("ы");
    EXPECT_TRUE(window.waitForText("Привет, миры")) << window.text().value_or("(none)");
}

TEST_F(XUserTest, TypesOnlyWhatAKeyTypesWithAtMostShift) {
    desktop({.layouts = "de"});
    TestWindowDriver window(desktop(), testWindowProgram, {.field = TestWindowOptions::Field::multiline});
    // "^" is only on a dead key, "@" only with AltGr: nothing of either text may be typed.
    EXPECT_THROW(user().type("a^"), std::runtime_error);
    EXPECT_THROW(user().type("a@"), std::runtime_error);
    // The German keys: Z where the American Y is, ß of its own, Return for the line feed.
    user().type("Straße\nZ");
    EXPECT_TRUE(window.waitForText("Straße\nZ")) << window.text().value_or("(none)");
}

TEST_F(XUserTest, DoubleShiftAloneTypesNothingAndLeavesNoShiftHeld) {
    TestWindowDriver window(desktop(), testWindowProgram, {.field = TestWindowOptions::Field::multiline});
    user().type("ghbdtn");
    ASSERT_TRUE(window.waitForText("ghbdtn"));

    user().doubleShift();
    user().type("z");
    EXPECT_TRUE(window.waitForText("ghbdtnz")) << window.text().value_or("(none)");
    EXPECT_EQ(user().lockedGroup(), 0u);
}

TEST_F(XUserTest, ActivatesAndClicksIntoWindows) {
    TestWindowDriver left(desktop(), testWindowProgram, {.title = "left"});
    TestWindowDriver right(desktop(), testWindowProgram, {.title = "right"});
    ASSERT_TRUE(user().activate(left.window()));
    EXPECT_EQ(user().activeWindow(), left.window());
    user().type("l");
    EXPECT_TRUE(left.waitForText("l"));

    const Rectangle area = user().windowGeometry(right.window());
    EXPECT_EQ(area.width, 600);
    user().click(area.x + area.width / 2, area.y + area.height / 2);
    ASSERT_TRUE(waitUntil([&] { return user().hasFocus(right.window()); }, 2s));
    user().type("r");
    EXPECT_TRUE(right.waitForText("r"));
    EXPECT_EQ(left.text(), "l");
}

}  // namespace
}  // namespace parlivox::xsession
