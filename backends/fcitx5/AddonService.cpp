// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/AddonService.h"

#include <stdexcept>

namespace parlivox::fcitx5 {

AddonService::AddonService(fcitx::dbus::Bus& bus, Logger& logger)
    : bus_(bus), logger_(logger), logging_(logger.isEnabled()) {
    if (!bus_.addObjectVTable(AddonBusNames::path, AddonBusNames::interface, *this))
        throw std::runtime_error("cannot put the addon's object on the session bus");
    // Not queued and not taken over: one engine answers the program, and a second is refused.
    if (!bus_.requestName(AddonBusNames::name, fcitx::Flags<fcitx::dbus::RequestNameFlag>(0))) {
        releaseSlot();
        throw std::runtime_error(std::string("another engine owns ") + AddonBusNames::name + " on the session bus");
    }
    lines_.emplace(logger_, [this](const std::string& line) { logLine(line); });
    observer_ = logger_.addObserver([this] {
        if (logger_.isEnabled() == logging_) return;
        logging_ = logger_.isEnabled();
        loggingChanged(logging_);
    });
}

AddonService::~AddonService() {
    observer_.reset();
    lines_.reset();
    bus_.releaseName(AddonBusNames::name);
    releaseSlot();
}

void AddonService::setLogging(bool on) {
    if (logger_.isEnabled() != on) logger_.setEnabled(on);
}

}  // namespace parlivox::fcitx5
