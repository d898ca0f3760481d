// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/atspi/AtspiAccessibility.h"
#include "backends/x11/X11Desktop.h"

#include <QTimer>

#include <chrono>
#include <cstdint>

namespace parlivox::app {

/// Tells the desktop when a password field has the focus, or may have it, so that no key typed there is ever
/// watched: from AT-SPI's focus reports, checked against the application in front (a report
/// from a window left behind must not keep the keyboard unwatched). Main thread only.
class PasswordFocus {
public:
    static constexpr std::chrono::milliseconds retryInterval{500};

    PasswordFocus(atspi::AtspiAccessibility& accessibility, x11::X11Desktop& desktop);
    ~PasswordFocus();
    PasswordFocus(const PasswordFocus&) = delete;
    PasswordFocus& operator=(const PasswordFocus&) = delete;

private:
    void followFront();
    void update();

    atspi::AtspiAccessibility& accessibility_;
    x11::X11Desktop& desktop_;
    /// Asks again while the application in front has not said what has its focus.
    QTimer retry_;
    platform::Subscription focusObserver_;
    platform::Subscription activationObserver_;
};

}  // namespace parlivox::app
