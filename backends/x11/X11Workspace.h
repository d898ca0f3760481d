// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/x11/X11Windows.h"
#include "platform/Workspace.h"

#include <functional>
#include <optional>

namespace parlivox::x11 {

/// The frontmost application as the window manager's active window tells it, and its
/// activation notices: one each time the active window belongs to another application than
/// before. Main thread only.
class X11Workspace final : public platform::Workspace {
public:
    /// The application in front at start, which no one is told about.
    void setInitial(std::optional<WindowOwner> owner) {
        frontmost_ = std::move(owner);
        frontmostIsTerminal_.reset();
    }
    /// The active window changed to one of `owner`; observers hear it when the application changed.
    void activeWindowChanged(std::optional<WindowOwner> owner);

    const std::optional<WindowOwner>& frontmost() const { return frontmost_; }

    std::optional<platform::RunningApplication> frontmostApplication() override;
    /// Asked once a word, not a key: the answer is kept until another application is in front.
    bool frontmostIsTerminal() override;
    platform::Subscription addActivationObserver(std::function<void()> handler) override;

private:
    std::optional<WindowOwner> frontmost_;
    std::optional<bool> frontmostIsTerminal_;
    platform::ObserverList<> observers_;
};

}  // namespace parlivox::x11
