// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/setup/DesktopSetup.h"

#include "backends/sim/SimProcessTable.h"
#include "runtime/VirtualRuntime.h"
#include "shell/setup/KeyboardLayouts.h"
#include "shell/setup/SetupCommand.h"
#include "support/SetupSandbox.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

namespace parlivox::shell {
namespace {

namespace fs = std::filesystem;
using test::SetupSandbox;

struct Run {
    int status;
    std::string output;
};

/// A desktop's setup on a sandboxed home, driven as `parlivox --setup` drives it.
struct SetupOnSandbox {
    explicit SetupOnSandbox(const std::string& fixtureCase) : sandbox(fixtureCase) {}

    Run command(SetupCommand::Options options, const std::string& answers = "") {
        DesktopSetup setup(sandbox.context(), processes, runtime);
        std::istringstream in(answers);
        std::ostringstream out;
        const int status = SetupCommand(setup, platform::untranslated).run(options, in, out);
        return {status, out.str()};
    }

    /// The home folder without the setup's own backup folder.
    std::map<std::string, std::string> homeFiles() const {
        return SetupSandbox::files(sandbox.home, sandbox.backupFolder());
    }

    SetupSandbox sandbox;
    runtime::VirtualRuntime runtime;
    sim::SimProcessTable processes{{100, 1, 1000, "/usr/bin/parlivox", ":0"}, runtime};
};

/// Every line starts with one of the prefixes.
bool everyLineStartsWith(const std::string& text, std::initializer_list<const char*> prefixes) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        bool matched = false;
        for (const char* prefix : prefixes) matched = matched || line.rfind(prefix, 0) == 0;
        if (!matched) return false;
    }
    return true;
}

/// A case of tests/fixtures/setup: DESKTOP/CASE, with "before/" (the home folder), "after/" (the
/// home folder once set up; as before when missing), what the setup prints ("setup.expected")
/// and what the undo prints ("undo.expected").
class DesktopSetupCaseTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DesktopSetupCaseTest, SetsUpOnceKeepingCopiesAndUndoesExactly) {
    const auto fixture = SetupSandbox::fixtures() / GetParam();
    SetupOnSandbox on(GetParam());
    const auto before = on.homeFiles();
    const auto expectedAfter = fs::exists(fixture / "after") ? SetupSandbox::files(fixture / "after")
                                                             : SetupSandbox::files(fixture / "before");

    const auto first = on.command({.assumeYes = true});

    EXPECT_EQ(first.output, SetupSandbox::read(fixture / "setup.expected"));
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(on.homeFiles(), expectedAfter);
    // A copy of every file as it was, none of a file the setup made.
    DesktopSetup setup(on.sandbox.context(), on.processes, on.runtime);
    for (const auto& kept : setup.files().kept()) {
        const auto relative = kept.path.lexically_relative(on.sandbox.home).string();
        if (kept.kind == SetupFiles::Kept::Kind::created) {
            EXPECT_EQ(before.count(relative), 0u) << relative;
            EXPECT_FALSE(fs::exists(setup.files().copyOf(kept.path))) << relative;
        } else {
            EXPECT_EQ(SetupSandbox::read(setup.files().copyOf(kept.path)), before.at(relative)) << relative;
        }
    }

    // Again: nothing to do, nothing written, no second copy over the first.
    const auto everything = SetupSandbox::files(on.sandbox.home);
    const auto second = on.command({.assumeYes = true});
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_TRUE(everyLineStartsWith(second.output, {"Desktop: ", "already done: ", "Everything is set up already."}))
        << second.output;
    EXPECT_EQ(SetupSandbox::files(on.sandbox.home), everything);

    const auto undone = on.command({.undo = true, .assumeYes = true});
    EXPECT_EQ(undone.output, SetupSandbox::read(fixture / "undo.expected"));
    EXPECT_EQ(undone.status, 0);
    EXPECT_EQ(on.homeFiles(), before);
    EXPECT_EQ(SetupSandbox::files(on.sandbox.backupFolder()), (std::map<std::string, std::string>{}));

    const auto again = on.command({.undo = true});
    EXPECT_EQ(again.output, "Nothing to undo.\n");
    EXPECT_EQ(again.status, 0);
}

