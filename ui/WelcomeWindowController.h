#pragma once

#include "ui/WelcomeWindow.h"

#include <QWidget>

#include <memory>

namespace parlivox::ui {

/// The one welcome window of the program, made on first use and kept; every opening gives it
/// fresh content. Main thread only.
class WelcomeWindowController {
public:
    explicit WelcomeWindowController(WelcomeWindow::Services services);
    ~WelcomeWindowController();
    WelcomeWindowController(const WelcomeWindowController&) = delete;
    WelcomeWindowController& operator=(const WelcomeWindowController&) = delete;

    /// Builds new content, sizes the window to it, centres it and brings it to the front.
    void showWindow(bool showDontShowCheckbox);

    /// Null until the first opening.
    QWidget* window() { return window_.get(); }
    WelcomeWindow* content() { return content_; }

private:
    void makeWindow();

    WelcomeWindow::Services services_;
    std::unique_ptr<QWidget> window_;
    WelcomeWindow* content_ = nullptr;
};

}  // namespace parlivox::ui
