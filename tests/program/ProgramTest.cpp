// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/Xcb.h"
#include "support/desktop/ProgramOnDesktop.h"
#include "tools/xsession/SeenProcess.h"
#include "tools/xsession/SessionBus.h"
#include "tools/xsession/Wait.h"
#include "tools/xsession/XConnection.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace parlivox {
namespace {

using namespace std::chrono_literals;
using xsession::ExitStatus;
using xsession::Process;

class ParlivoxProgram : public ::testing::Test, protected test::ProgramOnDesktop {
protected:
    void SetUp() override { ASSERT_TRUE(waitForLog("Layout: initial layout is English")) << output(); }

    std::size_t countLog(std::string_view text) {
        std::size_t count = 0;
        for (const auto& line : parlivox.stdoutLines()) count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    /// Types as a person would and waits until the program has buffered the whole word.
    void typeWord(std::string_view word) {
        user.type(word);
        ASSERT_TRUE(waitForLog("-> \"" + std::string(word) + "\"")) << output();
    }

    /// Starts a terminal and waits until the program has seen it come to the front: a letter typed
    /// first makes that moment visible in the log.
    Process& openTerminal(std::vector<std::string> command, const xsession::Environment& environment = {}) {
        typeWord("q");
        auto& terminal = session.spawn(std::move(command), environment);
        EXPECT_TRUE(waitForLog("Buffer: clearing due to app switch", 10s)) << output();
        return terminal;
    }
    Process& openXTerm(std::vector<std::string> command, const xsession::Environment& environment = {}) {
        command.insert(command.begin(), {"xterm", "-u8", "-e"});
        return openTerminal(std::move(command), environment);
    }
};

TEST_F(ParlivoxProgram, ConvertsAWordTypedInTheWrongLayoutAndBack) {
    typeWord("ghbdtn");
    user.doubleShift();
    ASSERT_TRUE(window.waitForText("привет")) << window.text().value_or("") << "\n" << output();
    EXPECT_EQ(user.lockedGroup(), 1u);
    ASSERT_TRUE(waitForLog("DoubleShift: buffer conversion complete"));

    user.doubleShift();
    EXPECT_TRUE(window.waitForText("ghbdtn")) << window.text().value_or("") << "\n" << output();
    EXPECT_EQ(user.lockedGroup(), 0u);
}

TEST_F(ParlivoxProgram, ConvertsATwentyLetterWordAfterOtherText) {
    window.command("text Dear ");
    typeWord("ghbdtnvbhghbdtnvbhgh");
    user.doubleShift();
    EXPECT_TRUE(window.waitForText("Dear приветмирприветмирпр")) << window.text().value_or("") << "\n" << output();
}

TEST_F(ParlivoxProgram, AHeldKeysRepeatsAreErasedToo) {
    typeWord("ghbdt");
    // Held long enough for the server to repeat it several times.
    const auto n = user.keyNamed("AB06");
    user.press(n);
    ASSERT_TRUE(xsession::waitUntil([&] { return window.text().value_or("").size() >= 10; }, 10s));
    user.release(n);
    const std::string typed = window.text().value_or("");
    ASSERT_TRUE(waitForLog("-> \"" + typed + "\"")) << typed << "\n" << output();
    user.doubleShift();
    std::string expected = "приве";
    for (std::size_t i = 5; i < typed.size(); ++i) expected += "т";
    EXPECT_TRUE(window.waitForText(expected)) << window.text().value_or("") << "\n" << output();
}

TEST_F(ParlivoxProgram, CapitalLettersTypedWithShiftAreNotShiftTaps) {
    typeWord("GHbdtn");
    EXPECT_EQ(countLog("DOUBLE SHIFT"), 0u);
    user.doubleShift();
    EXPECT_TRUE(window.waitForText("ПРивет")) << window.text().value_or("") << "\n" << output();
}

TEST_F(ParlivoxProgram, ShiftReleasesSentTwiceAsXdotoolSendsThemStillMakeADoubleShift) {
    typeWord("ghbdtn");
    user.doubleShift({.releasesSent = 2});
    EXPECT_TRUE(window.waitForText("привет")) << window.text().value_or("") << "\n" << output();
}

TEST_F(ParlivoxProgram, ALayoutSwitchByTheUserClearsTheBuffer) {
    typeWord("ghbdtn");
    user.lockGroup(1);
    EXPECT_TRUE(waitForLog("Layout changed externally to Russian, clearing buffer")) << output();
}

TEST_F(ParlivoxProgram, AClickClearsTheBuffer) {
    typeWord("ghbdtn");
    const auto frame = user.windowGeometry(window.window());
    user.click(frame.x + frame.width / 2, frame.y + frame.height / 2);
    EXPECT_TRUE(waitForLog("Buffer: clearing due to mouse click")) << output();
}

/// The clipboard as another program reads it: each format with its size and hash, in order.
std::vector<std::string> clipboardSeenBy(xsession::TestWindowDriver& reader) {
    auto lines = reader.command("clipboard-dump");
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(ParlivoxProgram, TheCopyFallbackConvertsTheSelectionAndRestoresTheClipboardWhole) {
    xsession::TestWindowDriver reader(session, PARLIVOX_TESTWINDOW_PATH, {.title = "Reader"});
    ASSERT_TRUE(user.activate(window.window()));
    window.command("clipboard-set-rich");
    const auto before = clipboardSeenBy(reader);
    for (const char* type : {"format text/plain ", "format text/html ", "format image/png ", "format text/uri-list "})
        EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const auto& line) { return line.starts_with(type); }))
            << type;
    window.command("text ghbdtn");
    window.command("select 0 6");
    user.doubleShift();
    ASSERT_TRUE(window.waitForText("привет")) << window.text().value_or("") << "\n" << output();
    ASSERT_TRUE(waitForLog("DoubleShift: clipboard-based conversion complete")) << output();
    EXPECT_EQ(clipboardSeenBy(reader), before);
    EXPECT_EQ(user.lockedGroup(), 1u);
}

