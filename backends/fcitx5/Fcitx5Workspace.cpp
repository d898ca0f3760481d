#include "backends/fcitx5/Fcitx5Workspace.h"

namespace parlivox::fcitx5 {

void Fcitx5Workspace::focusMovedTo(const std::string& program) {
    const bool changed = frontmost_.has_value() && *frontmost_ != program;
    frontmost_ = program;
    if (changed) observers_.notify();
}

std::optional<platform::RunningApplication> Fcitx5Workspace::frontmostApplication() {
    if (!frontmost_) return std::nullopt;
    platform::RunningApplication application;
    if (!frontmost_->empty()) application.localizedName = *frontmost_;
    application.processIdentifier = processOf_ ? processOf_(*frontmost_) : 0;
    return application;
}

platform::Subscription Fcitx5Workspace::addActivationObserver(std::function<void()> handler) {
    return observers_.add(std::move(handler));
}

}  // namespace parlivox::fcitx5
