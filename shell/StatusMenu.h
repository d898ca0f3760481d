#pragma once

#include "platform/LoginItems.h"

#include <functional>
#include <string>
#include <vector>

namespace parlivox::shell {

/// The status item's menu as a model: its items, what each one does and the check mark of
/// "Launch at Start", apart from the toolkit that shows it. Main thread only.
class StatusMenu {
public:
    enum class Action { none, toggleLaunchAtStart, showSettings, showLogs, quitApp };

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
    };

    /// Top to bottom. The heading has no action: it cannot be chosen.
    static const std::vector<Item>& items();

    /// Reads the login-item status for the check mark.
    StatusMenu(platform::LoginItemService& loginItems, Commands commands);

    /// The check mark of "Launch at Start": on exactly when the program is a login item.
    bool isLaunchAtStartChecked() const { return launchAtStartChecked_; }

    /// Just before the menu opens: the check mark follows changes made elsewhere since.
    void menuWillOpen();
    void perform(Action action);

    /// Registers the program as a login item unless it is one, then unregisters it. A failure is
    /// dropped; the check mark shows the status afterwards either way.
    void toggleLaunchAtStart();
    void showSettings();
    void showLogs();
    void quitApp();

private:
    void refreshCheckMark();

    platform::LoginItemService& loginItems_;
    Commands commands_;
    bool launchAtStartChecked_ = false;
};

}  // namespace parlivox::shell
