// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5WaylandConnections.h"

#include <fcitx/addonmanager.h>
#include <wayland-client.h>

namespace parlivox::fcitx5 {

Fcitx5WaylandConnections::Fcitx5WaylandConnections(fcitx::Instance& instance) {
    auto* wayland = instance.addonManager().addon("wayland");
    if (!wayland) return;
    created_ = wayland->call<fcitx::IWaylandModule::addConnectionCreatedCallback>(
        [this](const std::string& name, wl_display* display, fcitx::FocusGroup*) { displays_[name] = display; });
    closed_ = wayland->call<fcitx::IWaylandModule::addConnectionClosedCallback>(
        [this](const std::string& name, wl_display*) { displays_.erase(name); });
}

Fcitx5WaylandConnections::~Fcitx5WaylandConnections() = default;

void Fcitx5WaylandConnections::flush() {
    for (const auto& [name, display] : displays_) wl_display_flush(display);
}

}  // namespace parlivox::fcitx5
