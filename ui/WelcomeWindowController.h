// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/WelcomeWindow.h"

#include <QScrollArea>
#include <QWidget>

#include <memory>
#include <optional>

namespace parlivox::ui {

/// The one welcome window of the program, made on first use and kept; every opening gives it
/// fresh content. Main thread only.
class WelcomeWindowController {
public:
    /// Left for the window's frame and the desktop's panels when the screen is measured.
    static constexpr int screenAllowance = 60;

    explicit WelcomeWindowController(WelcomeWindow::Services services);
    ~WelcomeWindowController();
    WelcomeWindowController(const WelcomeWindowController&) = delete;
    WelcomeWindowController& operator=(const WelcomeWindowController&) = delete;

    /// Builds new content, sizes the window to it, centres it and brings it to the front.
    void showWindow(bool showDontShowCheckbox);

    /// Null until the first opening.
    QWidget* window() { return window_.get(); }
    WelcomeWindow* content() { return content_; }
    /// Whether the content is taller than the screen lets the window be, and scrolls.
    bool isScrolling() const;

    /// The height the window may take: the screen's, unless a test sets another.
    void setAvailableHeight(std::optional<int> height);

private:
    void makeWindow();
    /// As tall as the content at its width, wrapped lines included, or as the screen allows;
    /// not resizable.
    void fit();
    int availableHeight() const;

    WelcomeWindow::Services services_;
    std::unique_ptr<QWidget> window_;
    QScrollArea* scroller_ = nullptr;
    WelcomeWindow* content_ = nullptr;
    std::optional<int> availableHeight_;
};

}  // namespace parlivox::ui
