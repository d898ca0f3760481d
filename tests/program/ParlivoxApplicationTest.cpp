// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniFile.h"
#include "support/desktop/ProgramOnDesktop.h"
#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/TrayHost.h"
#include "tools/xsession/WindowTree.h"
#include "tools/xsession/XUser.h"
#include "ui/WelcomeWindow.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace parlivox {
namespace {

using namespace std::chrono_literals;
using test::outputOf;
using xsession::ExitStatus;
using xsession::Process;

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// The program on a private desktop with a window manager and a system tray, its settings in a
/// directory of their own.
class ParlivoxApplication : public ::testing::Test {
protected:
    Process& launch(const xsession::Environment& environment) {
        return session.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, environment);
    }
    /// Launched with the welcome window off; returns once its icon is in the tray.
    Process& launchToTray() {
        auto& parlivox = launch(config.withoutWelcomeWindow());
        EXPECT_TRUE(tray.waitForIcon("parlivox", 10s)) << outputOf(parlivox);
        return parlivox;
    }
    /// Clicks the tray icon and waits for the menu; a click that opened nothing (on a loaded
    /// machine, one that came while the windows were still changing places) is made again, as a
    /// user would.
    void openMenu() {
        ASSERT_TRUE(xsession::waitUntil([&] { return windows.viewablePopups("parlivox").empty(); }, 10s));
        const bool opened = xsession::waitUntil(
            [&] {
                const auto icon = tray.waitForIcon("parlivox", 10s);
                if (!icon) return false;
                user.click(icon->frame.x + icon->frame.width / 2, icon->frame.y + icon->frame.height / 2);
                return xsession::waitUntil([&] { return !windows.viewablePopups("parlivox").empty(); }, 3s);
            },
            20s);
        ASSERT_TRUE(opened);
    }
    /// Walks the open menu with the arrow keys, as a person without a mouse would, and chooses.
    void choose(const std::vector<const char*>& keys) {
        for (const char* key : keys) user.tapKeyNamed(key);
        user.tapKeyNamed("RTRN");
    }

    /// Whether the window manager stacks `upper` above `lower`.
    bool isAbove(xcb_window_t upper, xcb_window_t lower) {
        const auto stacking = user.connection().numberProperty(user.connection().root(), "_NET_CLIENT_LIST_STACKING");
        const auto top = std::find(stacking.begin(), stacking.end(), upper);
        return top != stacking.end() && std::find(stacking.begin(), top, lower) != top;
    }

    xsession::ConfigHome config;
    xsession::PrivateDesktop session;
    xsession::TrayHost tray{session};
    xsession::XUser user{session.display()};
    xsession::WindowTree windows{user.connection()};
};

TEST_F(ParlivoxApplication, ItsIconOpensTheMenuWhoseQuitEndsTheProgram) {
    auto& parlivox = launchToTray();
    openMenu();

    choose({"UP"});  // from nothing chosen, up is the last item

    const auto status = parlivox.waitForExit(10s);
    ASSERT_TRUE(status) << outputOf(parlivox);
    EXPECT_EQ(*status, ExitStatus::exitedWith(0));
}

TEST_F(ParlivoxApplication, LogsOpensTheLogWindowAndSettingsTheWelcomeWindow) {
    auto& parlivox = launchToTray();
    EXPECT_FALSE(windows.anyTitled("Parlivox Logs"));

    openMenu();
    choose({"DOWN", "DOWN", "DOWN", "DOWN"});  // Launch at Start, Convert automatically, Settings..., Logs
    EXPECT_TRUE(xsession::waitUntil([&] { return windows.viewableTitled("Parlivox Logs").has_value(); }, 10s))
        << outputOf(parlivox);

    openMenu();
    choose({"DOWN", "DOWN", "DOWN"});
    const bool shown = xsession::waitUntil([&] { return windows.viewableTitled("Parlivox").has_value(); }, 10s);
    ASSERT_TRUE(shown) << outputOf(parlivox);
    EXPECT_EQ(windows.viewableTitled("Parlivox")->frame.width, ui::WelcomeWindow::width);
    EXPECT_TRUE(parlivox.isRunning());
}

