// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/FcitxSession.h"

#include "support/fcitx5/VirtualKeyboard.h"
#include "support/fcitx5/XTestKeyboard.h"
#include "tools/xsession/Wait.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace parlivox::fcitx5::testing {

namespace fs = std::filesystem;

const char* nameOf(DisplayServer server) {
    switch (server) {
        case DisplayServer::x11:
            return "X11";
        case DisplayServer::sway:
            return "Sway";
        case DisplayServer::kwin:
            return "KWin";
    }
    return "?";
}

const char* nameOf(Toolkit toolkit) {
    switch (toolkit) {
        case Toolkit::qt:
            return "Qt";
        case Toolkit::gtk3:
            return "Gtk3";
        case Toolkit::gtk4:
            return "Gtk4";
        case Toolkit::gtk3IBus:
            return "Gtk3IBus";
    }
    return "?";
}

namespace {

// What the tests need of fcitx5: the frontends (IBus's too, as on GNOME), the keyboard input
// methods and the wayland modules. Everything else would only slow the start or draw windows.
constexpr const char* disabledAddons =
    "xim,clipboard,kimpanel,notificationitem,classicui,notifications,quickphrase,unicode,emoji,spell,imselector,"
    "fcitx4frontend";

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

}  // namespace

FcitxSession::FcitxSession(Options options) : options_(std::move(options)) {
    char name[] = "/tmp/parlivox-fcitx5-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("cannot make a directory for fcitx5");
    directory_ = name;
    try {
        writeProfile(options_);
        fs::create_directories(directory_ / "run");
        fs::permissions(directory_ / "run", fs::perms::owner_all);
        xsession::Environment fcitxEnvironment{
            {"XDG_CONFIG_HOME", (directory_ / "config").string()},
            {"XDG_DATA_HOME", (directory_ / "data").string()},
            {"XDG_CACHE_HOME", (directory_ / "cache").string()},
            {"XDG_RUNTIME_DIR", (directory_ / "run").string()},
            {"XDG_DATA_DIRS", std::string(PARLIVOX_BUILD_DIR) + "/share:/usr/share"},
            {"FCITX_ADDON_DIRS", std::string(PARLIVOX_BUILD_DIR) + "/fcitx5:/usr/lib/x86_64-linux-gnu/fcitx5"},
        };
        if (options_.server == DisplayServer::x11) {
            x11_ = std::make_unique<xsession::PrivateDesktop>(
                xsession::PrivateDesktopOptions{.layouts = "us", .bus = xsession::Bus::accessibility});
            for (const auto& [key, value] : x11_->environment()) fcitxEnvironment.emplace(key, value);
        } else {
            xsession::SessionBusOptions bus{.accessibility = !options_.userSession,
                                            .accessibilityOnDemand = options_.userSession};
            bus.environment["XDG_CONFIG_HOME"] = (directory_ / "config").string();
            bus_ = std::make_unique<xsession::SessionBus>(bus);
            fcitxEnvironment["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
            fcitxEnvironment["DISPLAY"] = std::nullopt;
        }
        for (const auto& [key, value] : options_.environment) fcitxEnvironment[key] = value;
        const std::vector<std::string> fcitx{"fcitx5", std::string("--disable=") + disabledAddons,
                                             "--verbose=parlivox=5"};
        if (options_.server == DisplayServer::kwin) {
            std::string command;
            for (const auto& word : fcitx) command += (command.empty() ? "" : " ") + word;
            kwin_ = std::make_unique<KwinSession>(command, fcitxEnvironment);
            logSource_ = &kwin_->process();
        } else {
            if (options_.server == DisplayServer::sway) {
                sway_ = std::make_unique<SwaySession>();
                fcitxEnvironment["WAYLAND_DISPLAY"] = sway_->socket();
            }
            fcitx_ = std::make_unique<xsession::Process>(xsession::ProcessOptions{fcitx, fcitxEnvironment});
            logSource_ = fcitx_.get();
        }
        if (!waitForLog("Layout: initial layout is", 30s)) throw std::runtime_error("fcitx5 did not start the addon");
        if (!xsession::waitUntil([&] { return controller("CurrentInputMethod").has_value(); }, 10s, 20ms))
            throw std::runtime_error("fcitx5 does not answer on the bus");
        if (kwin_) kwin_->noteChildren();
        if (options_.server == DisplayServer::x11) {
            keyboard_ = std::make_unique<XTestKeyboard>(x11_->display());
        } else {
            keyboard_ = std::make_unique<VirtualKeyboard>(PARLIVOX_VKBD_PATH, environment());
        }
    } catch (...) {
        keyboard_.reset();
        if (fcitx_) fcitx_->stop();
        kwin_.reset();
        sway_.reset();
        bus_.reset();
        x11_.reset();
        fs::remove_all(directory_);
        throw;
    }
}

FcitxSession::~FcitxSession() {
    keyboard_.reset();
    if (fcitx_) fcitx_->stop(5s);
    kwin_.reset();
    sway_.reset();
    bus_.reset();
    x11_.reset();
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
}

void FcitxSession::writeProfile(const Options& options) {
    std::ostringstream profile;
    profile << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=" << options.inputMethods.front() << "\n\n";
    for (std::size_t i = 0; i < options.inputMethods.size(); ++i)
        profile << "[Groups/0/Items/" << i << "]\nName=" << options.inputMethods[i] << "\nLayout=\n\n";
    profile << "[GroupOrder]\n0=Default\n";
    write(directory_ / "config/fcitx5/profile", profile.str());
    if (!options.fcitxDefaults) {
        // A lone Shift must not toggle the input method, and one layout serves every window.
        write(directory_ / "config/fcitx5/config",
              "[Hotkey/TriggerKeys]\n\n[Hotkey/AltTriggerKeys]\n\n[Behavior]\nShareInputState=All\n");
    }
    for (const auto& [path, text] : options.configFiles) write(directory_ / "config" / path, text);
    // The desktop's accessibility switch, on, where GSettings' keyfile keeps it for this session.
    if (options.userSession)
        write(directory_ / "config/glib-2.0/settings/keyfile",
              "[org/gnome/desktop/interface]\ntoolkit-accessibility=true\n");
    // The program's settings, which the addon reads: no sound in tests, and no welcome window to
    // take the focus when the program runs too.
    write(directory_ / "config/parlivox/parlivox.conf",
          "[General]\nplaySoundOnSwitch=false\nshowWelcomeOnLaunch=false\n");
}

VirtualKeyboard& FcitxSession::waylandInput() {
    auto* input = dynamic_cast<VirtualKeyboard*>(keyboard_.get());
    if (!input) throw std::logic_error("no Wayland keyboard and pointer on X11");
    return *input;
}

std::string FcitxSession::busAddress() const { return x11_ ? x11_->sessionBusAddress() : bus_->address(); }

xsession::Environment FcitxSession::environment() const {
    xsession::Environment environment;
    if (x11_) {
        environment = x11_->environment();
    } else {
        environment["DBUS_SESSION_BUS_ADDRESS"] = bus_->address();
        environment["WAYLAND_DISPLAY"] = sway_ ? sway_->socket() : kwin_->socket();
        environment["DISPLAY"] = std::nullopt;
        if (options_.userSession) {
            // What the setup and a Wayland login give every program, the switch read as GSettings has it.
            environment["XDG_SESSION_TYPE"] = "wayland";
            environment["QT_QPA_PLATFORM"] = "wayland";
            environment["XMODIFIERS"] = "@im=fcitx";
            environment["GSETTINGS_BACKEND"] = "keyfile";
            if (options_.server == DisplayServer::sway) {
                environment["QT_IM_MODULE"] = "fcitx";
            } else {
                environment["QT_IM_MODULE"] = std::nullopt;
            }
            environment["GTK_IM_MODULE"] = std::nullopt;
        } else {
            environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
        }
    }
    environment["XDG_RUNTIME_DIR"] = (directory_ / "run").string();
    environment["XDG_CONFIG_HOME"] = (directory_ / "config").string();
    return environment;
}

xsession::Environment FcitxSession::environmentFor(Toolkit toolkit) const {
    auto environment = this->environment();
    const bool wayland = options_.server != DisplayServer::x11;
    switch (toolkit) {
        case Toolkit::qt:
            environment["QT_QPA_PLATFORM"] = wayland ? "wayland" : "xcb";
            // Qt 6.4 speaks no text-input-v3: fcitx5's own module, over the bus, on X11 and
            // sway. KWin relays text-input-v2, which Qt speaks itself, as on Plasma.
            if (options_.server == DisplayServer::kwin) {
                environment["QT_IM_MODULE"] = std::nullopt;
            } else {
                environment["QT_IM_MODULE"] = "fcitx";
            }
            break;
        case Toolkit::gtk3:
        case Toolkit::gtk4:
            environment["GDK_BACKEND"] = wayland ? "wayland" : "x11";
            // On Wayland, GTK's own text-input-v3 module, which the compositor relays to fcitx5.
            environment["GTK_IM_MODULE"] = wayland ? "wayland" : "fcitx";
            break;
        case Toolkit::gtk3IBus:
            environment["GDK_BACKEND"] = wayland ? "wayland" : "x11";
            // IBus's own module, which finds fcitx5 through the address file fcitx5 wrote in
            // place of IBus's.
            environment["GTK_IM_MODULE"] = "ibus";
            break;
    }
    return environment;
}

void FcitxSession::waitForInputContext(const std::string& program, Toolkit toolkit,
                                       const std::function<void()>& focusAgain) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (xsession::waitUntil([&] { return hasFocusedInputContext(program, toolkit); }, 5s, 20ms)) return;
        if (focusAgain) focusAgain();
    }
    throw std::runtime_error(
        program + " has no focused input context of fcitx5's: " + controller("DebugInfo").value_or("(no answer)"));
}

