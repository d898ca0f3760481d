// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/Process.h"
#include "tools/xsession/SeenProcess.h"
#include "tools/xsession/Wait.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::xsession {

struct SessionBusOptions {
    /// Also the accessibility bus, with accessibility switched on.
    bool accessibility = false;
    /// Instead, the accessibility bus as a desktop login has it: started on demand by the first
    /// program that asks for it, its switch read from GSettings in the keyfile under
    /// `$XDG_CONFIG_HOME/glib-2.0/settings` of `environment` (the programs' configuration).
    bool accessibilityOnDemand = false;
    /// For the programs the buses run. With DISPLAY set, the accessibility bus also names its
    /// address on that display's root window (AT_SPI_BUS), as in a desktop session.
    Environment environment{};
    std::chrono::milliseconds startTimeout = 30s;
};

/// A private D-Bus session bus and, on request, the accessibility bus as a desktop session has it:
/// at-spi-bus-launcher with accessibility on, the bus it runs and the AT-SPI registry on that bus.
/// Its sockets live in a private directory; no service of the developer's own session is read,
/// reached or started on demand. Everything it started is stopped by PID, and so are the processes
/// the launcher and its bus started.
class SessionBus {
public:
    /// Returns once the buses answer and, with accessibility, the registry does; throws
    /// std::runtime_error, with what the failing program said, when they do not.
    explicit SessionBus(SessionBusOptions options);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    /// For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }
    /// The accessibility bus (what org.a11y.Bus GetAddress answers); empty without it.
    const std::string& accessibilityAddress() const { return accessibilityAddress_; }
    /// Every process running for the buses when they had started: the session bus, and with
    /// accessibility the launcher, its bus and the registry. Those started on demand later are
    /// found and stopped with the bus.
    const std::vector<SeenProcess>& processes() const { return processes_; }

    /// Stops the launcher and the session bus, waits until the processes they started are gone
    /// too (killing any that outstays the wait), and removes the private directory.
    void stop();

private:
    void startSessionBus(const SessionBusOptions& options);
    void startAccessibility(const SessionBusOptions& options);

    std::filesystem::path directory_;
    std::string address_;
    std::string accessibilityAddress_;
    std::unique_ptr<Process> daemon_;
    std::unique_ptr<Process> launcher_;
    std::vector<SeenProcess> processes_;
};

/// One method call with dbus-send on the bus at `address`: the reply as --print-reply=literal
/// prints it, with runs of white space made one space and none at the ends ("variant boolean
/// true"); nullopt when the call fails or no reply comes within `timeout`.
std::optional<std::string> callBus(const std::string& address, const std::string& destination,
                                   const std::string& objectPath, const std::string& method,
                                   const std::vector<std::string>& arguments = {},
                                   std::chrono::milliseconds timeout = 2s);

}  // namespace parlivox::xsession