/// The window that owns a selection; XCB_NONE when none does.
xcb_window_t selectionOwner(xsession::XUser& user, std::string_view selection) {
    auto& connection = user.connection();
    const auto reply = x11::own(xcb_get_selection_owner_reply(
        connection.get(), xcb_get_selection_owner(connection.get(), connection.atom(selection)), nullptr));
    return reply ? reply->owner : XCB_NONE;
}

/// What of the clipboard a clipboard manager can keep: BITMAP names a drawable of the owner, which
/// goes with it, and the dump's closing line counts the formats.
std::vector<std::string> keepable(std::vector<std::string> dump) {
    std::erase_if(dump, [](const std::string& line) {
        return line.starts_with("format BITMAP ") || line.starts_with("ok clipboard-dump");
    });
    return dump;
}

TEST(ParlivoxClipboardManager, TakesOverTheClipboardItPutBackHoweverItQuits) {
    test::ProgramOnDesktop desktop({.bus = xsession::Bus::session});
    auto& session = desktop.session;
    auto& user = desktop.user;
    auto& window = desktop.window;
    // Xfce's settings daemon is the clipboard manager of its desktop.
    session.spawn({"xfsettingsd", "--disable-wm-check"}, desktop.config.environment());
    ASSERT_TRUE(xsession::waitUntil([&] { return selectionOwner(user, "CLIPBOARD_MANAGER") != XCB_NONE; }, 10s));
    xsession::TestWindowDriver reader(session, PARLIVOX_TESTWINDOW_PATH, {.title = "Reader"});
    Process* program = &desktop.parlivox;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_TRUE(program->waitForOutput("Layout: initial layout is English", 10s)) << test::outputOf(*program);
        ASSERT_TRUE(user.activate(window.window()));
        // A click gives the window a time stamp later than the manager's ownership, or its copy
        // would not take the clipboard.
        const auto frame = user.windowGeometry(window.window());
        user.click(frame.x + frame.width / 2, frame.y + frame.height / 2);
        const xcb_window_t previousOwner = selectionOwner(user, "CLIPBOARD");
        window.command("clipboard-set-rich");
        const xcb_window_t userOwner = selectionOwner(user, "CLIPBOARD");
        ASSERT_NE(userOwner, previousOwner);
        // The manager copies each new clipboard as it appears; what another program reads while it
        // does may still be empty.
        std::vector<std::string> before;
        ASSERT_TRUE(xsession::waitUntil(
            [&] {
                before = keepable(clipboardSeenBy(reader));
                return !before.empty() && std::none_of(before.begin(), before.end(), [](const std::string& line) {
                    return line.find(" 0 ") != std::string::npos;
                });
            },
            5s))
            << ::testing::PrintToString(before);
        window.command("text ghbdtn");
        window.command("select 0 6");
        user.doubleShift();
        ASSERT_TRUE(program->waitForOutput("DoubleShift: clipboard-based conversion complete", 10s))
            << test::outputOf(*program);
        const xcb_window_t programOwner = selectionOwner(user, "CLIPBOARD");
        ASSERT_NE(programOwner, userOwner) << "the program holds what it put back";

        ASSERT_TRUE(program->signal(signal));
        EXPECT_EQ(program->waitForExit(10s), ExitStatus::exitedWith(0)) << signal;
        EXPECT_TRUE(xsession::waitUntil(
            [&] {
                const auto owner = selectionOwner(user, "CLIPBOARD");
                return owner != programOwner && owner != XCB_NONE;
            },
            5s))
            << signal;
        EXPECT_EQ(keepable(clipboardSeenBy(reader)), before) << signal;

        user.lockGroup(0);
        program = &session.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, desktop.config.withoutWelcomeWindow());
    }
}

