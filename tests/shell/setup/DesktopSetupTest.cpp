#include "shell/setup/DesktopSetup.h"

#include "backends/sim/SimProcessTable.h"
#include "runtime/VirtualRuntime.h"
#include "shell/setup/SetupCommand.h"
#include "support/SetupSandbox.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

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
                                           "gnome/done", "sway/fresh", "sway/partial", "sway/done", "hyprland/fresh",
                                           "hyprland/partial", "hyprland/done", "x11/fresh", "x11/partial", "x11/done"),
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
              "fcitx5 is not installed: install it (sudo apt install fcitx5) and run the setup again\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(on.homeFiles(), before);
}

TEST(DesktopSetupTest, OnAnUnknownDesktopItSetsUpFcitx5AndSaysWhatIsLeft) {
    SetupOnSandbox on("");
    on.sandbox.environment = {{"XDG_CURRENT_DESKTOP", "river"}, {"WAYLAND_DISPLAY", "wayland-1"}};

    const auto run = on.command({.assumeYes = true});

    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("not possible: fcitx5 is the desktop's input method (the setup does not know this "
                              "Wayland desktop (river): make fcitx5 its input method as its documentation says)"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("failed: fcitx5 is the desktop's input method"), std::string::npos) << run.output;
    // The layouts come from the system's keyboard settings then.
    EXPECT_NE(on.homeFiles().at(".config/fcitx5/profile").find("Name=keyboard-ru\n"), std::string::npos);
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
        on.sandbox.outputs["dbus-send"] = "   uint32 200\n";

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
        EXPECT_EQ(on.sandbox.ran.back(),
                  (std::vector<std::string>{"dbus-send", "--bus=unix:path=/run/user/1000/bus", "--print-reply=literal",
                                            "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                            "string:org.fcitx.Fcitx5"}));
        EXPECT_EQ(on.sandbox.started, started) << fixtureCase;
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
    on.sandbox.outputs["dbus-send"] = "   uint32 200\n";

    const auto run = on.command({.assumeYes = true});

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(on.processes.signals().empty()) << run.output;
    EXPECT_TRUE(on.sandbox.started.empty());
}

TEST(DesktopSetupTest, WithoutASessionBusNoBusIsStartedToAskIt) {
    SetupOnSandbox on("sway/fresh");
    on.processes.add({200, 5, 1000, "/usr/bin/fcitx5", std::nullopt}, 0.0);
    on.sandbox.environment["XDG_RUNTIME_DIR"] = (on.sandbox.root / "runtime").string();

    const auto run = on.command({.assumeYes = true});

    EXPECT_EQ(run.status, 0) << run.output;
    for (const auto& argv : on.sandbox.ran) EXPECT_NE(argv.at(0), "dbus-send");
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
    on.sandbox.outputs["dbus-send"] = "   uint32 200\n";

    const auto run = on.command({.assumeYes = true});
    ::close(listener);

    EXPECT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(on.processes.signals().size(), 1u) << run.output;
    EXPECT_EQ(on.sandbox.ran.back().at(1), "--bus=unix:path=" + path);
}

TEST(DesktopSetupTest, OnlyAnFcitx5ProcessOnTheSessionBusIsStopped) {
    for (const std::string answer : {"   uint32 300\n", "   uint32 400\n", "Error org.freedesktop.DBus.Error\n"}) {
        SetupOnSandbox on("sway/fresh");
        on.processes.add({250, 6, 1000, "/usr/bin/fcitx5", std::nullopt}, 0.0);
        // Whatever else owns the name is no fcitx5 of ours.
        on.processes.add({300, 7, 1000, "/usr/bin/ibus-daemon", std::nullopt}, 0.0);
        on.sandbox.environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/run/user/1000/bus";
        on.sandbox.outputs["dbus-send"] = answer;

        const auto run = on.command({.assumeYes = true});

        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(on.processes.signals().empty()) << answer;
        EXPECT_TRUE(on.sandbox.started.empty()) << answer;
    }
}

}  // namespace
}  // namespace parlivox::shell
