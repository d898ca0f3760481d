// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ProcessTable.h"
#include "runtime/Runtime.h"
#include "shell/setup/DesktopSession.h"
#include "shell/setup/KeyboardLayouts.h"
#include "shell/setup/SetupFiles.h"
#include "shell/setup/SetupMessage.h"
#include "shell/setup/SetupStep.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace parlivox::shell {

/// Where the setup finds the user's files and the system's, and what it asks the running desktop
/// (the program answers through Qt D-Bus, GSettings and xcb, and runs programs with QProcess;
/// tests answer for themselves).
struct SetupContext {
    std::filesystem::path home;
    std::filesystem::path configHome;
    /// The system's files (/etc, /usr) are read under this folder: "/", a tree of its own in tests.
    std::filesystem::path systemRoot = "/";
    DesktopSession::Environment environment;
    /// Whether the setup runs as root, whose im-config would choose the whole system's input method.
    bool asRoot = false;
    /// GNOME's input sources (org.gnome.desktop.input-sources sources): (type, name) pairs.
    std::function<std::vector<std::pair<std::string, std::string>>()> gnomeInputSources;
    /// The layouts and the variants of the X server's keymap (_XKB_RULES_NAMES), as XKB lists;
    /// nullopt without an X display.
    std::function<std::optional<std::pair<std::string, std::string>>()> xkbLayouts;
    /// The process that owns `name` on the bus at `address`; nullopt when none, or no bus answers.
    std::function<std::optional<std::int32_t>(const std::string& address, const std::string& name)> busOwner;
    /// Runs a program (found in PATH) and waits a moment for it: true once it exited with status 0.
    std::function<bool(const std::vector<std::string>& argv)> run;
};

/// Makes fcitx5 the input method of the user's desktop, the way that desktop does it, with
/// fcitx5's group holding the desktop's keyboard layouts, no lone-Shift toggle and one layout for
/// every window; and puts it all back on request. Every change is a step that can tell whether
/// it is needed; a copy of each file is kept before its first change (SetupFiles).
class DesktopSetup {
public:
    /// Where the copies are kept, under the user's configuration directory.
    static constexpr const char* backupFolder = "parlivox/setup-backup";
    /// How long a running fcitx5 gets to quit before its files change.
    static constexpr double fcitxQuitWait = 5.0;

    struct Line {
        SetupStep::State state = SetupStep::State::needed;
        SetupMessage text;
    };
    struct Outcome {
        std::vector<SetupMessage> lines;
        bool succeeded = true;
    };

    DesktopSetup(SetupContext context, platform::ProcessTable& processes, runtime::Runtime& runtime);
    ~DesktopSetup();
    DesktopSetup(const DesktopSetup&) = delete;
    DesktopSetup& operator=(const DesktopSetup&) = delete;

    const DesktopSession& session() const { return session_; }
    /// Whether fcitx5's desktop entry is among the system's applications.
    bool fcitxInstalled() const { return fcitxEntry_.has_value(); }

    /// What each step finds, one line each, changing nothing.
    std::vector<Line> plan();
    /// Makes every needed step, one line each for what was done and how to undo it.
    Outcome apply();
    /// What an undo would put back, one line a file, newest first; empty when there is nothing to undo.
    std::vector<SetupMessage> undoPlan() const;
    Outcome undo();

    /// Whether a plan has steps to make.
    static bool hasWork(const std::vector<Line>& plan);
    /// Whether every step of a plan can be made: the setup makes none unless all can be.
    static bool isPossible(const std::vector<Line>& plan);
    /// What the setup says when a step cannot be made.
    static SetupMessage nothingChanged();
    /// Whether a plan finds every step made.
    static bool isComplete(const std::vector<Line>& plan);

    const SetupFiles& files() const { return files_; }
    /// `path` with the home directory as "~", as the user knows it.
    std::string shown(const std::filesystem::path& path) const;

private:
    struct Layouts {
        std::vector<KeyboardLayout> layouts;
        const char* description;
    };

    std::vector<std::unique_ptr<SetupStep>> makeSteps() const;
    void addInputMethodSteps(std::vector<std::unique_ptr<SetupStep>>& steps) const;
    void addFcitxSteps(std::vector<std::unique_ptr<SetupStep>>& steps) const;
    Layouts desktopLayouts() const;
    /// What sway's configuration (the user's, else the system's) says.
    std::string swayConfig() const;
    /// The layouts the setup gives a sway configured with none: the system's keyboard settings',
    /// with a Cyrillic layout of the user's language where they have none.
    std::vector<KeyboardLayout> offeredSwayLayouts() const;
    /// The file a login shell of the user's reads (~/.profile, ~/.bash_profile, ~/.zprofile).
    std::filesystem::path loginProfile() const;
    /// Why the layouts are no use for converting, and what to do; nullopt when they are.
    std::optional<SetupMessage> layoutsProblem(const std::vector<KeyboardLayout>& layouts) const;
    std::filesystem::path system(const std::filesystem::path& path) const;
    /// The fcitx5 that serves this session, as its bus says.
    std::optional<platform::RunningProcess> runningFcitx();
    /// fcitx5 restarts in a KDE Wayland session with KWin, not with us.
    bool compositorStartsFcitx() const;

    SetupContext context_;
    platform::ProcessTable& processes_;
    runtime::Runtime& runtime_;
    DesktopSession session_;
    SetupFiles files_;
    /// The path of fcitx5's desktop entry as the system names it.
    std::optional<std::filesystem::path> fcitxEntry_;
};

}  // namespace parlivox::shell
