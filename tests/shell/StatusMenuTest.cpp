// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/StatusMenu.h"

#include "backends/sim/SimLoginItems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parlivox::shell {
namespace {

using Action = StatusMenu::Action;
using Kind = StatusMenu::Item::Kind;
using platform::LoginItemStatus;

TEST(StatusMenuItemsTest, TheMenuTopToBottom) {
    std::vector<std::string> shown;
    for (const auto& item : StatusMenu::items()) {
        if (item.kind == Kind::separator) {
            shown.push_back("---");
            continue;
        }
        std::string line = item.title;
        if (!item.keyEquivalent.empty()) line += " [" + item.keyEquivalent + "]";
        if (item.checkable) line += " (checkable)";
        if (item.kind == Kind::heading) line += " (heading)";
        shown.push_back(line);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Parlivox (heading)", "---", "Launch at Start (checkable)",
                                               "Convert automatically (checkable)", "Settings... [,]", "---",
                                               "Logs [l]", "---", "Quit [q]"}));
}

TEST(StatusMenuItemsTest, EveryCommandHasItsActionAndTheRestNone) {
    std::vector<Action> actions;
    for (const auto& item : StatusMenu::items()) {
        EXPECT_EQ(item.kind == Kind::command, item.action != Action::none) << item.title;
        if (item.action != Action::none) actions.push_back(item.action);
    }
    EXPECT_EQ(actions, (std::vector<Action>{Action::toggleLaunchAtStart, Action::toggleAutoConvert,
                                            Action::showSettings, Action::showLogs, Action::quitApp}));
}

class StatusMenuTest : public ::testing::Test {
protected:
    StatusMenu makeMenu() {
        return StatusMenu(loginItems, {.showSettings = [this] { opened.push_back("settings"); },
                                       .showLogs = [this] { opened.push_back("logs"); },
                                       .quit = [this] { opened.push_back("quit"); },
                                       .autoConvert = [this] { return autoConvert; },
                                       .setAutoConvert = [this](bool on) { autoConvert = on; }});
    }

    sim::SimLoginItems loginItems;
    std::vector<std::string> opened;
    bool autoConvert = false;
};

struct CheckMarkCase {
    LoginItemStatus status;
    bool checked;
};

class StatusMenuCheckMarkTest : public StatusMenuTest, public ::testing::WithParamInterface<CheckMarkCase> {};

TEST_P(StatusMenuCheckMarkTest, OnExactlyWhenTheProgramIsALoginItem) {
    loginItems.setStatus(GetParam().status);
    EXPECT_EQ(makeMenu().isLaunchAtStartChecked(), GetParam().checked);
}

INSTANTIATE_TEST_SUITE_P(StatusMenu, StatusMenuCheckMarkTest,
                         ::testing::Values(CheckMarkCase{LoginItemStatus::notRegistered, false},
                                           CheckMarkCase{LoginItemStatus::enabled, true},
                                           CheckMarkCase{LoginItemStatus::disabled, false}));

TEST_F(StatusMenuTest, OpeningTheMenuShowsChangesMadeElsewhere) {
    auto menu = makeMenu();
    loginItems.setStatus(LoginItemStatus::enabled);
    EXPECT_FALSE(menu.isLaunchAtStartChecked());

    menu.menuWillOpen();
    EXPECT_TRUE(menu.isLaunchAtStartChecked());

    loginItems.setStatus(LoginItemStatus::disabled);
    menu.menuWillOpen();
    EXPECT_FALSE(menu.isLaunchAtStartChecked());
}

TEST_F(StatusMenuTest, ToggleRegistersUnlessEnabledThenUnregisters) {
    auto menu = makeMenu();

    menu.perform(Action::toggleLaunchAtStart);
    EXPECT_EQ(loginItems.registerCount(), 1u);
    EXPECT_TRUE(menu.isLaunchAtStartChecked());

    menu.perform(Action::toggleLaunchAtStart);
    EXPECT_EQ(loginItems.unregisterCount(), 1u);
    EXPECT_FALSE(menu.isLaunchAtStartChecked());
}

TEST_F(StatusMenuTest, TheAutomaticModesItemTurnsItOnAndOffAndShowsWhatWasSetElsewhere) {
    auto menu = makeMenu();
    EXPECT_FALSE(menu.isChecked(Action::toggleAutoConvert));
    menu.perform(Action::toggleAutoConvert);
    EXPECT_TRUE(autoConvert);
    EXPECT_TRUE(menu.isChecked(Action::toggleAutoConvert));
    // Turned off in the welcome window: the next toggle turns it on again, not off.
    autoConvert = false;
    menu.menuWillOpen();
    EXPECT_FALSE(menu.isChecked(Action::toggleAutoConvert));
    menu.perform(Action::toggleAutoConvert);
    EXPECT_TRUE(autoConvert);
    EXPECT_FALSE(menu.isChecked(Action::toggleLaunchAtStart));
}

TEST_F(StatusMenuTest, AnEntrySwitchedOffElsewhereIsRegisteredAgain) {
    loginItems.setStatus(LoginItemStatus::disabled);
    auto menu = makeMenu();

    menu.perform(Action::toggleLaunchAtStart);

    EXPECT_EQ(loginItems.registerCount(), 1u);
    EXPECT_EQ(loginItems.unregisterCount(), 0u);
    EXPECT_TRUE(menu.isLaunchAtStartChecked());
}

TEST_F(StatusMenuTest, AFailedRequestLeavesTheCheckMarkOnTheRealStatus) {
    loginItems.setFailing(true);
    auto offMenu = makeMenu();
    offMenu.perform(Action::toggleLaunchAtStart);
    EXPECT_EQ(loginItems.registerCount(), 1u);
    EXPECT_FALSE(offMenu.isLaunchAtStartChecked());

    loginItems.setStatus(LoginItemStatus::enabled);
    auto onMenu = makeMenu();
    onMenu.perform(Action::toggleLaunchAtStart);
    EXPECT_EQ(loginItems.unregisterCount(), 1u);
    EXPECT_TRUE(onMenu.isLaunchAtStartChecked());
}

TEST_F(StatusMenuTest, TheOtherCommandsOpenTheirWindowsAndQuit) {
    auto menu = makeMenu();

    menu.perform(Action::showSettings);
    menu.perform(Action::showLogs);
    menu.perform(Action::quitApp);
    menu.perform(Action::none);

    EXPECT_EQ(opened, (std::vector<std::string>{"settings", "logs", "quit"}));
    EXPECT_EQ(loginItems.registerCount() + loginItems.unregisterCount(), 0u);
}

}  // namespace
}  // namespace parlivox::shell
