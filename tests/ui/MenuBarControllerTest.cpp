#include "ui/MenuBarController.h"

#include "backends/sim/SimLoginItems.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace parlivox::ui {
namespace {

using platform::LoginItemStatus;

class MenuBarControllerTest : public ::testing::Test {
protected:
    /// An item by its title.
    QAction& item(const QString& title) {
        for (auto* action : controller.items()) {
            if (action->text() == title) return *action;
        }
        throw std::runtime_error("no item " + title.toStdString());
    }
    /// Opens the menu as a click on the status item does, and closes it again.
    void openAndCloseMenu() {
        emit controller.statusItem().activated(QSystemTrayIcon::Trigger);
        ASSERT_TRUE(controller.menu().isVisible());
        controller.menu().hide();
    }

    sim::SimLoginItems loginItems;
    std::vector<std::string> opened;
    MenuBarController controller{loginItems,
                                 {.showSettings = [this] { opened.push_back("settings"); },
                                  .showLogs = [this] { opened.push_back("logs"); },
                                  .quit = [this] { opened.push_back("quit"); }}};
};

TEST_F(MenuBarControllerTest, TheMenuAsShown) {
    std::vector<std::string> shown;
    for (auto* action : controller.items()) {
        if (action->isSeparator()) {
            shown.push_back("---");
            continue;
        }
        std::string line = action->text().toStdString();
        if (!action->shortcut().isEmpty()) line += " " + action->shortcut().toString().toStdString();
        if (action->isCheckable()) line += action->isChecked() ? " [x]" : " [ ]";
        if (!action->isEnabled()) line += " (disabled)";
        shown.push_back(line);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Parlivox (disabled)", "---", "Launch at Start [ ]",
                                               "Settings... Ctrl+,", "---", "Logs Ctrl+L", "---", "Quit Ctrl+Q"}));
    for (auto* action : controller.items()) {
        if (!action->shortcut().isEmpty()) {
            EXPECT_TRUE(action->isShortcutVisibleInContextMenu());
        }
    }
}

TEST_F(MenuBarControllerTest, TheStatusItemHasTheKeyboardAndTheMenu) {
    EXPECT_FALSE(controller.statusItem().icon().isNull());
    EXPECT_EQ(controller.statusItem().toolTip(), "Parlivox");
    EXPECT_EQ(controller.statusItem().contextMenu(), &controller.menu());
    EXPECT_EQ(&controller.launchAtStartItem(), &item("Launch at Start"));
}

TEST_F(MenuBarControllerTest, TheCheckMarkIsReadAgainEachTimeTheMenuOpens) {
    loginItems.setStatus(LoginItemStatus::enabled);
    EXPECT_FALSE(controller.launchAtStartItem().isChecked());

    openAndCloseMenu();
    EXPECT_TRUE(controller.launchAtStartItem().isChecked());

    loginItems.setStatus(LoginItemStatus::disabled);
    openAndCloseMenu();
    EXPECT_FALSE(controller.launchAtStartItem().isChecked());
}

TEST_F(MenuBarControllerTest, ChoosingLaunchAtStartTogglesTheRegistration) {
    controller.launchAtStartItem().trigger();
    EXPECT_EQ(loginItems.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(controller.launchAtStartItem().isChecked());

    controller.launchAtStartItem().trigger();
    EXPECT_EQ(loginItems.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(controller.launchAtStartItem().isChecked());
}

TEST_F(MenuBarControllerTest, AFailedRegistrationLeavesNoCheckMark) {
    loginItems.setFailing(true);

    controller.launchAtStartItem().trigger();

    EXPECT_EQ(loginItems.registerCount(), 1u);
    EXPECT_FALSE(controller.launchAtStartItem().isChecked());
}

TEST_F(MenuBarControllerTest, SettingsLogsAndQuitDoWhatTheySay) {
    item("Settings...").trigger();
    item("Logs").trigger();
    item("Quit").trigger();
    item("Parlivox").trigger();

    EXPECT_EQ(opened, (std::vector<std::string>{"settings", "logs", "quit"}));
}

}  // namespace
}  // namespace parlivox::ui
