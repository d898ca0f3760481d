// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/SessionBus.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace parlivox::xsession {

namespace {

// Where Debian's at-spi2-core has it.
constexpr const char* accessibilityLauncher = "/usr/libexec/at-spi-bus-launcher";
// The processes the launcher and its bus started end on their own moments after the buses.
constexpr auto leftoverTimeout = 2s;

std::runtime_error failure(const std::string& what, const Process& process) {
    std::string message = what;
    const auto lines = process.stderrLines();
    for (std::size_t i = lines.size() > 5 ? lines.size() - 5 : 0; i < lines.size(); ++i) message += "\n  " + lines[i];
    return std::runtime_error(message);
}

std::chrono::milliseconds until(std::chrono::steady_clock::time_point deadline) {
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                    std::chrono::milliseconds(1));
}

/// A value as a D-Bus address may hold it: anything but [-0-9A-Za-z_/.\*] as %XX.
std::string addressEscaped(std::string_view value) {
    static constexpr std::string_view plain = "-_/.\\*";
    static constexpr const char* hex = "0123456789abcdef";
    std::string escaped;
    for (const char character : value) {
        const auto byte = static_cast<unsigned char>(character);
        if ((byte < 0x80 && std::isalnum(byte)) || plain.find(character) != std::string_view::npos) {
            escaped += character;
        } else {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xf];
        }
    }
    return escaped;
}

/// A session bus that reads no other configuration and starts no service on demand but those of
/// `serviceDirectory`: the standard session configuration would also activate services from the
/// developer's home.
std::string configuration(const std::string& address, const std::string& serviceDirectory) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>" +
           address +
           "</listen>\n" + (serviceDirectory.empty() ? "" : "  <servicedir>" + serviceDirectory + "</servicedir>\n") +
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

struct Reply {
    std::optional<std::string> text;
    std::string error;
};

Reply send(const std::string& address, const std::string& destination, const std::string& objectPath,
           const std::string& method, const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
    std::vector<std::string> argv{"dbus-send",
                                  "--bus=" + address,
                                  "--print-reply=literal",
                                  "--reply-timeout=" + std::to_string(timeout.count()),
                                  "--dest=" + destination,
                                  objectPath,
                                  method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Process sender(ProcessOptions{std::move(argv), {}, {}, {}});
    // dbus-send gives up by itself at the reply timeout; the margin is for starting it.
    const auto status = sender.waitForExit(timeout + 2s);
    Reply reply;
    for (const auto& line : sender.stderrLines()) reply.error += (reply.error.empty() ? "" : " ") + line;
    if (status != ExitStatus::exitedWith(0)) {
        if (!status) reply.error = "no reply in time";
        return reply;
    }
    std::string text;
    for (const auto& line : sender.stdoutLines()) {
        std::istringstream words(line);
        for (std::string word; words >> word;) text += (text.empty() ? "" : " ") + word;
    }
    reply.text = std::move(text);
    return reply;
}

}  // namespace

std::optional<std::string> callBus(const std::string& address, const std::string& destination,
                                   const std::string& objectPath, const std::string& method,
                                   const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
    return send(address, destination, objectPath, method, arguments, timeout).text;
}

SessionBus::SessionBus(SessionBusOptions options) {
    try {
        startSessionBus(options);
        if (options.accessibility) startAccessibility(options);
    } catch (...) {
        stop();
        throw;
    }
}

SessionBus::~SessionBus() { stop(); }

void SessionBus::startSessionBus(const SessionBusOptions& options) {
    std::string directory = (std::filesystem::temp_directory_path() / "parlivox-bus-XXXXXX").string();
    if (!mkdtemp(directory.data())) {
        throw std::runtime_error("cannot create a directory for a session bus: " + std::string(std::strerror(errno)));
    }
    directory_ = directory;
    const auto configurationFile = directory_ / "session.conf";
    {
        std::ofstream file(configurationFile);
        std::string services;
        if (options.accessibilityOnDemand) {
            // The accessibility bus's own service, without the systemd unit it names.
            services = (directory_ / "services").string();
            std::filesystem::create_directories(services);
            std::ofstream(directory_ / "services/org.a11y.Bus.service")
                << "[D-BUS Service]\nName=org.a11y.Bus\nExec=" << accessibilityLauncher << "\n";
        }
        file << configuration("unix:path=" + addressEscaped((directory_ / "bus").string()), services);
        if (!file.flush()) throw std::runtime_error("cannot write " + configurationFile.string());
    }
    Environment environment = options.environment;
    if (options.accessibilityOnDemand) {
        // What the services it starts inherit: the launcher's socket in a directory of ours, its
        // switch from the keyfile of the programs' configuration, never the developer's dconf.
        environment["XDG_RUNTIME_DIR"] = directory_.string();
        environment["GSETTINGS_BACKEND"] = "keyfile";
        environment["AT_SPI_BUS_ADDRESS"] = std::nullopt;
    }
    daemon_ = std::make_unique<Process>(ProcessOptions{
        {"dbus-daemon", "--config-file=" + configurationFile.string(), "--nofork", "--nopidfile", "--print-address=1"},
        environment,
        {},
        {}});
    if (auto process = SeenProcess::find(daemon_->pid())) processes_.push_back(*process);
    // The daemon prints its address once it listens.
    const auto address = daemon_->waitForOutput([](const std::string&) { return true; }, options.startTimeout);
    if (!address || address->empty()) throw failure("dbus-daemon did not start", *daemon_);
    address_ = *address;
}

