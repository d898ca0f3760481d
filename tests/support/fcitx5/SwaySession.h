// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/Process.h"

#include <filesystem>
#include <memory>
#include <string>

namespace parlivox::fcitx5::testing {

/// A headless sway of its own: no outputs but a virtual one, no input devices, no XWayland, the us
/// layout. sway refuses to run as root, so it runs as nobody, in a runtime directory of nobody's;
/// root's clients still connect. Stopped by its PID, with its directory removed, when it goes.
class SwaySession {
public:
    /// Throws std::runtime_error when sway does not come up.
    SwaySession();
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    /// For WAYLAND_DISPLAY: the socket's full path.
    const std::string& socket() const { return socket_; }

private:
    std::filesystem::path directory_;
    std::string socket_;
    std::unique_ptr<xsession::Process> sway_;
};

}  // namespace parlivox::fcitx5::testing
