// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace parlivox::shell {

/// Whether the desktop session is Wayland (WAYLAND_DISPLAY or XDG_SESSION_TYPE says so). The
/// program then reaches only the windows XWayland shows: Wayland clients get their keys from the
/// compositor, which X11 cannot watch or type into.
bool isWaylandSession();

}  // namespace parlivox::shell