std::unique_ptr<ImWindow> FcitxSession::openWindow(Toolkit toolkit, std::vector<std::string> arguments,
                                                   bool inputContext) {
    const std::string program = toolkit == Toolkit::qt     ? PARLIVOX_IMWINDOW_QT_PATH
                                : toolkit == Toolkit::gtk4 ? PARLIVOX_IMWINDOW_GTK4_PATH
                                                           : PARLIVOX_IMWINDOW_GTK3_PATH;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto window = std::make_unique<ImWindow>(xsession::ProcessOptions{argv, environmentFor(toolkit)});
    if (!inputContext) return window;
    // Qt's fcitx5 module sometimes makes its input context after the window took the focus and
    // never focuses it: the field is focused once more then.
    waitForInputContext(fs::path(program).filename().string(), toolkit, [&] { window->command("focus 0"); });
    return window;
}

std::unique_ptr<xsession::Process> FcitxSession::openProgram(Toolkit toolkit, std::vector<std::string> argv) {
    const auto program = fs::path(argv.front()).filename().string();
    auto process =
        std::make_unique<xsession::Process>(xsession::ProcessOptions{std::move(argv), environmentFor(toolkit)});
    waitForInputContext(program, toolkit, {});
    return process;
}

bool FcitxSession::waitForFocusedInputContext(const std::string& program, std::chrono::milliseconds timeout) {
    return xsession::waitUntil([&] { return hasFocusedInputContext(program, Toolkit::qt); }, timeout, 20ms);
}

