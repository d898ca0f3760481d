// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/SwaySession.h"

#include "tools/xsession/Wait.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace parlivox::fcitx5::testing {

using namespace std::chrono_literals;

namespace {
constexpr uid_t nobody = 65534;
}

SwaySession::SwaySession() {
    char name[] = "/tmp/parlivox-sway-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("cannot make a directory for sway");
    directory_ = name;
    namespace fs = std::filesystem;
    fs::permissions(directory_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const auto runtime = directory_ / "run";
    fs::create_directory(runtime);
    if (chown(runtime.c_str(), nobody, nobody) != 0) throw std::runtime_error("cannot give sway its directory");
    fs::permissions(runtime, fs::perms::owner_all);
    const auto config = directory_ / "config";
    std::ofstream(config) << "xwayland disable\ninput * xkb_layout us\n";
    try {
        sway_ = std::make_unique<xsession::Process>(xsession::ProcessOptions{
            {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sway", "-c", config.string()},
            {{"XDG_RUNTIME_DIR", runtime.string()},
             {"WLR_BACKENDS", "headless"},
             {"WLR_LIBINPUT_NO_DEVICES", "1"},
             {"WLR_RENDERER", "pixman"},
             {"WLR_HEADLESS_OUTPUTS", "1"},
             {"WAYLAND_DISPLAY", std::nullopt},
             {"DISPLAY", std::nullopt},
             {"SWAYSOCK", std::nullopt}}});
        // sway names its socket itself; the lock file comes with it.
        const bool up = xsession::waitUntil(
            [&] {
                for (const auto& entry : fs::directory_iterator(runtime)) {
                    const auto file = entry.path().filename().string();
                    if (file.starts_with("wayland-") && !file.ends_with(".lock") && entry.is_socket()) {
                        socket_ = entry.path().string();
                        return true;
                    }
                }
                return false;
            },
            20s, 10ms);
        if (!up) {
            const auto errors = sway_->stderrLines();
            throw std::runtime_error("sway did not start" + (errors.empty() ? "" : ": " + errors.back()));
        }
    } catch (...) {
        if (sway_) sway_->stop();
        fs::remove_all(directory_);
        throw;
    }
}

SwaySession::~SwaySession() {
    sway_->stop();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

}  // namespace parlivox::fcitx5::testing