INSTANTIATE_TEST_SUITE_P(DesktopSetup, DesktopSetupCaseTest,
                         ::testing::Values("kde/fresh", "kde/partial", "kde/done", "gnome/fresh", "gnome/partial",
                                           "gnome/done", "sway/fresh", "sway/partial", "sway/done", "hyprland/partial",
                                           "hyprland/done", "x11/fresh", "x11/partial", "x11/done"),
                         [](const auto& info) {
                             auto name = info.param;
                             name.replace(name.find('/'), 1, "_");
                             return name;
                         });

TEST(DesktopSetupTest, DeclinedOrUnansweredItChangesNothing) {
    for (const std::string answer : {"n\n", "\n", "maybe\n", ""}) {
        SetupOnSandbox on("sway/fresh");
        const auto run = on.command({}, answer);
        EXPECT_EQ(run.status, 1) << answer;
        EXPECT_NE(run.output.find("Make these changes? [y/N] "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Nothing was changed.\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("done: "), std::string::npos) << run.output;
        EXPECT_TRUE(on.homeFiles().empty()) << answer;
    }
}

TEST(DesktopSetupTest, AnsweredYesInEnglishOrInTheUsersLanguageItSetsUp) {
    const platform::Translate russian = [](const char*, const char* text) {
        const std::string english = text;
        return english == "y" ? std::string("д") : english == "yes" ? std::string("да") : english;
    };
    for (const std::string answer : {"y\n", " YES \n", "д\n", "да\n"}) {
        SetupOnSandbox on("sway/fresh");
        DesktopSetup setup(on.sandbox.context(), on.processes, on.runtime);
        std::istringstream in(answer);
        std::ostringstream out;
        EXPECT_EQ(SetupCommand(setup, russian).run({}, in, out), 0) << answer << out.str();
        EXPECT_FALSE(on.homeFiles().empty()) << answer;
    }
}

TEST(DesktopSetupTest, WithoutFcitx5ItSaysSoAndChangesNothing) {
    SetupOnSandbox on("kde/fresh");
    on.sandbox.systemRoot = on.sandbox.root / "bare-system";
    const auto before = on.homeFiles();

    const auto run = on.command({.assumeYes = true});

    EXPECT_EQ(run.output,
              "Desktop: KDE Plasma (Wayland)\n"
              "fcitx5 is not installed: install it (sudo apt install fcitx5) and run the setup again\n"
              "Nothing was changed: the setup makes its changes only once it can make all of them.\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(on.homeFiles(), before);
}

TEST(DesktopSetupTest, OnAnUnknownDesktopItChangesNothingAndSaysWhatIsLeft) {
    SetupOnSandbox on("");
    on.sandbox.environment = {{"XDG_CURRENT_DESKTOP", "river"}, {"WAYLAND_DISPLAY", "wayland-1"}};

    const auto run = on.command({.assumeYes = true});

    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("not possible: fcitx5 is the desktop's input method (the setup does not know this "
                              "Wayland desktop (river): make fcitx5 its input method as its documentation says)"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.substr(run.output.rfind('\n', run.output.size() - 2) + 1),
              "Nothing was changed: the setup makes its changes only once it can make all of them.\n");
    EXPECT_TRUE(on.homeFiles().empty());
}

TEST(DesktopSetupTest, OnX11WithoutImConfigItSaysHowToGetIt) {
    SetupOnSandbox on("x11/fresh");
    on.sandbox.systemRoot = on.sandbox.root / "system";
    fs::copy(SetupSandbox::fixtures() / "system", on.sandbox.systemRoot, fs::copy_options::recursive);
    fs::remove(on.sandbox.systemRoot / "usr" / "bin" / "im-launch");

    const auto run = on.command({.assumeYes = true});

    EXPECT_NE(run.output.find("not possible: im-config starts fcitx5 and sets the environment at login (~/.xinputrc) "
                              "(im-config is not installed: install it (sudo apt install im-config) and run the setup "
                              "again)\n"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(on.sandbox.home / ".xinputrc"));
}

/// What a command prints on standard output.
std::string outputOf(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, count);
        ::pclose(pipe);
    }
    return text;
}

TEST(DesktopSetupTest, OnX11Im_configChoosesFcitx5AndTheUndoPutsItsFileBack) {
    SetupOnSandbox on("x11/partial");
    const auto before = SetupSandbox::read(on.sandbox.home / ".xinputrc");

    EXPECT_EQ(on.command({.assumeYes = true}).status, 0);
    EXPECT_EQ(on.sandbox.ran, (std::vector<std::vector<std::string>>{{"im-config", "-n", "fcitx5"}}));
    EXPECT_EQ(on.command({.undo = true, .assumeYes = true}).status, 0);

    EXPECT_EQ(SetupSandbox::read(on.sandbox.home / ".xinputrc"), before);
}

TEST(DesktopSetupTest, AsRootTheX11SetupWritesRootsOwnFileNotTheSystems) {
    // im-config run by root chooses the input method of every user.
    SetupOnSandbox on("x11/fresh");
    on.sandbox.asRoot = true;

    const auto run = on.command({.assumeYes = true});

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(on.sandbox.ran.empty());
    EXPECT_EQ(
        SetupSandbox::read(on.sandbox.home / ".xinputrc"),
        "# Written by parlivox --setup: fcitx5 is the input method (read by im-config at login)\nrun_im fcitx5\n");
}

TEST(DesktopSetupTest, Im_configFailingIsAFailedStep) {
    SetupOnSandbox on("x11/fresh");
    on.sandbox.failing.insert("im-config");

    const auto run = on.command({.assumeYes = true});

    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("failed: im-config starts fcitx5 and sets the environment at login (~/.xinputrc) "
                              "(im-config -n fcitx5 failed)\n"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(on.sandbox.home / ".xinputrc"));
}

struct MissingLayoutCase {
    const char* fixtureCase;
    /// The user's configuration file and what it says, when the case has none of its own.
    const char* file;
    const char* text;
    const char* said;
};

TEST(DesktopSetupTest, WithoutALayoutToConvertToNothingIsChangedAndTheUserIsToldWhatToAdd) {
    for (const auto& [fixtureCase, file, text, said] : {
             MissingLayoutCase{"sway/fresh", ".config/sway/config", "input * xkb_layout us\n",
                               "not possible: fcitx5 has the layouts of sway's configuration: us "
                               "(~/.config/fcitx5/profile) (there is no Russian, Ukrainian or Belarusian layout "
                               "beside another one: give sway one in ~/.config/sway/config, for example with the "
                               "line: input type:keyboard xkb_layout us,ru)\n"},
             // Hyprland's own example configuration has only "us".
             MissingLayoutCase{"hyprland/fresh", nullptr, nullptr,
                               "not possible: fcitx5 has the layouts of Hyprland's configuration: us "
                               "(~/.config/fcitx5/profile) (there is no Russian, Ukrainian or Belarusian layout "
                               "beside another one: give Hyprland one in ~/.config/hypr/hyprland.conf, for "
                               "example: kb_layout = us,ru)\n"},
             MissingLayoutCase{"kde/fresh", ".config/kxkbrc", "[Layout]\nLayoutList=de\nUse=true\n",
                               "not possible: fcitx5 has the layouts of KDE's keyboard settings: de "
                               "(~/.config/fcitx5/profile) (there is no Russian, Ukrainian or Belarusian layout "
                               "beside another one: add one in the desktop's keyboard settings, then run the setup "
                               "again)\n"},
         }) {
        SetupOnSandbox on(fixtureCase);
        if (file) SetupSandbox::write(on.sandbox.home / file, text);
        const auto before = on.homeFiles();

        const auto run = on.command({.assumeYes = true});

        EXPECT_EQ(run.status, 1) << fixtureCase;
        EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Nothing was changed: the setup makes its changes only once it can make all of "
                                  "them.\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(on.homeFiles(), before) << fixtureCase;
        EXPECT_FALSE(fs::exists(on.sandbox.backupFolder())) << fixtureCase;
    }
}

TEST(DesktopSetupTest, ASwayWithoutLayoutsIsGivenTheSystemsKeyboardOrOneInTheUsersLanguage) {
    for (const auto& [lang, keyboard, line] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"ru_RU.UTF-8", "XKBLAYOUT=\"us,ru\"\nXKBVARIANT=\",phonetic\"\n",
              "input type:keyboard xkb_layout us,ru\ninput type:keyboard xkb_variant ,phonetic\n"},
             {"uk_UA.UTF-8", "XKBLAYOUT=\"us\"\n", "input type:keyboard xkb_layout us,ua\n"},
             {"be_BY.UTF-8", "", "input type:keyboard xkb_layout us,by\n"},
             {"en_US.UTF-8", "XKBLAYOUT=\"gb\"\n", "input type:keyboard xkb_layout gb,ru\n"},
         }) {
        SetupOnSandbox on("sway/fresh");
        const auto system = on.sandbox.root / "system";
        fs::copy(SetupSandbox::fixtures() / "system", system, fs::copy_options::recursive);
        SetupSandbox::write(system / "etc/default/keyboard", keyboard);
        on.sandbox.systemRoot = system;
        on.sandbox.environment["LANG"] = lang;

        const auto run = on.command({.assumeYes = true});

        EXPECT_EQ(run.status, 0) << run.output;
        const auto config = SetupSandbox::read(on.sandbox.home / ".config/sway/config");
        EXPECT_NE(config.find(line), std::string::npos) << lang << "\n" << config;
        // fcitx5 has what sway has.
        const auto layouts = KeyboardLayouts::fromSwayConfig(config);
        const auto profile = SetupSandbox::read(on.sandbox.home / ".config/fcitx5/profile");
        for (const auto& layout : layouts)
            EXPECT_NE(profile.find("Name=" + layout.fcitxName() + "\n"), std::string::npos) << lang << "\n" << profile;
    }
}