bool FcitxSession::hasFocusedInputContext(const std::string& program, Toolkit toolkit) {
    // What the window's input context shows of it. Neither the compositors' text inputs nor the
    // IBus module tell fcitx5 the program's name; the IBus one is known by its frontend.
    std::string mark = "program:" + program + " ";
    if (toolkit == Toolkit::gtk3IBus) {
        mark = "frontend:ibus ";
    } else if (program.empty() || options_.server == DisplayServer::kwin ||
               (options_.server == DisplayServer::sway && toolkit != Toolkit::qt)) {
        mark.clear();
    }
    const auto info = controller("DebugInfo");
    if (!info) return false;
    // One "IC [uuid] program:NAME frontend:NAME cap:FLAGS focus:0|1" per input context.
    for (auto start = info->find("IC ["); start != std::string::npos;) {
        const auto next = info->find("IC [", start + 1);
        const auto entry = info->substr(start, next == std::string::npos ? std::string::npos : next - start);
        start = next;
        if (entry.find("focus:1") == std::string::npos) continue;
        if (entry.find(mark) != std::string::npos) return true;
    }
    return false;
}

std::optional<std::string> FcitxSession::controller(const std::string& method,
                                                    const std::vector<std::string>& arguments) {
    return xsession::callBus(busAddress(), "org.fcitx.Fcitx5", "/controller", "org.fcitx.Fcitx.Controller1." + method,
                             arguments);
}

void FcitxSession::selectInputMethod(const std::string& name) {
    if (!controller("SetCurrentIM", {"string:" + name})) throw std::runtime_error("fcitx5 did not switch to " + name);
}

std::string FcitxSession::currentInputMethod() { return controller("CurrentInputMethod").value_or(""); }

std::optional<std::string> FcitxSession::waitForLog(const std::string& text, std::chrono::milliseconds timeout,
                                                    std::size_t from) const {
    return logSource_->waitForLine(
        xsession::Process::Stream::error, [&](const std::string& line) { return line.find(text) != std::string::npos; },
        timeout, from);
}

std::size_t FcitxSession::countLog(const std::string& text, std::size_t from) const {
    const auto lines = log();
    std::size_t count = 0;
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) ++count;
    return count;
}

}  // namespace parlivox::fcitx5::testing
