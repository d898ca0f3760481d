// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/fcitx5/ImWindow.h"
#include "support/fcitx5/KwinSession.h"
#include "support/fcitx5/SwaySession.h"
#include "support/fcitx5/TestKeyboard.h"
#include "support/fcitx5/VirtualKeyboard.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/Process.h"
#include "tools/xsession/SessionBus.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace parlivox::fcitx5::testing {

enum class DisplayServer { x11, sway, kwin };
/// gtk3IBus: GTK 3 through its IBus module, which fcitx5 serves as IBus does (GNOME's way).
enum class Toolkit { qt, gtk3, gtk4, gtk3IBus };

const char* nameOf(DisplayServer server);
const char* nameOf(Toolkit toolkit);
/// For the tests' parameters in gtest's messages.
inline void PrintTo(DisplayServer server, std::ostream* out) { *out << nameOf(server); }
inline void PrintTo(Toolkit toolkit, std::ostream* out) { *out << nameOf(toolkit); }

struct FcitxSessionOptions {
    DisplayServer server = DisplayServer::x11;
    /// The profile's one group, in order.
    std::vector<std::string> inputMethods{"keyboard-us", "keyboard-ru"};
    /// fcitx5's own defaults (a lone Shift toggles, a layout per window) instead of the tests'.
    bool fcitxDefaults = false;
    /// More files of the configuration folder, by their path in it ("kxkbrc"), and more of
    /// fcitx5's environment (the desktop it believes it runs on).
    std::map<std::string, std::string> configFiles{};
    xsession::Environment environment{};
    /// A Wayland login as `parlivox --setup` leaves it: the accessibility bus starts on demand, after
    /// fcitx5, with the desktop's accessibility switch on, and programs get the setup's environment.
    bool userSession = false;
};

/// A private desktop with a private fcitx5 running the built addon: Xvfb (with a window manager),
/// a headless sway, or a headless KWin that runs fcitx5 as its input method; a private session bus
/// with the accessibility bus, fcitx5 with a profile of its own, and a keyboard to type on.
/// Everything is stopped by PID when it goes.
class FcitxSession {
public:
    using Options = FcitxSessionOptions;

    /// Returns once fcitx5 answers on the bus and the addon has started; throws otherwise.
    explicit FcitxSession(Options options = {});
    ~FcitxSession();
    FcitxSession(const FcitxSession&) = delete;
    FcitxSession& operator=(const FcitxSession&) = delete;

    TestKeyboard& keyboard() { return *keyboard_; }
    /// The keyboard and pointer of a Wayland desktop; throws on X11.
    VirtualKeyboard& waylandInput();
    DisplayServer server() const { return options_.server; }
    /// A text window of `toolkit` that has the focus and, unless `inputContext` is false (a field
    /// the toolkit keeps from input methods), an input context of fcitx5's with the focus.
    std::unique_ptr<ImWindow> openWindow(Toolkit toolkit, std::vector<std::string> arguments = {},
                                         bool inputContext = true);
    /// A program of `toolkit`'s (`argv`) with the toolkit's input method module, once it has a
    /// focused input context of fcitx5's.
    std::unique_ptr<xsession::Process> openProgram(Toolkit toolkit, std::vector<std::string> argv);

    /// What a program of this desktop's user runs with: its display, its session bus, its
    /// configuration (the addon's settings file among it).
    xsession::Environment environment() const;
    std::string busAddress() const;
    /// The X display; empty on Wayland.
    std::string display() const { return x11_ ? x11_->display() : std::string(); }
    std::filesystem::path configHome() const { return directory_ / "config"; }

    /// Waits until an input context of fcitx5's has the focus: of `program` when fcitx5 is told
    /// the program's name (its modules over the bus), of anything where it is not (Wayland).
    bool waitForFocusedInputContext(const std::string& program, std::chrono::milliseconds timeout);

    /// Switches fcitx5's input method as the user does (its controller on the bus).
    void selectInputMethod(const std::string& name);
    std::string currentInputMethod();

    /// fcitx5's log; with it, the engine's.
    std::vector<std::string> log() const { return logSource_->stderrLines(); }
    std::size_t logLineCount() const { return logSource_->lineCount(xsession::Process::Stream::error); }
    /// The first log line from `from` on that contains `text`.
    std::optional<std::string> waitForLog(const std::string& text, std::chrono::milliseconds timeout,
                                          std::size_t from = 0) const;
    /// How many log lines from `from` on contain `text`.
    std::size_t countLog(const std::string& text, std::size_t from = 0) const;

private:
    std::optional<std::string> controller(const std::string& method, const std::vector<std::string>& arguments = {});
    void writeProfile(const Options& options);
    bool hasFocusedInputContext(const std::string& program, Toolkit toolkit);
    /// What a program of `toolkit` runs with: the environment and its input method module.
    xsession::Environment environmentFor(Toolkit toolkit) const;
    void waitForInputContext(const std::string& program, Toolkit toolkit, const std::function<void()>& focusAgain);

    Options options_;
    std::filesystem::path directory_;
    std::unique_ptr<xsession::PrivateDesktop> x11_;
    std::unique_ptr<xsession::SessionBus> bus_;
    std::unique_ptr<SwaySession> sway_;
    std::unique_ptr<KwinSession> kwin_;
    std::unique_ptr<xsession::Process> fcitx_;
    /// fcitx5, or KWin, which runs it and passes its log on.
    xsession::Process* logSource_ = nullptr;
    std::unique_ptr<TestKeyboard> keyboard_;
};

}  // namespace parlivox::fcitx5::testing
