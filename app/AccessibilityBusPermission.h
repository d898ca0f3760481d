// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/AccessibilityPermission.h"

#include <chrono>

namespace parlivox::app {

/// The accessibility permission as the welcome window shows it on Linux: whether the desktop's
/// accessibility bus is on (org.a11y.Status IsEnabled on the session bus), which selections are
/// read through; "granting" it turns the bus on. Main thread only.
class AccessibilityBusPermission final : public platform::AccessibilityPermission {
public:
    /// A session bus that does not answer within this time counts as "off": the window's poll
    /// must never hold up the main thread for long.
    static constexpr std::chrono::milliseconds replyTimeout{250};

    bool isGranted() override;
    /// Asks for IsEnabled true and returns without waiting for the answer.
    void openSettings() override;
};

}  // namespace parlivox::app
