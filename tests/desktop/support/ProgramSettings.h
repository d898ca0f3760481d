#pragma once

#include "tools/xsession/ConfigHome.h"

namespace parlivox::test {

/// Gives the program `config` with the welcome window off at launch, so that it never takes the
/// focus from a test's window; returns the environment that points the program there.
xsession::Environment withoutWelcomeWindow(const xsession::ConfigHome& config);

}  // namespace parlivox::test
