// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/KwinSession.h"

#include "tools/xsession/Wait.h"

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace parlivox::fcitx5::testing {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

KwinSession::KwinSession(const std::string& fcitx5, const xsession::Environment& environment) {
    const auto runtime = environment.find("XDG_RUNTIME_DIR");
    if (runtime == environment.end() || !runtime->second) throw std::runtime_error("KWin needs XDG_RUNTIME_DIR");
    char name[] = "/tmp/parlivox-kwin-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("cannot make a directory for KWin");
    directory_ = name;
    const auto program = directory_ / "kwin_wayland";
    try {
        // A copy has no file capability (it lives in an extended attribute that is not copied).
        fs::copy_file("/usr/bin/kwin_wayland", program);
        fs::permissions(program, fs::perms::owner_all);
        const std::string socketName = directory_.filename().string();
        socket_ = (fs::path(*runtime->second) / socketName).string();
        auto kwinEnvironment = environment;
        kwinEnvironment["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1";  // the fake input device for the tests' keys
        kwinEnvironment["KWIN_COMPOSE"] = "Q";                       // QPainter: no OpenGL to emulate
        kwinEnvironment["WAYLAND_DISPLAY"] = std::nullopt;
        kwinEnvironment["DISPLAY"] = std::nullopt;
        kwin_ = std::make_unique<xsession::Process>(
            xsession::ProcessOptions{{program.string(), "--virtual", "--socket", socketName, "--no-lockscreen",
                                      "--no-global-shortcuts", "--no-kactivities", "--inputmethod", fcitx5},
                                     kwinEnvironment});
        if (!xsession::waitUntil([&] { return fs::exists(socket_); }, 20s, 10ms)) {
            const auto errors = kwin_->stderrLines();
            throw std::runtime_error("KWin did not start" + (errors.empty() ? "" : ": " + errors.back()));
        }
    } catch (...) {
        if (kwin_) kwin_->stop();
        fs::remove_all(directory_);
        throw;
    }
}

void KwinSession::noteChildren() {
    for (const auto& child : xsession::childrenOf(kwin_->pid()))
        if (std::find(children_.begin(), children_.end(), child) == children_.end()) children_.push_back(child);
}

KwinSession::~KwinSession() {
    noteChildren();
    kwin_->stop(5s);
    const auto anyRunning = [this] {
        return std::any_of(children_.begin(), children_.end(), [](const auto& child) { return child.isRunning(); });
    };
    if (!xsession::waitUntil([&] { return !anyRunning(); }, 5s)) {
        for (const auto& child : children_) child.signal(SIGKILL);
        xsession::waitUntil([&] { return !anyRunning(); }, 5s);
    }
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
}

}  // namespace parlivox::fcitx5::testing