TEST_F(ParlivoxApplication, TheMenusKeysWorkWhileItIsOpen) {
    auto& parlivox = launchToTray();
    const auto control = user.keyNamed("LCTL");

    openMenu();
    user.press(control);
    user.tapKeyNamed("AC09");  // L
    user.release(control);
    EXPECT_TRUE(xsession::waitUntil([&] { return windows.viewableTitled("Parlivox Logs").has_value(); }, 10s))
        << outputOf(parlivox);

    openMenu();
    user.press(control);
    user.tapKeyNamed("AD01");  // Q
    user.release(control);
    EXPECT_EQ(parlivox.waitForExit(10s), ExitStatus::exitedWith(0)) << outputOf(parlivox);
}

TEST_F(ParlivoxApplication, LaunchAtStartWritesTheAutostartEntryAndTakesItBack) {
    auto& parlivox = launchToTray();
    const auto entry = config.path() / "autostart" / "parlivox.desktop";

    openMenu();
    choose({"DOWN"});
    ASSERT_TRUE(xsession::waitUntil([&] { return std::filesystem::exists(entry); }, 10s)) << outputOf(parlivox);

    openMenu();
    choose({"DOWN"});
    EXPECT_TRUE(xsession::waitUntil([&] { return !std::filesystem::exists(entry); }, 10s)) << outputOf(parlivox);
}