/// The environment a program started by a sway gets, as the session starts it.
const char* const environmentShown = R"(printf "%s %s" "$QT_IM_MODULE" "$XMODIFIERS")";

TEST(DesktopSetupTest, ASwayStartedFromATextConsoleGetsTheEnvironmentFromTheLoginShell) {
    struct ShellCase {
        const char* shell;
        /// A profile of the user's own that the shell reads first.
        const char* ownProfile;
        const char* written;
    };
    for (const auto& [shell, ownProfile, written] :
         {ShellCase{"/bin/bash", nullptr, ".profile"}, ShellCase{"/bin/bash", ".bash_profile", ".bash_profile"},
          ShellCase{"/bin/sh", nullptr, ".profile"}}) {
        SetupOnSandbox on("sway/fresh");
        on.sandbox.environment["SHELL"] = shell;
        if (ownProfile) SetupSandbox::write(on.sandbox.home / ownProfile, "PATH=\"$HOME/bin:$PATH\"\n");
        ASSERT_EQ(on.command({.assumeYes = true}).status, 0);
        EXPECT_NE(SetupSandbox::read(on.sandbox.home / written).find("export QT_IM_MODULE=fcitx\n"), std::string::npos)
            << shell << " " << written;

        // The console's login shell, from which the user types sway: nothing but what a login gives it.
        const auto seen = outputOf("env -i HOME=" + on.sandbox.home.string() + " SHELL=" + shell + " " + shell +
                                   " -l -c '" + environmentShown + "'");

        EXPECT_EQ(seen, "fcitx @im=fcitx") << shell << " " << written;
    }
}

