// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/ProgramOnDesktop.h"
#include "tools/xsession/Process.h"
#include "tools/xsession/SeenProcess.h"
#include "tools/xsession/SessionBus.h"
#include "tools/xsession/Wait.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace parlivox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::outputOf;
using xsession::ExitStatus;
using xsession::Process;

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

/// A user of sway with a home of their own (fcitx5's data, cache and runtime directories in it) and
/// a private session bus, where their fcitx5 runs. Nothing of the developer's is read or changed.
class ParlivoxSetup : public ::testing::Test {
protected:
    ParlivoxSetup() {
        std::string pattern = ::testing::TempDir() + "parlivox-setup-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        root = pattern;
        home = root / "home";
        fs::create_directories(root / "runtime");
        ::chmod((root / "runtime").c_str(), 0700);
        write(home / ".config/sway/config", swayConfig);
        // fcitx5's own group before: the first layout only.
        write(home / ".config/fcitx5/profile",
              "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=keyboard-us\n\n"
              "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n[GroupOrder]\n0=Default\n");
    }
    ~ParlivoxSetup() override {
        for (auto& process : fcitx) {
            if (process.isRunning()) process.signal(SIGKILL);
        }
        bus.stop();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    xsession::Environment environment() const {
        return {{"HOME", home.string()},
                {"XDG_CONFIG_HOME", (home / ".config").string()},
                {"XDG_DATA_HOME", (home / ".local/share").string()},
                {"XDG_CACHE_HOME", (home / ".cache").string()},
                {"XDG_RUNTIME_DIR", (root / "runtime").string()},
                {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                {"XDG_CURRENT_DESKTOP", "sway"},
                {"XDG_SESSION_TYPE", "wayland"},
                // No compositor answers there: fcitx5 serves the bus only.
                {"WAYLAND_DISPLAY", "parlivox-test-no-compositor"},
                {"DISPLAY", std::nullopt},
                {"LANG", "C.UTF-8"},
                {"LC_ALL", std::nullopt},
                {"LANGUAGE", std::nullopt}};
    }
    std::optional<std::string> callFcitx(const char* method, const std::vector<std::string>& arguments = {}) {
        return xsession::callBus(bus.address(), "org.fcitx.Fcitx5", "/controller",
                                 std::string("org.fcitx.Fcitx.Controller1.") + method, arguments);
    }
    /// The fcitx5 serving the bus, once it answers.
    std::optional<xsession::SeenProcess> waitForFcitx() {
        if (!xsession::waitUntil([&] { return callFcitx("CurrentInputMethod").has_value(); }, 20s)) return std::nullopt;
        const auto owner =
            xsession::callBus(bus.address(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.GetConnectionUnixProcessID", {"string:org.fcitx.Fcitx5"});
        if (!owner || owner->rfind("uint32 ", 0) != 0) return std::nullopt;
        auto process = xsession::SeenProcess::find(static_cast<pid_t>(std::stol(owner->substr(7))));
        if (process) fcitx.push_back(*process);
        return process;
    }
    static bool stop(const xsession::SeenProcess& process) {
        process.signal(SIGTERM);
        return xsession::waitUntil([&] { return !process.isRunning(); }, 10s);
    }
    ExitStatus setup(std::vector<std::string> options, std::string& output) {
        options.insert(options.begin(), PARLIVOX_PROGRAM_PATH);
        Process parlivox({options, environment(), {}, {}});
        const auto status = parlivox.waitForExit(60s);
        output = outputOf(parlivox);
        return status.value_or(ExitStatus::killedBy(SIGKILL));
    }

    static constexpr const char* swayConfig = "input * xkb_layout us,ru\n";
    fs::path root;
    fs::path home;
    xsession::SessionBus bus{{}};
    std::vector<xsession::SeenProcess> fcitx;
};

TEST_F(ParlivoxSetup, ARealFcitx5TakesTheGroupAndHotkeysFromTheSetupWhichUndoesOnlyItsOwnChanges) {
    Process first({{"fcitx5", "--disable=xim,xcb,clipboard,kimpanel,notificationitem,wayland,waylandim,ibusfrontend"},
                   environment(),
                   {},
                   {}});
    const auto running = waitForFcitx();
    ASSERT_TRUE(running && running->pid == first.pid()) << outputOf(first);
    ASSERT_EQ(callFcitx("InputMethodGroupInfo", {"string:Default"}), "us array [ struct { keyboard-us } ]");

    std::string output;
    ASSERT_EQ(setup({"--setup", "--yes"}, output), ExitStatus::exitedWith(0)) << output;
    EXPECT_NE(output.find("stopped fcitx5 while its files change\n"), std::string::npos) << output;
    EXPECT_NE(output.find("started fcitx5 again\n"), std::string::npos) << output;
    EXPECT_TRUE(first.waitForExit(10s)) << "the session's fcitx5 still runs";

    // The fcitx5 the setup started again reads what it wrote.
    const auto restarted = waitForFcitx();
    ASSERT_TRUE(restarted) << output;
    EXPECT_EQ(callFcitx("InputMethodGroupInfo", {"string:Default"}),
              "us array [ struct { keyboard-us } struct { keyboard-ru } ]");
    const auto global = callFcitx("GetConfig", {"string:fcitx://config/global"}).value_or("");
    EXPECT_NE(global.find("dict entry( AltTriggerKeys variant ) dict entry("), std::string::npos) << global;
    EXPECT_NE(global.find("dict entry( ShareInputState variant All )"), std::string::npos) << global;
    EXPECT_NE(contentsOf(home / ".config/sway/config").find("\nexec fcitx5 -d\n"), std::string::npos);
    // Quitting, fcitx5 writes its profile its own way: it still counts as set up.
    ASSERT_TRUE(stop(*restarted));
    EXPECT_EQ(setup({"--setup", "--yes"}, output), ExitStatus::exitedWith(0)) << output;
    EXPECT_NE(output.find("Everything is set up already.\n"), std::string::npos) << output;

    EXPECT_EQ(setup({"--setup", "--undo", "--yes"}, output), ExitStatus::exitedWith(0)) << output;
    EXPECT_NE(output.find("~/.config/fcitx5/profile had changed since the setup: that version is kept in "
                          "~/.config/parlivox/setup-backup/changed-after-setup/"),
              std::string::npos)
        << output;
    EXPECT_EQ(contentsOf(home / ".config/sway/config"), swayConfig);
    EXPECT_FALSE(fs::exists(home / ".config/environment.d/90-parlivox-fcitx5.conf"));
    const auto profile = contentsOf(home / ".config/fcitx5/profile");
    EXPECT_NE(profile.find("Name=keyboard-us"), std::string::npos) << profile;
    EXPECT_EQ(profile.find("keyboard-ru"), std::string::npos) << profile;
}

}  // namespace
}  // namespace parlivox
