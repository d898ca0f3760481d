#include "backends/x11/X11Workspace.h"

namespace parlivox::x11 {

void X11Workspace::activeWindowChanged(std::optional<WindowOwner> owner) {
    // No active window (the desktop itself, a moment between two windows) activates nothing.
    if (!owner) return;
    const bool changed = !frontmost_ || !frontmost_->sameApplication(*owner);
    frontmost_ = std::move(owner);
    if (!changed) return;
    // A copy: an observer may remove itself.
    auto observers = observers_;
    for (auto& [token, observer] : observers) observer();
}

std::optional<platform::RunningApplication> X11Workspace::frontmostApplication() {
    if (!frontmost_) return std::nullopt;
    platform::RunningApplication application;
    const auto& name = frontmost_->className.empty() ? frontmost_->instance : frontmost_->className;
    if (!name.empty()) application.localizedName = name;
    application.processIdentifier = frontmost_->processIdentifier;
    return application;
}

std::uint64_t X11Workspace::addActivationObserver(std::function<void()> handler) {
    const auto token = nextToken_++;
    observers_.emplace(token, std::move(handler));
    return token;
}

void X11Workspace::removeActivationObserver(std::uint64_t token) { observers_.erase(token); }

}  // namespace parlivox::x11