TEST(DesktopSetupTest, ASwayStartedBySystemdGetsTheEnvironmentFromEnvironmentD) {
    const fs::path generator = "/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator";
    ASSERT_TRUE(fs::exists(generator));
    SetupOnSandbox on("sway/fresh");
    ASSERT_EQ(on.command({.assumeYes = true}).status, 0);

    // What systemd gives the user's services, and a display manager the session it starts.
    const auto given = outputOf("env -i HOME=" + on.sandbox.home.string() +
                                " XDG_CONFIG_HOME=" + on.sandbox.config.string() + " " + generator.string());

    EXPECT_NE(given.find("QT_IM_MODULE=fcitx\n"), std::string::npos) << given;
    EXPECT_NE(given.find("XMODIFIERS=@im=fcitx\n"), std::string::npos) << given;
}

struct RunningFcitxCase {
    const char* fixtureCase;
    std::optional<double> quitDelay;
    std::vector<sim::SimProcessTable::Signal::Kind> signals;
    std::vector<std::vector<std::string>> started;
};

TEST(DesktopSetupTest, ARunningFcitx5IsStoppedBeforeItsFilesChangeAndStartedAgainUnlessKWinStartsIt) {
    using Kind = sim::SimProcessTable::Signal::Kind;
    const std::vector<std::vector<std::string>> daemon{{"fcitx5", "-d"}};
    for (const auto& [fixtureCase, quitDelay, signals, started] :
         {RunningFcitxCase{"sway/fresh", 0.3, {Kind::terminate}, daemon},
          RunningFcitxCase{"sway/fresh", std::nullopt, {Kind::terminate, Kind::kill}, daemon},
          RunningFcitxCase{"kde/fresh", 0.3, {Kind::terminate}, {}}}) {
        SetupOnSandbox on(fixtureCase);
        on.processes.add({200, 5, 1000, "/usr/bin/fcitx5", std::nullopt}, quitDelay);
        // Another session's fcitx5, which writes other files.
        on.processes.add({250, 6, 1000, "/usr/bin/fcitx5", std::nullopt}, 0.0);
        on.sandbox.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/1000/bus";
        on.sandbox.busOwners["org.fcitx.Fcitx5"] = 200;

        const auto run = on.command({.assumeYes = true});

        EXPECT_NE(run.output.find("to do: fcitx5 is running; it is stopped while its files change"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("stopped fcitx5 while its files change\n"), std::string::npos) << run.output;
        std::vector<Kind> sent;
        for (const auto& signal : on.processes.signals()) {
            EXPECT_EQ(signal.processIdentifier, 200);
            sent.push_back(signal.kind);
        }
        EXPECT_EQ(sent, signals) << fixtureCase;
        ASSERT_FALSE(on.sandbox.busesAsked.empty());
        EXPECT_EQ(on.sandbox.busesAsked.back(), "unix:path=/run/user/1000/bus");
        EXPECT_EQ(on.sandbox.ran, started) << fixtureCase;
        if (!quitDelay) {
            EXPECT_DOUBLE_EQ(on.processes.signals().back().at, DesktopSetup::fcitxQuitWait);
        }
    }
}

TEST(DesktopSetupTest, AnFcitx5LeftAloneWhenItsFilesNeedNoChange) {
    SetupOnSandbox on("kde/partial");
    // fcitx5's own files are right; only KWin's setting is missing.
    SetupOnSandbox done("kde/done");
    for (const char* file :
         {".config/fcitx5/profile", ".config/fcitx5/config", ".config/fcitx5/conf/wayland.conf", ".config/kxkbrc"})
        SetupSandbox::write(on.sandbox.home / file, SetupSandbox::read(done.sandbox.home / file));
    on.processes.add({200, 5, 1000, "/usr/bin/fcitx5", std::nullopt});
    on.sandbox.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/1000/bus";
    on.sandbox.busOwners["org.fcitx.Fcitx5"] = 200;

    const auto run = on.command({.assumeYes = true});

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(on.processes.signals().empty()) << run.output;
    EXPECT_TRUE(on.sandbox.ran.empty());
}

TEST(DesktopSetupTest, WithoutASessionBusNoBusIsStartedToAskIt) {
    SetupOnSandbox on("sway/fresh");
    on.processes.add({200, 5, 1000, "/usr/bin/fcitx5", std::nullopt}, 0.0);
    on.sandbox.environment["XDG_RUNTIME_DIR"] = (on.sandbox.root / "runtime").string();

    const auto run = on.command({.assumeYes = true});

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(on.sandbox.busesAsked.empty());
    EXPECT_TRUE(on.processes.signals().empty());
}

TEST(DesktopSetupTest, TheUsersBusInTheRuntimeDirectoryIsTheSessionBus) {
    SetupOnSandbox on("sway/fresh");
    const auto runtime = on.sandbox.root / "runtime";
    fs::create_directories(runtime);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = (runtime / "bus").string();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    on.sandbox.environment["XDG_RUNTIME_DIR"] = runtime.string();
    on.processes.add({200, 5, 1000, "/usr/bin/fcitx5", std::nullopt}, 0.0);
    on.sandbox.busOwners["org.fcitx.Fcitx5"] = 200;

    const auto run = on.command({.assumeYes = true});
    ::close(listener);

    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(on.processes.signals().size(), 1u) << run.output;
    ASSERT_FALSE(on.sandbox.busesAsked.empty());
    EXPECT_EQ(on.sandbox.busesAsked.back(), "unix:path=" + path);
}

TEST(DesktopSetupTest, OnlyAnFcitx5ProcessOnTheSessionBusIsStopped) {
    for (const std::optional<std::int32_t> owner :
         {std::optional<std::int32_t>(300), std::optional<std::int32_t>(400), std::optional<std::int32_t>()}) {
        SetupOnSandbox on("sway/fresh");
        on.processes.add({250, 6, 1000, "/usr/bin/fcitx5", std::nullopt}, 0.0);
        // Whatever else owns the name is no fcitx5 of ours.
        on.processes.add({300, 7, 1000, "/usr/bin/ibus-daemon", std::nullopt}, 0.0);
        on.sandbox.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/1000/bus";
        if (owner) on.sandbox.busOwners["org.fcitx.Fcitx5"] = *owner;

        const auto run = on.command({.assumeYes = true});

        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(on.processes.signals().empty()) << owner.value_or(0);
        EXPECT_TRUE(on.sandbox.ran.empty()) << owner.value_or(0);
    }
}

}  // namespace
}  // namespace parlivox::shell
