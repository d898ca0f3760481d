// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Workspace.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace parlivox::fcitx5 {

/// The frontmost application is the program of the focused input context; the focus moving to an
/// input context of another program is its activation notice. Main thread only.
class Fcitx5Workspace final : public platform::Workspace {
public:
    /// `processOf` names the process of a program that has the focus, or 0 when unknown;
    /// `focusedIsTerminal` tells whether the focused field says it is a terminal's.
    explicit Fcitx5Workspace(std::function<std::int32_t(const std::string& program)> processOf = {},
                             std::function<bool()> focusedIsTerminal = {})
        : processOf_(std::move(processOf)), focusedIsTerminal_(std::move(focusedIsTerminal)) {}

    /// The focus went to an input context of `program` (empty when the frontend does not say);
    /// observers hear it when the program changed.
    void focusMovedTo(const std::string& program);
    const std::optional<std::string>& frontmost() const { return frontmost_; }

    std::optional<platform::RunningApplication> frontmostApplication() override;
    /// Known by the field, which a terminal marks as its own (the content purpose of Wayland's
    /// text input, a toolkit's input purpose), or by the program's name where the frontend gives
    /// one (X11, fcitx5's own modules).
    bool frontmostIsTerminal() override;
    platform::Subscription addActivationObserver(std::function<void()> handler) override;

private:
    std::function<std::int32_t(const std::string&)> processOf_;
    std::function<bool()> focusedIsTerminal_;
    std::optional<std::string> frontmost_;
    platform::ObserverList<> observers_;
};

}  // namespace parlivox::fcitx5
