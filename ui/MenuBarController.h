// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/LoginItems.h"
#include "shell/StatusMenu.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>
#include <utility>
#include <vector>

namespace parlivox::ui {

/// The program's item in the desktop's system tray, with its menu: "Parlivox", "Launch at Start",
/// "Convert automatically", "Settings...", "Logs", "Quit". Constructing it puts the item in the tray; a click on the
/// item opens the menu. Main thread only.
class MenuBarController : public QObject {
    Q_OBJECT

public:
    MenuBarController(platform::LoginItemService& loginItems, shell::StatusMenu::Commands commands,
                      QObject* parent = nullptr);
    ~MenuBarController() override;

    QSystemTrayIcon& statusItem() { return *statusItem_; }
    QMenu& menu() { return *menu_; }
    /// The checkable items, kept so that their check marks can be refreshed.
    QAction& launchAtStartItem() { return *checkable(shell::StatusMenu::Action::toggleLaunchAtStart); }
    QAction& autoConvertItem() { return *checkable(shell::StatusMenu::Action::toggleAutoConvert); }
    /// The menu's actions in order, separators included.
    QList<QAction*> items() const { return menu_->actions(); }

    /// Just before the menu opens.
    void menuWillOpen();

private:
    void setupMenuBar();
    void perform(shell::StatusMenu::Action action);
    void showCheckMarks();
    QAction* checkable(shell::StatusMenu::Action action) const;

    shell::StatusMenu model_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::vector<std::pair<shell::StatusMenu::Action, QAction*>> checkable_;
};

}  // namespace parlivox::ui
