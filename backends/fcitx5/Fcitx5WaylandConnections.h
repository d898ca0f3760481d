// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcitx/instance.h>
#include <wayland_public.h>

#include <map>
#include <memory>
#include <string>

namespace parlivox::fcitx5 {

/// fcitx5's connections to Wayland compositors. fcitx5 sends what an input context asks for only
/// when its loop next wakes for the compositor, which may be seconds away on an idle keyboard: the
/// edits of a conversion are pushed out at once. Main thread only.
class Fcitx5WaylandConnections {
public:
    /// Follows the connections of fcitx5's wayland module; none when it is not loaded.
    explicit Fcitx5WaylandConnections(fcitx::Instance& instance);
    ~Fcitx5WaylandConnections();
    Fcitx5WaylandConnections(const Fcitx5WaylandConnections&) = delete;
    Fcitx5WaylandConnections& operator=(const Fcitx5WaylandConnections&) = delete;

    /// Sends every request waiting on every connection.
    void flush();

private:
    std::map<std::string, wl_display*> displays_;
    std::unique_ptr<fcitx::HandlerTableEntry<fcitx::WaylandConnectionCreated>> created_;
    std::unique_ptr<fcitx::HandlerTableEntry<fcitx::WaylandConnectionClosed>> closed_;
};

}  // namespace parlivox::fcitx5
