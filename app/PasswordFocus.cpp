// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PasswordFocus.h"

namespace parlivox::app {

PasswordFocus::PasswordFocus(atspi::AtspiAccessibility& accessibility, x11::X11Desktop& desktop)
    : accessibility_(accessibility), desktop_(desktop) {
    retry_.setSingleShot(true);
    retry_.setInterval(retryInterval);
    QObject::connect(&retry_, &QTimer::timeout, [this] {
        followFront();
        update();
    });
    focusObserver_ = accessibility_.addFocusObserver([this] { update(); });
    activationObserver_ = desktop_.workspace().addActivationObserver([this] {
        followFront();
        update();
    });
    desktop_.setGuardsFocusChanges(true);
    followFront();
    update();
}

void PasswordFocus::followFront() {
    // An application coming back to the front does not always report its focus again, and the
    // one in front at start reported nothing yet.
    const auto front = desktop_.workspace().frontmostApplication();
    if (front && front->processIdentifier != 0) accessibility_.findFocus(front->processIdentifier);
}

PasswordFocus::~PasswordFocus() {
    desktop_.setGuardsFocusChanges(false);
    desktop_.setFocusedFieldSecret(false);
}

void PasswordFocus::update() {
    if (accessibility_.isFocusUnknown()) {
        // Slow to say what has its focus: it may be a password field.
        desktop_.setFocusedFieldSecret(true);
        // A busy application sends no new report once it answers again.
        if (!retry_.isActive()) retry_.start();
        return;
    }
    const auto focus = accessibility_.focus();
    if (!focus || !focus->isPasswordField) {
        desktop_.setFocusedFieldSecret(false);
        return;
    }
    const auto front = desktop_.workspace().frontmostApplication();
    // Without a window manager nothing says which application is in front: AT-SPI alone decides.
    const bool inFront =
        !front || front->processIdentifier == 0 || front->processIdentifier == focus->processIdentifier;
    desktop_.setFocusedFieldSecret(inFront);
}

}  // namespace parlivox::app
