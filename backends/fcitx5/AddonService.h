// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/fcitx5/AddonBusNames.h"
#include "logging/LogEcho.h"
#include "logging/Logger.h"

#include <fcitx-utils/dbus/bus.h>
#include <fcitx-utils/dbus/objectvtable.h>

#include <optional>
#include <string>
#include <vector>

namespace parlivox::fcitx5 {

/// The addon as the parlivox program sees it: for as long as this lives, the name `AddonBusNames`
/// on the session bus and an object there that says the engine is active, hands on each line the
/// log publishes (a signal each, and the recent ones on request, for a window opened later) and
/// turns the log on and off. Main thread only.
class AddonService final : public fcitx::dbus::ObjectVTable<AddonService> {
public:
    /// Throws std::runtime_error when the name or the object cannot be had (another engine owns it).
    AddonService(fcitx::dbus::Bus& bus, Logger& logger);
    ~AddonService();
    AddonService(const AddonService&) = delete;
    AddonService& operator=(const AddonService&) = delete;

private:
    bool isActive() { return true; }
    std::vector<std::string> recentLines() { return logger_.entries(); }
    bool isLogging() { return logger_.isEnabled(); }
    void setLogging(bool on);

    FCITX_OBJECT_VTABLE_METHOD(isActive, "IsActive", "", "b");
    FCITX_OBJECT_VTABLE_METHOD(recentLines, "RecentLines", "", "as");
    FCITX_OBJECT_VTABLE_METHOD(isLogging, "IsLogging", "", "b");
    FCITX_OBJECT_VTABLE_METHOD(setLogging, "SetLogging", "b", "");
    FCITX_OBJECT_VTABLE_SIGNAL(logLine, "LogLine", "s")
    FCITX_OBJECT_VTABLE_SIGNAL(loggingChanged, "LoggingChanged", "b")

    fcitx::dbus::Bus& bus_;
    Logger& logger_;
    bool logging_;
    std::optional<LogEcho> lines_;
    platform::Subscription observer_;
};

}  // namespace parlivox::fcitx5
