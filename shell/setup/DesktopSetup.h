#pragma once

#include "platform/ProcessTable.h"
#include "runtime/Runtime.h"
#include "shell/setup/DesktopSession.h"
#include "shell/setup/KeyboardLayouts.h"
#include "shell/setup/SetupFiles.h"
#include "shell/setup/SetupMessage.h"
#include "shell/setup/SetupStep.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::shell {

/// Where the setup finds the user's files and the system's, and how it asks the desktop.
struct SetupContext {
    std::filesystem::path home;
    std::filesystem::path configHome;
    /// The system's files (/etc, /usr) are read under this folder: "/", a tree of its own in tests.
    std::filesystem::path systemRoot = "/";
    DesktopSession::Environment environment;
    /// Runs a program with these arguments and returns what it printed (ProgramRunner::output).
    std::function<std::optional<std::string>(const std::vector<std::string>& argv)> output;
    /// Starts a program that puts itself in the background (ProgramRunner::startDaemon).
    std::function<bool(const std::vector<std::string>& argv)> startDaemon;

    /// This user's, with the process's environment and real programs.
    static SetupContext forThisUser();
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
