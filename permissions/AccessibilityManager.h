// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Accessibility.h"
#include "runtime/Runtime.h"

#include <functional>
#include <memory>

namespace parlivox {

/// Waits for the accessibility permission: asks once (which may prompt the user), then checks
/// once a second until the process is trusted. Reports success only. Main thread only.
class AccessibilityManager : public std::enable_shared_from_this<AccessibilityManager> {
public:
    static constexpr double pollInterval = 1.0;

    /// The poll's timer holds the manager weakly, so it lives in a shared_ptr.
    static std::shared_ptr<AccessibilityManager> create(platform::Accessibility& accessibility,
                                                        runtime::Runtime& runtime = runtime::Runtime::shared());
    /// Stops polling: the completion is then never called.
    ~AccessibilityManager();
    AccessibilityManager(const AccessibilityManager&) = delete;
    AccessibilityManager& operator=(const AccessibilityManager&) = delete;

    /// Calls `completion(true)` once the process is trusted: within this call when it already is,
    /// otherwise from the poll on the main thread. Never calls it with false.
    void requestAccessibility(std::function<void(bool)> completion);

    bool isPolling() const { return pollTimer_ != nullptr; }

private:
    AccessibilityManager(platform::Accessibility& accessibility, runtime::Runtime& runtime);

    platform::Accessibility& accessibility_;
    runtime::Runtime& runtime_;
    std::shared_ptr<runtime::Timer> pollTimer_;
};

}  // namespace parlivox