TEST_F(ParlivoxApplication, TheWelcomeWindowFitsALaptopScreenInEnglishAndRussian) {
    for (const char* lang : {"en_US.UTF-8", "ru_RU.UTF-8"}) {
        auto environment = config.environment();
        environment.merge(xsession::Environment{
            {"LANG", lang}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANGUAGE", std::nullopt}});
        // Each launch ends the one before.
        auto& parlivox = launch(environment);
        std::optional<xsession::WindowInfo> welcome;
        ASSERT_TRUE(xsession::waitUntil(
            [&] {
                welcome = windows.viewableTitled("Parlivox");
                return welcome && welcome->frame.height > 100;
            },
            10s))
            << outputOf(parlivox);
        // With its title bar, as the window manager frames it: 1366x768 leaves 640 with the panels.
        const auto frame = user.connection().geometry(user.connection().ancestry(welcome->window).back());
        ASSERT_TRUE(frame);
        EXPECT_LE(frame->height, 640) << lang;
        EXPECT_GT(frame->height, welcome->frame.height) << lang;
        parlivox.signal(SIGTERM);
        EXPECT_EQ(parlivox.waitForExit(10s), ExitStatus::exitedWith(0)) << outputOf(parlivox);
    }
}

TEST_F(ParlivoxApplication, TheDesktopEntrysSettingsActionOpensTheSettings) {
    // Where the desktop shows no tray (GNOME without an extension), the settings are reached from
    // the application's entry, whatever the welcome window's setting.
    const IniFile entry(
        contentsOf(std::filesystem::path(PARLIVOX_SOURCE_DIR) / "data" / "io.github.parlivox.Parlivox.desktop"));
    EXPECT_EQ(entry.value("Desktop Entry", "Actions"), "Settings;");
    const auto exec = entry.value("Desktop Action Settings", "Exec");
    ASSERT_TRUE(exec);
    std::vector<std::string> argv;
    std::istringstream words(*exec);
    for (std::string word; words >> word;) argv.push_back(word);
    ASSERT_EQ(argv.front(), "parlivox");
    argv.front() = PARLIVOX_PROGRAM_PATH;
    auto& atLaunch = launch(config.environment());
    std::optional<xsession::WindowInfo> welcome;
    const auto opened = [&] {
        return xsession::waitUntil(
            [&] {
                welcome = windows.viewableTitled("Parlivox");
                return welcome && welcome->frame.height > 100;
            },
            10s);
    };
    ASSERT_TRUE(opened()) << outputOf(atLaunch);
    const int withItsCheckBox = welcome->frame.height;
    atLaunch.signal(SIGTERM);
    ASSERT_EQ(atLaunch.waitForExit(10s), ExitStatus::exitedWith(0)) << outputOf(atLaunch);
    ASSERT_TRUE(xsession::waitUntil([&] { return !windows.viewableTitled("Parlivox"); }, 10s));

    auto& fromTheEntry = session.spawn(argv, config.withoutWelcomeWindow());

    ASSERT_TRUE(opened()) << outputOf(fromTheEntry);
    // As "Settings..." opens it: without "Don't show this window on launch".
    EXPECT_LT(welcome->frame.height, withItsCheckBox);
    EXPECT_TRUE(fromTheEntry.isRunning());
}

TEST_F(ParlivoxApplication, TheWelcomeWindowOpensAtLaunchUntilTheUserTurnsItOff) {
    auto& first = launch(config.environment());
    ASSERT_TRUE(xsession::waitUntil([&] { return windows.viewableTitled("Parlivox").has_value(); }, 10s))
        << outputOf(first);
    const auto welcome = *windows.viewableTitled("Parlivox");
    EXPECT_EQ(welcome.frame.width, ui::WelcomeWindow::width);
    // Reading the preferences writes nothing.
    const auto settings = config.path() / "parlivox" / "parlivox.conf";
    EXPECT_FALSE(std::filesystem::exists(settings));

    // "Don't show this window on launch" is the last line, inside the window's margin of 24.
    user.click(welcome.frame.x + 24 + 6, welcome.frame.y + welcome.frame.height - 24 - 6);
    ASSERT_TRUE(xsession::waitUntil(
        [&] { return contentsOf(settings).find("showWelcomeOnLaunch=false") != std::string::npos; }, 10s))
        << contentsOf(settings) << outputOf(first);
    first.stop();

    auto& second = launch(config.environment());
    ASSERT_TRUE(tray.waitForIcon("parlivox", 10s)) << outputOf(second);
    ASSERT_TRUE(second.waitForOutput("Layout: initial layout is English", 10s)) << outputOf(second);
    // The window would have been made before the icon docked.
    EXPECT_FALSE(windows.anyTitled("Parlivox"));
}

TEST_F(ParlivoxApplication, LogsBringsItsWindowFromBehindAnotherToTheFront) {
    auto& parlivox = launchToTray();
    openMenu();
    choose({"DOWN", "DOWN", "DOWN", "DOWN"});  // Launch at Start, Convert automatically, Settings..., Logs
    ASSERT_TRUE(xsession::waitUntil([&] { return windows.viewableTitled("Parlivox Logs").has_value(); }, 10s))
        << outputOf(parlivox);
    const xcb_window_t logs = windows.viewableTitled("Parlivox Logs")->window;
    ASSERT_TRUE(xsession::waitUntil([&] { return user.activeWindow() == logs; }, 10s));

    xsession::TestWindowDriver other(session, PARLIVOX_TESTWINDOW_PATH, {.title = "In front"});
    ASSERT_EQ(user.activeWindow(), other.window());
    ASSERT_TRUE(isAbove(other.window(), logs));

    openMenu();
    choose({"DOWN", "DOWN", "DOWN", "DOWN"});  // Logs
    EXPECT_TRUE(xsession::waitUntil([&] { return user.activeWindow() == logs && isAbove(logs, other.window()); }, 10s))
        << "active " << user.activeWindow() << ", the log window " << logs;
}

TEST_F(ParlivoxApplication, ASecondLaunchReplacesTheFirst) {
    auto& first = launchToTray();

    auto& second = launch(config.withoutWelcomeWindow());

    const auto status = first.waitForExit(10s);
    ASSERT_TRUE(status) << outputOf(first);
    EXPECT_EQ(*status, ExitStatus::exitedWith(0));
    EXPECT_TRUE(second.waitForOutput("Layout: initial layout is English", 10s)) << outputOf(second);
    EXPECT_TRUE(tray.waitForIcon("parlivox", 10s));
    EXPECT_TRUE(second.isRunning());
}

TEST_F(ParlivoxApplication, ACopyThatDoesNotQuitIsKilled) {
    auto& first = launchToTray();
    // Stopped, it cannot act on the request to quit.
    ASSERT_TRUE(first.signal(SIGSTOP));

    auto& second = launch(config.withoutWelcomeWindow());

    const auto status = first.waitForExit(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ExitStatus::killedBy(SIGKILL));
    EXPECT_TRUE(second.waitForOutput("Layout: initial layout is English", 10s)) << outputOf(second);
    EXPECT_TRUE(second.isRunning());
}

/// Whether the process has a socket of its own open (its standard streams are the test's): its
/// first connection to the X server, early in its start.
bool hasASocket(pid_t pid) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::stoi(entry.path().filename().string()) <= 2) continue;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().starts_with("socket:")) return true;
    }
    return false;
}

