// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/OnPrivateDesktop.h"

#include "tools/xsession/SeenProcess.h"

namespace parlivox::test {

xsession::PrivateDesktop& OnPrivateDesktop::desktop(xsession::PrivateDesktopOptions options) {
    if (!desktop_) desktop_.emplace(std::move(options));
    return *desktop_;
}

xsession::XUser& OnPrivateDesktop::user() {
    if (!user_) user_.emplace(desktop().display());
    return *user_;
}

bool isGone(pid_t pid, const std::string& program) {
    const auto process = xsession::SeenProcess::find(pid);
    return !process || !process->isRunning() || process->name != program;
}

}  // namespace parlivox::test
