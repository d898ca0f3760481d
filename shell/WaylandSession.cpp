// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/WaylandSession.h"

#include <cstdlib>
#include <string_view>

namespace parlivox::shell {

bool isWaylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (display != nullptr && *display != '\0') || (type != nullptr && std::string_view(type) == "wayland");
}

}  // namespace parlivox::shell