TEST_F(ParlivoxApplication, AskedToQuitWhileItStartsItEndsCleanly) {
    // As a copy launched at the same moment asks it: before it has made its windows and menu.
    auto& parlivox = launch(config.withoutWelcomeWindow());
    ASSERT_TRUE(xsession::waitUntil([&] { return hasASocket(parlivox.pid()); }, 10s, 1ms));
    ASSERT_TRUE(parlivox.signal(SIGTERM));
    const auto status = parlivox.waitForExit(10s);
    ASSERT_TRUE(status) << outputOf(parlivox);
    EXPECT_EQ(*status, ExitStatus::exitedWith(0)) << outputOf(parlivox);
}

TEST_F(ParlivoxApplication, OfTwoCopiesLaunchedAtOnceTheNewerOneStays) {
    for (int round = 0; round < 4; ++round) {
        // As a double click on a launcher or two autostart entries start them: neither waits.
        auto& older = launch(config.withoutWelcomeWindow());
        auto& newer = launch(config.withoutWelcomeWindow());
        ASSERT_LT(older.pid(), newer.pid());

        const auto status = older.waitForExit(10s);
        ASSERT_TRUE(status) << round << "\n" << outputOf(older) << "\n" << outputOf(newer);
        EXPECT_EQ(*status, ExitStatus::exitedWith(0));
        EXPECT_TRUE(newer.waitForOutput("Layout: initial layout is English", 10s)) << round << "\n" << outputOf(newer);
        // Long enough for a request to quit it to have come and been acted on.
        EXPECT_FALSE(newer.waitForExit(1s)) << round << "\n" << outputOf(newer);
        ASSERT_TRUE(newer.isRunning());
        ASSERT_TRUE(newer.signal(SIGTERM));
        ASSERT_TRUE(newer.waitForExit(10s));
    }
}

TEST_F(ParlivoxApplication, OtherProgramsAndCopiesOnAnotherDisplayAreLeftAlone) {
    xsession::ConfigHome otherConfig;
    xsession::PrivateDesktop other({.windowManager = false});
    auto& elsewhere = other.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, otherConfig.withoutWelcomeWindow());
    ASSERT_TRUE(elsewhere.waitForOutput("Layout: initial layout is English", 10s)) << outputOf(elsewhere);
    auto& sleeper = session.spawn({"sleep", "600"});

    auto& parlivox = launchToTray();
    ASSERT_TRUE(parlivox.waitForOutput("Layout: initial layout is English", 10s));

    EXPECT_TRUE(elsewhere.isRunning());
    EXPECT_TRUE(sleeper.isRunning());
    // Had they been asked to quit they would have been gone by now: the new copy waits for that.
    EXPECT_FALSE(elsewhere.waitForExit(100ms));
}

TEST(ParlivoxWithoutTray, SaysSoOnceAndWorksAndDocksWhenATrayAppears) {
    xsession::ConfigHome config;
    xsession::PrivateDesktop session({.windowManager = false});
    auto& parlivox = session.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, config.withoutWelcomeWindow());
    ASSERT_TRUE(parlivox.waitForOutput("Layout: initial layout is English", 10s)) << outputOf(parlivox);
    ASSERT_TRUE(parlivox.waitForOutput("Menu: no system tray is available", 10s)) << outputOf(parlivox);

    xsession::TrayHost tray(session);
    EXPECT_TRUE(tray.waitForIcon("parlivox", 10s)) << outputOf(parlivox);

    const auto errors = parlivox.stderrLines();
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         "parlivox: no system tray is available; running without the status item"),
              1)
        << outputOf(parlivox);
    EXPECT_TRUE(parlivox.isRunning());
}

}  // namespace
}  // namespace parlivox
