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
    /// `processOf` names the process of a program that has the focus, or 0 when unknown.
    explicit Fcitx5Workspace(std::function<std::int32_t(const std::string& program)> processOf = {})
        : processOf_(std::move(processOf)) {}

    /// The focus went to an input context of `program` (empty when the frontend does not say);
    /// observers hear it when the program changed.
    void focusMovedTo(const std::string& program);
    const std::optional<std::string>& frontmost() const { return frontmost_; }

    std::optional<platform::RunningApplication> frontmostApplication() override;
    /// Known by the program's name: the frontends name the program, not its window.
    bool frontmostIsTerminal() override;
    platform::Subscription addActivationObserver(std::function<void()> handler) override;

private:
    std::function<std::int32_t(const std::string&)> processOf_;
    std::optional<std::string> frontmost_;
    platform::ObserverList<> observers_;
};

}  // namespace parlivox::fcitx5
