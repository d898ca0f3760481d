#include "ui/WelcomeWindowController.h"

#include "ui/WindowPlacement.h"

#include <QVBoxLayout>

namespace parlivox::ui {

WelcomeWindowController::WelcomeWindowController(WelcomeWindow::Services services) : services_(services) {}

WelcomeWindowController::~WelcomeWindowController() = default;

void WelcomeWindowController::makeWindow() {
    window_ = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window_->setWindowTitle(QStringLiteral("Parlivox"));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    window_->resize(WelcomeWindow::width, 100);
}

void WelcomeWindowController::showWindow(bool showDontShowCheckbox) {
    if (!window_) makeWindow();
    if (content_) {
        window_->layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new WelcomeWindow(services_, showDontShowCheckbox, window_.get());
    window_->layout()->addWidget(content_);
    // Shown now, not on the next turn of the loop as a new child of an open window would be: the
    // window takes its size from it below.
    content_->show();
    // As tall as the content at its width (wrapped lines included), and not resizable.
    const int height =
        content_->hasHeightForWidth() ? content_->heightForWidth(WelcomeWindow::width) : content_->sizeHint().height();
    window_->setFixedSize(WelcomeWindow::width, height);
    WindowPlacement::centre(*window_);
    WindowPlacement::bringToFront(*window_);
}

}  // namespace parlivox::ui
