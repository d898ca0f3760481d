// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WelcomeWindowController.h"

#include "ui/WindowPlacement.h"

#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <limits>

namespace parlivox::ui {

WelcomeWindowController::WelcomeWindowController(WelcomeWindow::Services services) : services_(services) {}

WelcomeWindowController::~WelcomeWindowController() = default;

void WelcomeWindowController::makeWindow() {
    window_ = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window_->setWindowTitle(QStringLiteral("Parlivox"));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // On a screen lower than the content, the content scrolls.
    scroller_ = new QScrollArea(window_.get());
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setWidgetResizable(true);
    layout->addWidget(scroller_);
    window_->resize(WelcomeWindow::width, 100);
}

void WelcomeWindowController::showWindow(bool showDontShowCheckbox) {
    if (!window_) makeWindow();
    // The old content goes with the scroll area's hold on it.
    if (auto* old = scroller_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    content_ = new WelcomeWindow(services_, showDontShowCheckbox);
    QObject::connect(content_, &WelcomeWindow::heightChanged, window_.get(), [this] { fit(); });
    scroller_->setWidget(content_);
    // Shown now, not on the next turn of the loop as a new child of an open window would be: the
    // window takes its size from it below.
    content_->show();
    fit();
    WindowPlacement::centre(*window_);
    WindowPlacement::bringToFront(*window_);
}

bool WelcomeWindowController::isScrolling() const {
    return content_ && scroller_->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

void WelcomeWindowController::setAvailableHeight(std::optional<int> height) {
    availableHeight_ = height;
    if (content_) fit();
}

int WelcomeWindowController::availableHeight() const {
    if (availableHeight_) return *availableHeight_;
    const auto* screen = window_->screen();
    return screen ? screen->availableGeometry().height() - screenAllowance : std::numeric_limits<int>::max();
}

void WelcomeWindowController::fit() {
    // A part just hidden or shown counts once the layouts inside have been told too.
    content_->layout()->invalidate();
    content_->layout()->activate();
    const int height = content_->heightForWidth(WelcomeWindow::width);
    const int room = availableHeight();
    const bool scrolls = height > room;
    scroller_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int scrollBar = scrolls ? scroller_->verticalScrollBar()->sizeHint().width() : 0;
    window_->setFixedSize(WelcomeWindow::width + scrollBar, scrolls ? room : height);
}

}  // namespace parlivox::ui
