// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/SessionBus.h"

#include "support/desktop/OnPrivateDesktop.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/XConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::xsession {
namespace {

using test::isGone;

const std::string testWindowProgram = PARLIVOX_TESTWINDOW_PATH;

/// The directory of a D-Bus address "unix:path=/DIR/NAME,guid=...".
std::filesystem::path directoryOf(const std::string& address) {
    const std::string prefix = "unix:path=";
    if (address.rfind(prefix, 0) != 0) return {};
    return std::filesystem::path(address.substr(prefix.size(), address.find(',') - prefix.size())).parent_path();
}

std::vector<std::string> namesOf(const std::vector<SeenProcess>& processes) {
    std::vector<std::string> names;
    for (const auto& process : processes) names.push_back(process.name);
    return names;
}

/// "DBUS_SESSION_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON" as a program started there sees them.
std::optional<std::string> busVariablesSeenIn(PrivateDesktop& desktop) {
    Process& shell =
        desktop.spawn({"sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS ${QT_LINUX_ACCESSIBILITY_ALWAYS_ON-unset}\""});
    if (shell.waitForExit(3s) != ExitStatus::exitedWith(0)) return std::nullopt;
    const auto lines = shell.stdoutLines();
    return lines.empty() ? std::nullopt : std::optional<std::string>(lines.front());
}

using SessionBusTest = test::OnPrivateDesktop;

TEST_F(SessionBusTest, AccessibilityBusIsOnAndEverythingItStartedStops) {
    std::vector<SeenProcess> busProcesses;
    pid_t window = 0;
    std::filesystem::path busDirectory;
    {
        PrivateDesktop session({.windowManager = false, .bus = Bus::accessibility});
        const std::string bus = session.sessionBusAddress();
        const std::string accessibilityBus = session.accessibilityBusAddress();
        ASSERT_FALSE(bus.empty());
        ASSERT_FALSE(accessibilityBus.empty());
        busDirectory = directoryOf(bus);
        EXPECT_TRUE(std::filesystem::is_directory(busDirectory)) << bus;

        EXPECT_EQ(callBus(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"), accessibilityBus);
        EXPECT_EQ(callBus(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Get",
                          {"string:org.a11y.Status", "string:IsEnabled"}),
                  "variant boolean true");
        EXPECT_TRUE(callBus(accessibilityBus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                            "org.freedesktop.DBus.Peer.Ping"));
        // As in a desktop session, the launcher also names its bus on the root window.
        XConnection connection(session.display());
        EXPECT_EQ(connection.textProperty(connection.root(), "AT_SPI_BUS"), accessibilityBus);

        // The launcher, the bus it runs and the registry that bus started are all known by PID.
        busProcesses = session.busProcesses();
        EXPECT_EQ(namesOf(busProcesses),
                  (std::vector<std::string>{"dbus-daemon", "at-spi-bus-laun", "dbus-daemon", "at-spi2-registr"}));
        for (const auto& process : busProcesses) EXPECT_TRUE(process.isRunning()) << process.name;

        EXPECT_EQ(busVariablesSeenIn(session), bus + " 1");
        window = TestWindowDriver(session, testWindowProgram).process().pid();

        // Each process ends when asked or with the bus it hangs on: nothing is left for stop() to wait
        // out (2 s) and kill.
        const auto stopping = std::chrono::steady_clock::now();
        session.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1s);
    }
    EXPECT_TRUE(isGone(window, "parlivox-testwi"));
    for (const auto& process : busProcesses) EXPECT_FALSE(process.isRunning()) << process.name << " " << process.pid;
    EXPECT_FALSE(std::filesystem::exists(busDirectory)) << busDirectory;
}

TEST_F(SessionBusTest, CanComeWithoutTheAccessibilityBus) {
    PrivateDesktop& session = desktop({.windowManager = false, .bus = Bus::session});
    const std::string bus = session.sessionBusAddress();
    ASSERT_FALSE(bus.empty());
    EXPECT_EQ(session.accessibilityBusAddress(), "");
    EXPECT_TRUE(callBus(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"));
    // Nobody answers for the accessibility bus, and nothing is started on demand to answer.
    EXPECT_EQ(callBus(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"), std::nullopt);
    EXPECT_EQ(namesOf(session.busProcesses()), std::vector<std::string>{"dbus-daemon"});

    EXPECT_EQ(busVariablesSeenIn(session), bus + " unset");
    TestWindowDriver window(session, testWindowProgram);
    window.command("text still works");
    EXPECT_EQ(window.text(), "still works");
}

TEST_F(SessionBusTest, ADesktopWithoutBusOffersNone) {
    PrivateDesktop& session = desktop({.windowManager = false});
    EXPECT_EQ(session.sessionBusAddress(), "");
    EXPECT_EQ(session.accessibilityBusAddress(), "");
    EXPECT_TRUE(session.busProcesses().empty());
    EXPECT_EQ(session.environment().at("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nonexistent");
}

}  // namespace
}  // namespace parlivox::xsession
