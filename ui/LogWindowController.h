// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logging/Logger.h"
#include "ui/LogWindow.h"

#include <QWidget>

#include <memory>

namespace parlivox::ui {

/// The one log window, "Parlivox Logs", built with the controller and kept: closing it only hides
/// it. Main thread only.
class LogWindowController {
public:
    static constexpr int initialWidth = 700;
    static constexpr int initialHeight = 500;

    explicit LogWindowController(Logger& logger = Logger::shared());
    ~LogWindowController();
    LogWindowController(const LogWindowController&) = delete;
    LogWindowController& operator=(const LogWindowController&) = delete;

    /// Shows the window, in front of every other, with the keyboard focus.
    void showWindow();

    QWidget& window() { return *window_; }
    LogWindow& content() { return *content_; }

private:
    std::unique_ptr<QWidget> window_;
    LogWindow* content_ = nullptr;
};

}  // namespace parlivox::ui
