// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace parlivox::platform {

/// What the welcome window shows as the accessibility permission, and its way to grant it. On
/// X11 it is the desktop's accessibility bus (which selections are read through): whether it is
/// on, and turning it on.
class AccessibilityPermission {
public:
    virtual ~AccessibilityPermission() = default;
    virtual bool isGranted() = 0;
    /// Grants it, or takes the user to where it is granted. Returns at once.
    virtual void openSettings() = 0;
};

}  // namespace parlivox::platform
