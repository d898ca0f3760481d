#include "tools/xsession/NestedDesktop.h"

#include "tools/xsession/WindowTree.h"

#include <stdexcept>

namespace parlivox::xsession {

namespace {

PrivateDesktopOptions nestedIn(PrivateDesktopOptions options, const std::string& display) {
    options.nestedIn = display;
    return options;
}

}  // namespace

NestedDesktop::NestedDesktop(PrivateDesktopOptions options)
    : outer_({.screen = options.screen, .windowManager = false, .startTimeout = options.startTimeout}),
      inner_(nestedIn(options, outer_.display())),
      keyboard_(outer_.display()) {
    // Keys go to the window with the focus on the outer server: Xnest's, which passes them in.
    WindowTree windows(keyboard_.connection());
    std::optional<WindowInfo> xnest;
    waitUntil([&] { return (xnest = windows.viewableTitled("Xnest")).has_value(); }, options.startTimeout);
    if (!xnest || !keyboard_.activate(xnest->window, options.startTimeout))
        throw std::runtime_error("the Xnest window did not take the keyboard of " + outer_.display());
}

}  // namespace parlivox::xsession
