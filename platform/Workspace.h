// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace parlivox::platform {

struct RunningApplication {
    std::optional<std::string> localizedName;
    std::int32_t processIdentifier = 0;
};

/// Running applications and their activation.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    /// Whether the application in front is a terminal, where a word is a command and typed as meant.
    virtual bool frontmostIsTerminal() { return false; }

    /// `handler` runs on the main thread each time an application becomes active, for as long as
    /// the subscription lives.
    virtual Subscription addActivationObserver(std::function<void()> handler) = 0;
};

/// The distributed notification centre: system-wide named notifications.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    /// `handler` runs on the main thread for every notification of that name, for as long as the
    /// subscription lives.
    virtual Subscription addObserver(const std::string& name, std::function<void()> handler) = 0;
};

}  // namespace parlivox::platform
