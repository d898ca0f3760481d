// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/LoginItems.h"

#include <functional>
#include <string>
#include <vector>

namespace parlivox::shell {

/// The status item's menu as a model: its items, what each one does and the check marks of
/// "Launch at Start" and "Convert automatically", apart from the toolkit that shows it. Main thread only.
class StatusMenu {
public:
    enum class Action { none, toggleLaunchAtStart, toggleAutoConvert, showSettings, showLogs, quitApp };

    struct Item {
        enum class Kind { heading, separator, command };
        Kind kind = Kind::command;
        /// English; marked for translation in the context "StatusMenu", but for the program's name.
        std::string title;
        /// A lower-case character, pressed with the platform's command modifier (Ctrl); empty: none.
        std::string keyEquivalent;
        Action action = Action::none;
        bool checkable = false;
    };

    /// What the menu's commands open or end; the program's windows and its event loop.
    struct Commands {
        std::function<void()> showSettings;
        std::function<void()> showLogs;
        std::function<void()> quit;
        /// The automatic mode's setting, read for its check mark and set by its item.
        std::function<bool()> autoConvert;
        std::function<void(bool)> setAutoConvert;
    };

    /// Top to bottom. The heading has no action: it cannot be chosen.
    static const std::vector<Item>& items();

    /// Reads the login-item status for the check mark.
    StatusMenu(platform::LoginItemService& loginItems, Commands commands);

    /// The check mark of "Launch at Start": on exactly when the program is a login item.
    bool isLaunchAtStartChecked() const { return launchAtStartChecked_; }
    /// The check mark of a checkable item's action.
    bool isChecked(Action action) const;

    /// Just before the menu opens: the check mark follows changes made elsewhere since.
    void menuWillOpen();
    void perform(Action action);

    /// Registers the program as a login item unless it is one, then unregisters it. A failure is
    /// dropped; the check mark shows the status afterwards either way.
    void toggleLaunchAtStart();
    /// Turns the automatic mode off when it is on, else on.
    void toggleAutoConvert();
    void showSettings();
    void showLogs();
    void quitApp();

private:
    void refreshCheckMark();

    platform::LoginItemService& loginItems_;
    Commands commands_;
    bool launchAtStartChecked_ = false;
    bool autoConvertChecked_ = false;
};

}  // namespace parlivox::shell
