#pragma once

#include "shell/StatusMenu.h"
#include "platform/LoginItems.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

namespace parlivox::ui {

/// The program's item in the desktop's system tray, with its menu: "Parlivox", "Launch at Start",
/// "Settings...", "Logs", "Quit". Constructing it puts the item in the tray; a click on the item
/// opens the menu. Main thread only.
class MenuBarController : public QObject {
    Q_OBJECT

public:
    MenuBarController(platform::LoginItemService& loginItems, shell::StatusMenu::Commands commands,
                      QObject* parent = nullptr);
    ~MenuBarController() override;

    QSystemTrayIcon& statusItem() { return *statusItem_; }
    QMenu& menu() { return *menu_; }
    /// The "Launch at Start" item, kept so that its check mark can be refreshed.
    QAction& launchAtStartItem() { return *launchAtStartItem_; }
    /// The menu's actions in order, separators included.
    QList<QAction*> items() const { return menu_->actions(); }

    /// Just before the menu opens.
    void menuWillOpen();

private:
    void setupMenuBar();
    void perform(shell::StatusMenu::Action action);

    shell::StatusMenu model_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    QAction* launchAtStartItem_ = nullptr;
};

}  // namespace parlivox::ui
