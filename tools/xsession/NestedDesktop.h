#pragma once

#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/XUser.h"

namespace parlivox::xsession {

/// A private desktop with a physical keyboard: an Xnest server shown in a private Xvfb. Xvfb has
/// only XTest keyboards; keys sent with XTest to the outer server reach the inner one from Xnest's
/// ordinary keyboard device, as a person's keys reach a desktop, apart from the inner server's XTest.
class NestedDesktop {
public:
    /// `options` are the inner desktop's. Returns once keys sent to the outer server reach the inner
    /// one; throws std::runtime_error when it does not get there.
    explicit NestedDesktop(PrivateDesktopOptions options = {});

    /// Where the programs under test run.
    PrivateDesktop& desktop() { return inner_; }
    /// The inner desktop's physical keyboard and mouse. Its look-ups (windows, focus) are the outer server's.
    XUser& keyboard() { return keyboard_; }

private:
    PrivateDesktop outer_;
    PrivateDesktop inner_;
    XUser keyboard_;
};

}  // namespace parlivox::xsession