TEST_F(ParlivoxProgram, ATerminalNeverReceivesControlC) {
    auto& xterm = openXTerm({"sleep", "600"});
    user.doubleShift();
    EXPECT_TRUE(waitForLog("Terminal: not sending Ctrl+C to 'XTerm'")) << output();
    EXPECT_TRUE(waitForLog("DoubleShift: clipboard empty after copy, nothing to convert")) << output();
    EXPECT_TRUE(xterm.isRunning());
}

TEST(ParlivoxWithoutAWindowManager, ATerminalUnderThePointerNeverReceivesControlC) {
    // With no window manager the keys go to the window under the pointer, and no window is active.
    test::ProgramOnDesktop desktop({.windowManager = false}, {.accessible = false});
    ASSERT_TRUE(desktop.waitForLog("Layout: initial layout is English")) << desktop.output();
    auto& xterm = desktop.session.spawn({"xterm", "-u8", "-geometry", "40x10+700+500", "-e", "sleep", "600"});
    auto& user = desktop.user;
    auto& connection = user.connection();
    std::optional<xsession::Rectangle> frame;
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            for (const auto window : connection.children(connection.root())) {
                const auto wmClass = connection.textProperty(window, "WM_CLASS");
                if (wmClass && wmClass->find("XTerm") != std::string::npos && connection.isViewable(window))
                    frame = connection.geometry(window);
            }
            return frame.has_value();
        },
        10s));
    // The test window took the focus when it opened; with none set, it follows the pointer.
    xcb_set_input_focus(connection.get(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    user.moveTo(frame->x + frame->width / 2, frame->y + frame->height / 2);
    user.doubleShift();
    EXPECT_TRUE(desktop.waitForLog("Terminal: not sending Ctrl+C to 'XTerm'")) << desktop.output();
    EXPECT_TRUE(desktop.waitForLog("DoubleShift: clipboard empty after copy, nothing to convert")) << desktop.output();
    EXPECT_TRUE(xterm.isRunning());
}

/// A terminal started under a class no list knows, with the options that run a command in it.
struct ForeignTerminal {
    const char* name;
    std::vector<std::string> command;
};

void PrintTo(const ForeignTerminal& terminal, std::ostream* out) { *out << terminal.name; }

class ParlivoxForeignTerminal : public ParlivoxProgram, public ::testing::WithParamInterface<ForeignTerminal> {};

TEST_P(ParlivoxForeignTerminal, IsToldByWhatItIsAndItsJobSurvivesTheCopy) {
    auto command = GetParam().command;
    command.insert(command.end(), {"sleep", "600"});
    auto& terminal = openTerminal(std::move(command), config.environment());
    std::optional<xsession::SeenProcess> job;
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            for (const auto& child : xsession::childrenOf(terminal.pid()))
                if (child.name == "sleep") job = child;
            return job.has_value();
        },
        10s));

    user.doubleShift();
    EXPECT_TRUE(waitForLog("Terminal: not sending Ctrl+C to 'Foo'")) << output();
    EXPECT_TRUE(waitForLog("DoubleShift: clipboard empty after copy, nothing to convert")) << output();
    EXPECT_TRUE(job->isRunning());
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, ParlivoxForeignTerminal,
                         ::testing::Values(ForeignTerminal{"XTerm", {"xterm", "-class", "Foo", "-name", "bar", "-e"}},
                                           ForeignTerminal{"Vte", {"sakura", "--class=Foo", "--name=bar", "-e"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParlivoxProgram, AWordTypedInATerminalIsConvertedToo) {
    const auto file = ::testing::TempDir() + "/typed-in-xterm.txt";
    std::filesystem::remove(file);
    auto& xterm = openXTerm({"sh", "-c", "read line; printf %s \"$line\" > " + file},
                            {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    typeWord("ghbdtn");
    user.doubleShift();
    ASSERT_TRUE(waitForLog("DoubleShift: buffer conversion complete")) << output();
    user.tapKeyNamed("RTRN");
    ASSERT_TRUE(xterm.waitForExit(5s));
    std::ifstream written(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "привет");
}

TEST(ParlivoxDeadKeys, ADeadKeyAndTheLetterItJoinsAreOneCharacterToErase) {
    // The window and the program join dead keys by the same locale's Compose table.
    test::ProgramOnDesktop desktop(
        {.layouts = "us,ru", .variants = "intl,", .environment = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}}});
    auto& user = desktop.user;
    auto& window = desktop.window;
    ASSERT_TRUE(desktop.waitForLog("Layout: initial layout is English"));
    window.command("text ok ");

    user.type("ntcn");
    ASSERT_TRUE(window.waitForText("ok ntcn")) << window.text().value_or("");
    user.tapKeyNamed("AC11");  // the apostrophe key of us(intl): a dead acute accent
    user.tapKeyNamed("AD03");  // e
    ASSERT_TRUE(window.waitForText("ok ntcn\u00E9")) << window.text().value_or("");
    ASSERT_TRUE(desktop.waitForLog("-> \"ntcn\u00E9\""));
    user.doubleShift();

    EXPECT_TRUE(window.waitForText("ok \u0442\u0435\u0441\u0442\u00E9")) << window.text().value_or("");
}

TEST(ParlivoxKeymaps, RussianFirstWithAltShiftToSwitchLayouts) {
    test::ProgramOnDesktop desktop({.layouts = "ru,us", .xkbOptions = "grp:alt_shift_toggle"});
    auto& user = desktop.user;
    auto& window = desktop.window;
    ASSERT_TRUE(desktop.waitForLog("Layout: initial layout is Russian"));

    // The user's own way to English: Alt+Shift.
    const auto alt = user.keyNamed("LALT");
    user.press(alt);
    user.tapShift();
    user.release(alt);
    ASSERT_TRUE(xsession::waitUntil([&] { return user.lockedGroup() == 1; }, 10s));
    ASSERT_TRUE(desktop.waitForLog("Layout: changed from Russian to English"));

    user.type("ghbdtn");
    ASSERT_TRUE(desktop.waitForLog("-> \"ghbdtn\""));
    user.doubleShift();
    ASSERT_TRUE(window.waitForText("привет")) << window.text().value_or("");
    EXPECT_EQ(user.lockedGroup(), 0u);
    ASSERT_TRUE(desktop.waitForLog("DoubleShift: buffer conversion complete"));

    user.doubleShift();
    EXPECT_TRUE(window.waitForText("ghbdtn")) << window.text().value_or("");
    EXPECT_EQ(user.lockedGroup(), 1u);
}

TEST(ParlivoxKeymaps, AUkrainianLayoutIsTheCyrillicSide) {
    test::ProgramOnDesktop desktop({.layouts = "us,ua"});
    auto& user = desktop.user;
    auto& window = desktop.window;
    ASSERT_TRUE(desktop.waitForLog("Layout: initial layout is English"));

    user.type("ghbdsn");
    ASSERT_TRUE(desktop.waitForLog("-> \"ghbdsn\""));
    user.doubleShift();
    ASSERT_TRUE(window.waitForText("привіт")) << window.text().value_or("") << "\n" << desktop.output();
    EXPECT_EQ(user.lockedGroup(), 1u);
    ASSERT_TRUE(desktop.waitForLog("DoubleShift: buffer conversion complete"));

    user.doubleShift();
    EXPECT_TRUE(window.waitForText("ghbdsn")) << window.text().value_or("");
    EXPECT_EQ(user.lockedGroup(), 0u);
}

TEST(ParlivoxLifecycle, InAWaylandSessionWithoutTheAddonItSaysWhatIsMissingAndCorrectsX11Windows) {
    test::ProgramOnDesktop desktop({.environment = {{"XDG_SESSION_TYPE", "wayland"}}});
    auto& user = desktop.user;
    auto& window = desktop.window;
    ASSERT_TRUE(desktop.waitForLog("Layout: initial layout is English"));
    EXPECT_TRUE(desktop.parlivox.waitForLine(
        Process::Stream::error,
        [](const std::string& line) {
            return line ==
                   "parlivox: this is a Wayland session and the Parlivox addon of fcitx5 is not running, so only X11 "
                   "windows (XWayland) are corrected. To correct every window, run parlivox --setup and log in again";
        },
        10s))
        << desktop.output();

    // The tests' window stands for an X11 application shown by XWayland.
    user.type("ghbdtn");
    ASSERT_TRUE(desktop.waitForLog("-> \"ghbdtn\""));
    user.doubleShift();
    EXPECT_TRUE(window.waitForText("привет")) << window.text().value_or("");
}

TEST(ParlivoxLifecycle, OnWaylandWithoutX11OrTheAddonItSaysWhatIsMissingAndExitsWithStatusOne) {
    // A bus of the test's own, where no addon runs; the windows would go nowhere.
    xsession::SessionBus bus({});
    Process parlivox({.argv = {PARLIVOX_PROGRAM_PATH},
                      .environment = {{"DISPLAY", std::nullopt},
                                      {"WAYLAND_DISPLAY", "parlivox-test-no-compositor"},
                                      {"QT_QPA_PLATFORM", "offscreen"},
                                      {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                      {"LC_ALL", "C.UTF-8"},
                                      {"LANGUAGE", std::nullopt}}});
    const auto status = parlivox.waitForExit(20s);
    ASSERT_TRUE(status) << test::outputOf(parlivox);
    EXPECT_EQ(*status, ExitStatus::exitedWith(1));
    std::vector<std::string> said;
    for (const auto& line : parlivox.stderrLines())
        if (line.rfind("parlivox: ", 0) == 0) said.push_back(line);
    EXPECT_EQ(said,
              (std::vector<std::string>{
                  "parlivox: this is a Wayland session and the Parlivox addon of fcitx5 is not running, so only X11 "
                  "windows (XWayland) are corrected. To correct every window, run parlivox --setup and log in again",
                  "parlivox: no X display: DISPLAY is not set"}));
}

TEST(ParlivoxLifecycle, WithoutADisplayItSaysSoAndExitsWithStatusOne) {
    Process parlivox({.argv = {PARLIVOX_PROGRAM_PATH}, .environment = {{"DISPLAY", std::nullopt}}});
    const auto status = parlivox.waitForExit(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ExitStatus::exitedWith(1));
    EXPECT_EQ(parlivox.stderrLines(), std::vector<std::string>{"parlivox: no X display: DISPLAY is not set"});

    Process unreachable({.argv = {PARLIVOX_PROGRAM_PATH}, .environment = {{"DISPLAY", ":4095"}}});
    ASSERT_TRUE(unreachable.waitForExit(10s));
    EXPECT_EQ(unreachable.stderrLines(), std::vector<std::string>{"parlivox: cannot open the X display \":4095\""});
}

TEST(ParlivoxLifecycle, ADisplayWithoutXTestIsRefused) {
    xsession::PrivateDesktop session({.serverArguments = {"-extension", "XTEST"}, .windowManager = false});
    auto& parlivox = session.spawn({PARLIVOX_PROGRAM_PATH});
    const auto status = parlivox.waitForExit(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, ExitStatus::exitedWith(1));
    EXPECT_EQ(parlivox.stderrLines(),
              std::vector<std::string>{"parlivox: the X display \"" + session.display() + "\" has no XTEST extension"});
}

TEST(ParlivoxLifecycle, InterruptTerminateHangUpAndQuitStopItCleanly) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        xsession::ConfigHome config;
        xsession::PrivateDesktop session({.windowManager = false});
        auto& parlivox = session.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, config.environment());
        ASSERT_TRUE(parlivox.waitForOutput("Layout: initial layout is English", 10s));
        ASSERT_TRUE(parlivox.signal(signal));
        const auto status = parlivox.waitForExit(5s);
        ASSERT_TRUE(status) << signal;
        EXPECT_EQ(*status, ExitStatus::exitedWith(0)) << signal;
    }
}

