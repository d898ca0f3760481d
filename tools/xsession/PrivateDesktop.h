#pragma once

#include "tools/xsession/Process.h"
#include "tools/xsession/Wait.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::xsession {

struct PrivateDesktopOptions {
    /// As setxkbmap takes them: comma-separated, one per XKB group.
    std::string layouts = "us,ru";
    std::string variants{};
    std::string model = "pc105";
    std::string screen = "1280x800x24";
    /// More for Xvfb, after its usual ones: "-extension", "XTEST" takes an extension away.
    std::vector<std::string> serverArguments{};
    bool windowManager = true;
    std::chrono::milliseconds startTimeout = 10s;
};

/// A private X session: an Xvfb server on a display of its own, the keyboard layouts set, and a
/// window manager. Programs started through it see only this display. Everything it started is
/// stopped, newest first and by PID, when it goes away.
class PrivateDesktop {
public:
    /// Throws std::runtime_error, with what the failing program said, when the session cannot start.
    explicit PrivateDesktop(PrivateDesktopOptions options = {});
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    /// ":N"
    const std::string& display() const { return display_; }
    /// The environment changes every program started here gets: DISPLAY, no way to the session bus
    /// or the developer's desktop, Qt on xcb.
    const Environment& environment() const { return environment_; }
    /// Changes the environment of programs started from now on (nullopt removes the variable).
    void setEnvironment(const std::string& name, std::optional<std::string> value);

    /// Starts a program in this session; `extra` wins over environment(). The desktop owns the process.
    Process& spawn(std::vector<std::string> argv, const Environment& extra = {});
    /// Stops everything started here, newest first; the server last.
    void stop();

    /// The Xvfb process, until stop().
    const Process& server() const { return *processes_.front(); }

private:
    void startServer(const PrivateDesktopOptions& options);
    void setLayouts(const PrivateDesktopOptions& options);
    void startWindowManager(const PrivateDesktopOptions& options);

    std::string display_;
    Environment environment_;
    std::vector<std::unique_ptr<Process>> processes_;
};

}  // namespace parlivox::xsession
