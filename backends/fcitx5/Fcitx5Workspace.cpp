#include "backends/fcitx5/Fcitx5Workspace.h"

#include <vector>

namespace parlivox::fcitx5 {

void Fcitx5Workspace::focusMovedTo(const std::string& program) {
    const bool changed = frontmost_.has_value() && *frontmost_ != program;
    frontmost_ = program;
    if (!changed) return;
    // A copy, so an observer may remove itself while being told.
    std::vector<std::function<void()>> observers;
    for (const auto& [token, observer] : observers_) observers.push_back(observer);
    for (const auto& observer : observers) observer();
}

std::optional<platform::RunningApplication> Fcitx5Workspace::frontmostApplication() {
    if (!frontmost_) return std::nullopt;
    platform::RunningApplication application;
    if (!frontmost_->empty()) application.localizedName = *frontmost_;
    application.processIdentifier = processOf_ ? processOf_(*frontmost_) : 0;
    return application;
}

std::uint64_t Fcitx5Workspace::addActivationObserver(std::function<void()> handler) {
    const auto token = nextToken_++;
    observers_.emplace(token, std::move(handler));
    return token;
}

void Fcitx5Workspace::removeActivationObserver(std::uint64_t token) { observers_.erase(token); }

}  // namespace parlivox::fcitx5
