// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/PrivateDesktop.h"

#include "tools/xsession/XConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace parlivox::xsession {

namespace {

std::string lastLines(const std::vector<std::string>& lines, std::size_t count = 5) {
    std::string text;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        text += "\n  " + lines[i];
    }
    return text;
}

std::runtime_error failure(const std::string& what, const Process& process) {
    return std::runtime_error(what + lastLines(process.stderrLines()));
}

/// The display number Xvfb writes once it accepts connections; empty when it never does.
std::string readDisplayNumber(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string number;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char buffer[16];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return {};
        number.append(buffer, static_cast<std::size_t>(count));
        if (const auto end = number.find('\n'); end != std::string::npos) return number.substr(0, end);
    }
}

}  // namespace

PrivateDesktop::PrivateDesktop(PrivateDesktopOptions options) {
    try {
        // Xvfb picks a free display itself and says which: no race with servers started in parallel.
        // Without -noreset the server drops the keymap set below when its last client leaves.
        std::vector<std::string> argv{"Xvfb", "-noreset", "-nolisten", "tcp", "-screen", "0", options.screen};
        argv.insert(argv.end(), options.serverArguments.begin(), options.serverArguments.end());
        display_ = startServer(std::move(argv), options);
        if (options.realKeyboard) startNestedServer(options);
        setEnvironment();
        for (const auto& [name, value] : options.environment) environment_[name] = value;
        setLayouts(display_, options);
        if (options.bus != Bus::none) startBus(options);
        if (options.windowManager) startWindowManager(options);
    } catch (...) {
        stop();
        throw;
    }
}

PrivateDesktop::~PrivateDesktop() { stop(); }

std::string PrivateDesktop::startServer(std::vector<std::string> argv, const PrivateDesktopOptions& options) {
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
    const std::string program = argv.front();
    argv.insert(argv.begin() + 1, {"-displayfd", "3"});
    try {
        processes_.push_back(std::make_unique<Process>(ProcessOptions{std::move(argv), {}, {}, {number[1]}}));
    } catch (...) {
        close(number[0]);
        close(number[1]);
        throw;
    }
    close(number[1]);
    const std::string display = readDisplayNumber(number[0], options.startTimeout);
    close(number[0]);
    if (display.empty()) throw failure(program + " did not start", *processes_.back());
    return ":" + display;
}

void PrivateDesktop::startNestedServer(const PrivateDesktopOptions& options) {
    keyboardDisplay_ = display_;
    // The outer keymap decides which key a test presses for a character: the same layouts there.
    setLayouts(keyboardDisplay_, options);
    const auto x = options.screen.find('x');
    const std::string geometry = options.screen.substr(0, options.screen.find('x', x + 1)) + "+0+0";
    display_ = startServer(
        {"Xnest", "-display", keyboardDisplay_, "-geometry", geometry, "-noreset", "-nolisten", "tcp"}, options);
    // Keys typed on the outer server go to the window with its focus: the nested server's.
    XConnection outer(keyboardDisplay_);
    xcb_window_t nested = XCB_NONE;
    const bool shown = waitUntil(
        [&] {
            const auto children = outer.children(outer.root());
            if (children.empty()) return false;
            nested = children.front();
            return outer.isViewable(nested);
        },
        options.startTimeout);
    if (!shown) throw failure("Xnest did not show its window", *processes_.back());
    xcb_set_input_focus(outer.get(), XCB_INPUT_FOCUS_POINTER_ROOT, nested, XCB_CURRENT_TIME);
    outer.sync();
}

void PrivateDesktop::setEnvironment() {
    environment_ = {
        {"DISPLAY", display_},
        // A program under test must not reach the developer's own desktop: its session bus, its
        // accessibility bus, its Wayland compositor or its desktop's Qt theme.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
        {"AT_SPI_BUS_ADDRESS", std::nullopt},
        {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"XDG_SESSION_TYPE", std::nullopt},
        {"XDG_CURRENT_DESKTOP", std::nullopt},
        {"XDG_SESSION_DESKTOP", std::nullopt},
        {"DESKTOP_SESSION", std::nullopt},
        {"QT_QPA_PLATFORMTHEME", std::nullopt},
        {"QT_QPA_PLATFORM", "xcb"},
        // Nor the input method modules the machine has: fcitx5's GTK module claims every locale,
        // and without fcitx5 running it is not what a plain X11 desktop gives GTK.
        {"GTK_IM_MODULE", "gtk-im-context-simple"},
    };
}

void PrivateDesktop::setLayouts(const std::string& display, const PrivateDesktopOptions& options) {
    std::vector<std::string> argv{"setxkbmap",   "-display", display,        "-model",
                                  options.model, "-layout",  options.layouts};
    if (!options.variants.empty()) {
        argv.push_back("-variant");
        argv.push_back(options.variants);
    }
    if (!options.xkbOptions.empty()) {
        argv.push_back("-option");
        argv.push_back(options.xkbOptions);
    }
    Process setxkbmap(ProcessOptions{argv, environment_, {}, {}});
    const auto status = setxkbmap.waitForExit(options.startTimeout);
    if (status != ExitStatus::exitedWith(0)) {
        throw failure(
            "setxkbmap -layout " + options.layouts + " failed: " + (status ? status->toString() : "timed out"),
            setxkbmap);
    }
}

void PrivateDesktop::startBus(const PrivateDesktopOptions& options) {
    const bool accessibility = options.bus == Bus::accessibility;
    bus_ = std::make_unique<SessionBus>(SessionBusOptions{
        .accessibility = accessibility, .environment = environment_, .startTimeout = options.startTimeout});
    environment_["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
    // Qt exposes itself when org.a11y.Status says so; this makes sure whichever property a Qt version reads.
    if (accessibility) environment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = std::string("1");
}

void PrivateDesktop::startWindowManager(const PrivateDesktopOptions& options) {
    Process& manager = spawn({"openbox", "--sm-disable"});
    XConnection connection(display_);
    const bool running = waitUntil(
        [&] {
            return !manager.isRunning() ||
                   !connection.numberProperty(connection.root(), "_NET_SUPPORTING_WM_CHECK").empty();
        },
        options.startTimeout);
    if (!running || !manager.isRunning()) throw failure("openbox did not start", manager);
}

Process& PrivateDesktop::spawn(std::vector<std::string> argv, const Environment& extra) {
    Environment environment = environment_;
    for (const auto& [name, value] : extra) environment[name] = value;
    processes_.push_back(std::make_unique<Process>(ProcessOptions{std::move(argv), std::move(environment), {}, {}}));
    return *processes_.back();
}

void PrivateDesktop::stop() {
    // Clients before the buses and the server: a client whose server vanishes may spend its exit
    // complaining. The server comes first in the list; the buses started right after it.
    while (processes_.size() > 1) {
        processes_.back()->stop();
        processes_.pop_back();
    }
    if (bus_) bus_->stop();
    bus_.reset();
    while (!processes_.empty()) {
        processes_.back()->stop();
        processes_.pop_back();
    }
}

}  // namespace parlivox::xsession
