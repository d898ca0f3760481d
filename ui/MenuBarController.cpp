// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MenuBarController.h"

#include "ui/AppIcon.h"

#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QPalette>
#include <QShortcut>

namespace parlivox::ui {

MenuBarController::MenuBarController(platform::LoginItemService& loginItems, shell::StatusMenu::Commands commands,
                                     QObject* parent)
    : QObject(parent), model_(loginItems, std::move(commands)) {
    setupMenuBar();
}

MenuBarController::~MenuBarController() = default;

void MenuBarController::setupMenuBar() {
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    // Until the tray says otherwise, its panel is taken to be drawn like the windows.
    statusItem_->setIcon(AppIcon::trayIcon(QApplication::palette().color(QPalette::WindowText)));
    statusItem_->setToolTip(QStringLiteral("Parlivox"));

    menu_ = std::make_unique<QMenu>();
    using Kind = shell::StatusMenu::Item::Kind;
    for (const auto& item : shell::StatusMenu::items()) {
        if (item.kind == Kind::separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QCoreApplication::translate("StatusMenu", item.title.c_str()));
        // Having nothing to do, the heading is shown disabled and cannot be chosen.
        action->setEnabled(item.kind == Kind::command);
        if (!item.keyEquivalent.empty()) {
            const QKeySequence keys(QStringLiteral("Ctrl+") + QString::fromStdString(item.keyEquivalent));
            action->setShortcut(keys);
            action->setShortcutVisibleInContextMenu(true);
            // A menu that pops up from the tray only shows the keys; this takes them while it is open.
            auto* shortcut = new QShortcut(keys, menu_.get(), nullptr, nullptr, Qt::ApplicationShortcut);
            connect(shortcut, &QShortcut::activated, action, [this, action] {
                menu_->hide();
                action->trigger();
            });
        }
        if (item.checkable) {
            action->setCheckable(true);
            checkable_.emplace_back(item.action, action);
        }
        const auto performed = item.action;
        connect(action, &QAction::triggered, this, [this, performed] { perform(performed); });
    }
    showCheckMarks();
    connect(menu_.get(), &QMenu::aboutToShow, this, &MenuBarController::menuWillOpen);

    statusItem_->setContextMenu(menu_.get());
    // A left click opens the menu too, as the right click does; so does a click that came soon
    // enough after the last one to count as a double click.
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) menu_->popup(QCursor::pos());
    });
    statusItem_->show();
}

void MenuBarController::menuWillOpen() {
    model_.menuWillOpen();
    showCheckMarks();
}

void MenuBarController::perform(shell::StatusMenu::Action action) {
    model_.perform(action);
    // Toggling checked the item by itself; it must show the status the request left.
    showCheckMarks();
}

QAction* MenuBarController::checkable(shell::StatusMenu::Action action) const {
    for (const auto& [a, item] : checkable_) {
        if (a == action) return item;
    }
    return nullptr;
}

void MenuBarController::showCheckMarks() {
    for (const auto& [action, item] : checkable_) item->setChecked(model_.isChecked(action));
}

}  // namespace parlivox::ui
