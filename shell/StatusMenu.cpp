// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/StatusMenu.h"

#include "platform/Translatable.h"

namespace parlivox::shell {

const std::vector<StatusMenu::Item>& StatusMenu::items() {
    using Kind = Item::Kind;
    static const std::vector<Item> menu{
        {Kind::heading, "Parlivox", "", Action::none, false},
        {Kind::separator, "", "", Action::none, false},
        {Kind::command, PARLIVOX_TRANSLATABLE("StatusMenu", "Launch at Start"), "", Action::toggleLaunchAtStart, true},
        {Kind::command, PARLIVOX_TRANSLATABLE("StatusMenu", "Convert automatically"), "", Action::toggleAutoConvert,
         true},
        {Kind::command, PARLIVOX_TRANSLATABLE("StatusMenu", "Settings..."), ",", Action::showSettings, false},
        {Kind::separator, "", "", Action::none, false},
        {Kind::command, PARLIVOX_TRANSLATABLE("StatusMenu", "Logs"), "l", Action::showLogs, false},
        {Kind::separator, "", "", Action::none, false},
        {Kind::command, PARLIVOX_TRANSLATABLE("StatusMenu", "Quit"), "q", Action::quitApp, false},
    };
    return menu;
}

StatusMenu::StatusMenu(platform::LoginItemService& loginItems, Commands commands)
    : loginItems_(loginItems), commands_(std::move(commands)) {
    refreshCheckMark();
}

void StatusMenu::menuWillOpen() { refreshCheckMark(); }

void StatusMenu::perform(Action action) {
    switch (action) {
        case Action::toggleLaunchAtStart:
            toggleLaunchAtStart();
            break;
        case Action::toggleAutoConvert:
            toggleAutoConvert();
            break;
        case Action::showSettings:
            showSettings();
            break;
        case Action::showLogs:
            showLogs();
            break;
        case Action::quitApp:
            quitApp();
            break;
        case Action::none:
            break;
    }
}

void StatusMenu::toggleLaunchAtStart() {
    // Failures are not the menu's to report: the check mark tells the outcome.
    if (loginItems_.status() == platform::LoginItemStatus::enabled) {
        loginItems_.unregisterItem();
    } else {
        loginItems_.registerItem();
    }
    refreshCheckMark();
}

void StatusMenu::toggleAutoConvert() {
    refreshCheckMark();
    if (commands_.setAutoConvert) commands_.setAutoConvert(!autoConvertChecked_);
    refreshCheckMark();
}

bool StatusMenu::isChecked(Action action) const {
    switch (action) {
        case Action::toggleLaunchAtStart:
            return launchAtStartChecked_;
        case Action::toggleAutoConvert:
            return autoConvertChecked_;
        case Action::none:
        case Action::showSettings:
        case Action::showLogs:
        case Action::quitApp:
            break;
    }
    return false;
}

void StatusMenu::showSettings() {
    if (commands_.showSettings) commands_.showSettings();
}

void StatusMenu::showLogs() {
    if (commands_.showLogs) commands_.showLogs();
}

void StatusMenu::quitApp() {
    if (commands_.quit) commands_.quit();
}

void StatusMenu::refreshCheckMark() {
    launchAtStartChecked_ = loginItems_.status() == platform::LoginItemStatus::enabled;
    autoConvertChecked_ = commands_.autoConvert && commands_.autoConvert();
}

}  // namespace parlivox::shell