TEST(ParlivoxLifecycle, StartedUnderNohupItOutlivesAHangUp) {
    xsession::ConfigHome config;
    xsession::PrivateDesktop session({.windowManager = false});
    auto& parlivox = session.spawn({"nohup", PARLIVOX_PROGRAM_PATH, "--log"}, config.environment());
    ASSERT_TRUE(parlivox.waitForOutput("Layout: initial layout is English", 10s));
    ASSERT_TRUE(parlivox.signal(SIGHUP));
    EXPECT_FALSE(parlivox.waitForExit(1s));
    ASSERT_TRUE(parlivox.signal(SIGTERM));
    EXPECT_EQ(parlivox.waitForExit(5s), ExitStatus::exitedWith(0));
}

TEST(ParlivoxLifecycle, AFifoInPlaceOfTheSettingsFileNeitherHoldsUpTheStartNorIsTouched) {
    xsession::ConfigHome config;
    const auto settings = config.path() / "parlivox" / "parlivox.conf";
    std::filesystem::create_directories(settings.parent_path());
    ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
    xsession::PrivateDesktop session({.windowManager = false});
    auto& parlivox = session.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, config.environment());

    EXPECT_TRUE(parlivox.waitForOutput("Layout: initial layout is English", 10s)) << test::outputOf(parlivox);
    EXPECT_TRUE(parlivox.isRunning());
    const std::string warning = "parlivox: " + settings.string() +
                                " is not a regular file of at most 64 KiB; settings are kept until the program quits";
    EXPECT_TRUE(parlivox.waitForLine(
        Process::Stream::error, [&](const std::string& line) { return line == warning; }, 5s))
        << test::outputOf(parlivox);
    EXPECT_TRUE(std::filesystem::is_fifo(settings));
}

}  // namespace
}  // namespace parlivox
