// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5Workspace.h"

#include "platform/Terminals.h"

#include <string_view>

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

bool Fcitx5Workspace::frontmostIsTerminal() {
    if (focusedIsTerminal_ && focusedIsTerminal_()) return true;
    if (!frontmost_) return false;
    // A path (/usr/bin/xterm) or a name with its arguments: the program's own name decides.
    auto name = std::string_view(*frontmost_);
    name = name.substr(0, name.find(' '));
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    return platform::isTerminalName(name);
}

platform::Subscription Fcitx5Workspace::addActivationObserver(std::function<void()> handler) {
    return observers_.add(std::move(handler));
}

}  // namespace parlivox::fcitx5