void SessionBus::startAccessibility(const SessionBusOptions& options) {
    const auto deadline = std::chrono::steady_clock::now() + options.startTimeout;
    Environment environment = options.environment;
    environment["DBUS_SESSION_BUS_ADDRESS"] = address_;
    environment["AT_SPI_BUS_ADDRESS"] = std::nullopt;
    // The launcher puts its bus's socket in $XDG_RUNTIME_DIR/at-spi: ours, not the developer's.
    environment["XDG_RUNTIME_DIR"] = directory_.string();
    // It keeps the accessibility switch in GSettings: in memory here, never in the developer's dconf.
    environment["GSETTINGS_BACKEND"] = "memory";
    launcher_ = std::make_unique<Process>(
        ProcessOptions{{accessibilityLauncher, "--launch-immediately", "--a11y=1"}, environment, {}, {}});
    if (auto process = SeenProcess::find(launcher_->pid())) processes_.push_back(*process);

    // The launcher takes the name org.a11y.Bus once its bus runs; until then nobody answers.
    std::optional<std::string> address;
    waitUntil(
        [&] {
            if (!launcher_->isRunning()) return true;
            address =
                callBus(address_, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress", {}, until(deadline));
            return address.has_value();
        },
        until(deadline), 5ms);
    if (!address || address->empty())
        throw failure("at-spi-bus-launcher did not start the accessibility bus", *launcher_);
    accessibilityAddress_ = *address;
    for (auto& child : childrenOf(launcher_->pid())) processes_.push_back(std::move(child));

    // Programs that find IsEnabled true expose themselves on AT-SPI (Qt does without being told).
    const std::vector<std::string> isEnabled{"string:org.a11y.Status", "string:IsEnabled"};
    const auto readEnabled = [&] {
        return callBus(address_, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Get", isEnabled,
                       until(deadline));
    };
    if (readEnabled() != "variant boolean true") {
        auto setting = isEnabled;
        setting.push_back("variant:boolean:true");
        callBus(address_, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set", setting,
                until(deadline));
        if (const auto enabled = readEnabled(); enabled != "variant boolean true") {
            throw failure("accessibility stays off: IsEnabled is " + enabled.value_or("unreadable"), *launcher_);
        }
    }

    // The accessibility bus starts the registry on the first call to it; the call returns once it answers.
    const auto ping = send(accessibilityAddress_, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                           "org.freedesktop.DBus.Peer.Ping", {}, until(deadline));
    if (!ping.text) throw failure("the AT-SPI registry did not start: " + ping.error, *launcher_);
    // "uint32 PID"
    const auto registry =
        callBus(accessibilityAddress_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.GetConnectionUnixProcessID", {"string:org.a11y.atspi.Registry"}, until(deadline));
    const auto space = registry ? registry->find(' ') : std::string::npos;
    const auto process = space == std::string::npos
                             ? std::nullopt
                             : SeenProcess::find(static_cast<pid_t>(std::stol(registry->substr(space + 1))));
    if (!process) throw failure("the AT-SPI registry has no process: " + registry.value_or("no answer"), *launcher_);
    processes_.push_back(*process);
}

void SessionBus::stop() {
    // What the bus started on demand, and what those started in turn.
    if (daemon_) {
        std::vector<SeenProcess> started = childrenOf(daemon_->pid());
        for (std::size_t i = 0; i < started.size(); ++i) {
            for (auto& child : childrenOf(started[i].pid)) started.push_back(std::move(child));
            if (std::find(processes_.begin(), processes_.end(), started[i]) == processes_.end())
                processes_.push_back(started[i]);
        }
    }
    // Asked to end, the launcher stops its bus and takes its address off the root window; the
    // registry ends as the session bus goes.
    if (launcher_) launcher_->signal(SIGTERM);
    if (daemon_) daemon_->stop();
    if (launcher_) launcher_->stop();
    daemon_.reset();
    launcher_.reset();

    const auto anyRunning = [this] {
        return std::any_of(processes_.begin(), processes_.end(), [](const SeenProcess& p) { return p.isRunning(); });
    };
    if (!waitUntil([&] { return !anyRunning(); }, leftoverTimeout)) {
        for (const auto& process : processes_) {
            if (process.signal(SIGKILL)) {
                std::cerr << "xsession: " << process.name << " (PID " << process.pid
                          << ") outlived the session bus: killed\n";
            }
        }
        waitUntil([&] { return !anyRunning(); }, leftoverTimeout);
    }

    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        directory_.clear();
    }
}

}  // namespace parlivox::xsession
