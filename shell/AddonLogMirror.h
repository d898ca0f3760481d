// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logging/Logger.h"
#include "shell/AddonLink.h"

namespace parlivox::shell {

/// While the addon is present, the program's log shows the addon's: the lines it holds when it
/// appears, then each new one, and turning the program's log on or off turns the addon's too (a
/// log already on at either end turns the other on). Main thread only.
class AddonLogMirror {
public:
    AddonLogMirror(AddonLink& addon, Logger& logger);
    AddonLogMirror(const AddonLogMirror&) = delete;
    AddonLogMirror& operator=(const AddonLogMirror&) = delete;

private:
    void presenceChanged();
    void loggerChanged();

    AddonLink& addon_;
    Logger& logger_;
    bool addonLogging_ = false;
    platform::Subscription presenceObserver_;
    platform::Subscription lineObserver_;
    platform::Subscription loggingObserver_;
    platform::Subscription loggerObserver_;
};

}  // namespace parlivox::shell
