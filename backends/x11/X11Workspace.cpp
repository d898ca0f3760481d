// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11Workspace.h"

namespace parlivox::x11 {

void X11Workspace::activeWindowChanged(std::optional<WindowOwner> owner) {
    // No active window (the desktop itself, a moment between two windows) activates nothing.
    if (!owner) return;
    const bool changed = !frontmost_ || !frontmost_->sameApplication(*owner);
    frontmost_ = std::move(owner);
    if (changed) frontmostIsTerminal_.reset();
    if (!changed) return;
    observers_.notify();
}

std::optional<platform::RunningApplication> X11Workspace::frontmostApplication() {
    if (!frontmost_) return std::nullopt;
    platform::RunningApplication application;
    const auto& name = frontmost_->className.empty() ? frontmost_->instance : frontmost_->className;
    if (!name.empty()) application.localizedName = name;
    application.processIdentifier = frontmost_->processIdentifier;
    return application;
}

bool X11Workspace::frontmostIsTerminal() {
    if (!frontmost_) return false;
    if (!frontmostIsTerminal_) frontmostIsTerminal_ = isTerminal(*frontmost_);
    return *frontmostIsTerminal_;
}

platform::Subscription X11Workspace::addActivationObserver(std::function<void()> handler) {
    return observers_.add(std::move(handler));
}

}  // namespace parlivox::x11
