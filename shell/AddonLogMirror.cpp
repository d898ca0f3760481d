// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/AddonLogMirror.h"

namespace parlivox::shell {

AddonLogMirror::AddonLogMirror(AddonLink& addon, Logger& logger) : addon_(addon), logger_(logger) {
    presenceObserver_ = addon_.addPresenceObserver([this] { presenceChanged(); });
    lineObserver_ = addon_.addLineObserver([this](const std::string& line) { logger_.addStampedLines({line}); });
    loggingObserver_ = addon_.addLoggingObserver([this](bool on) {
        addonLogging_ = on;
        if (logger_.isEnabled() != on) logger_.setEnabled(on);
    });
    loggerObserver_ = logger_.addObserver([this] { loggerChanged(); });
    presenceChanged();
}

void AddonLogMirror::presenceChanged() {
    if (!addon_.isPresent()) return;
    addonLogging_ = addon_.isLogging();
    if (logger_.isEnabled() && !addonLogging_) {
        addonLogging_ = true;
        addon_.setLogging(true);
    } else if (addonLogging_ && !logger_.isEnabled()) {
        logger_.setEnabled(true);
    }
    logger_.addStampedLines(addon_.recentLines());
}

void AddonLogMirror::loggerChanged() {
    if (!addon_.isPresent() || logger_.isEnabled() == addonLogging_) return;
    addonLogging_ = logger_.isEnabled();
    addon_.setLogging(addonLogging_);
}

}  // namespace parlivox::shell
