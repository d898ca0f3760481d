// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/Process.h"
#include "tools/xsession/SessionBus.h"
#include "tools/xsession/Wait.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::xsession {

/// The D-Bus buses of a private desktop.
enum class Bus {
    /// None: programs find no session bus.
    none,
    /// A private session bus without the accessibility bus, as on a desktop where it is missing.
    session,
    /// A private session bus and the accessibility bus on it, with accessibility switched on.
    accessibility,
};

struct PrivateDesktopOptions {
    /// As setxkbmap takes them: comma-separated, one per XKB group.
    std::string layouts = "us,ru";
    std::string variants{};
    /// XKB options, as setxkbmap -option takes them: "grp:alt_shift_toggle".
    std::string xkbOptions{};
    std::string model = "pc105";
    std::string screen = "1280x800x24";
    /// More for Xvfb, after its usual ones: "-extension", "XTEST" takes an extension away.
    std::vector<std::string> serverArguments{};
    bool windowManager = true;
    /// Programs run on an Xnest nested in the Xvfb, whose keyboard is an ordinary input device:
    /// keys sent to keyboardDisplay() arrive there as a person's keys, which a grab holds back
    /// and XTest cannot release. Xvfb alone has only XTest keyboards.
    bool realKeyboard = false;
    Bus bus = Bus::none;
    /// Set for every program the session starts, over its usual variables.
    Environment environment{};
    std::chrono::milliseconds startTimeout = 30s;
};

/// A private X session: an X server (Xvfb, or Xnest in one) on a display of its own, the keyboard layouts set, a window
/// manager and, when asked for, private D-Bus buses. Programs started through it see only these.
/// Everything it started is stopped, newest first and by PID, when it goes away.
class PrivateDesktop {
public:
    /// Throws std::runtime_error, with what the failing program said, when the session cannot start.
    explicit PrivateDesktop(PrivateDesktopOptions options = {});
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    /// ":N", where programs run.
    const std::string& display() const { return display_; }
    /// Where a person's keys are typed: the outer Xvfb with realKeyboard, else display().
    const std::string& keyboardDisplay() const { return keyboardDisplay_.empty() ? display_ : keyboardDisplay_; }
    /// The environment changes every program started here gets: DISPLAY, the private session bus or
    /// none, no way to the developer's desktop, Qt on xcb; with the accessibility bus, Qt told to
    /// expose itself on AT-SPI.
    const Environment& environment() const { return environment_; }

    /// Starts a program in this session; `extra` wins over environment(). The desktop owns the process.
    Process& spawn(std::vector<std::string> argv, const Environment& extra = {});
    /// Stops everything started here, newest first; the server last.
    void stop();

    /// The X server's process, until stop().
    const Process& server() const { return *processes_.front(); }

    /// For DBUS_SESSION_BUS_ADDRESS; empty without a session bus. A test that uses AT-SPI itself
    /// sets it, and DISPLAY, before it initialises its AT-SPI library.
    std::string sessionBusAddress() const { return bus_ ? bus_->address() : std::string(); }
    /// Empty without the accessibility bus.
    std::string accessibilityBusAddress() const { return bus_ ? bus_->accessibilityAddress() : std::string(); }
    /// The processes running the buses, as they were once started; empty without a bus.
    std::vector<SeenProcess> busProcesses() const { return bus_ ? bus_->processes() : std::vector<SeenProcess>(); }

private:
    /// Starts an X server that picks its own display number, and returns ":N".
    std::string startServer(std::vector<std::string> argv, const PrivateDesktopOptions& options);
    void startNestedServer(const PrivateDesktopOptions& options);
    void setEnvironment();
    void setLayouts(const std::string& display, const PrivateDesktopOptions& options);
    void startBus(const PrivateDesktopOptions& options);
    void startWindowManager(const PrivateDesktopOptions& options);

    std::string display_;
    std::string keyboardDisplay_;
    Environment environment_;
    std::vector<std::unique_ptr<Process>> processes_;
    std::unique_ptr<SessionBus> bus_;
};

}  // namespace parlivox::xsession
