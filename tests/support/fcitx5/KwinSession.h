// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/Process.h"
#include "tools/xsession/SeenProcess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace parlivox::fcitx5::testing {

/// A headless KWin of its own (its virtual backend: one virtual output, no input devices, no
/// XWayland) that runs fcitx5 as its input method, as Plasma does once fcitx5 is its virtual
/// keyboard: fcitx5 is KWin's child and KWin passes its log on, on its own standard error. KWin's
/// fake input device takes keys from clients. The installed kwin_wayland carries a file
/// capability that root cannot exec here, so a copy without it runs. Stopped by its PID, and
/// fcitx5 by its own if KWin left it behind, when it goes.
class KwinSession {
public:
    /// `fcitx5` is the input method's command line; `environment` is KWin's and fcitx5's. Returns
    /// once KWin listens; throws std::runtime_error when it does not come up.
    KwinSession(const std::string& fcitx5, const xsession::Environment& environment);
    ~KwinSession();
    KwinSession(const KwinSession&) = delete;
    KwinSession& operator=(const KwinSession&) = delete;

    /// For WAYLAND_DISPLAY: the socket's full path.
    const std::string& socket() const { return socket_; }
    /// KWin's standard error, which carries fcitx5's log.
    xsession::Process& process() { return *kwin_; }
    /// Notes the processes KWin has started (fcitx5), so that they are stopped whatever KWin does.
    void noteChildren();

private:
    std::filesystem::path directory_;
    std::string socket_;
    std::unique_ptr<xsession::Process> kwin_;
    std::vector<xsession::SeenProcess> children_;
};

}  // namespace parlivox::fcitx5::testing
