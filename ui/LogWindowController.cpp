// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LogWindowController.h"

#include "ui/WindowPlacement.h"

#include <QVBoxLayout>

namespace parlivox::ui {

LogWindowController::LogWindowController(Logger& logger) : window_(std::make_unique<QWidget>()) {
    window_->setWindowTitle(LogWindow::tr("Parlivox Logs"));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new LogWindow(logger, window_.get());
    layout->addWidget(content_);
    window_->resize(initialWidth, initialHeight);
    WindowPlacement::centre(*window_);
}

LogWindowController::~LogWindowController() = default;

void LogWindowController::showWindow() { WindowPlacement::bringToFront(*window_); }

}  // namespace parlivox::ui
