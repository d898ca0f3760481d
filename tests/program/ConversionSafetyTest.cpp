// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/ProgramOnDesktop.h"
#include "text/Character.h"
#include "tools/xsession/XConnection.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace parlivox {
namespace {

using namespace std::chrono_literals;
using xsession::ExitStatus;

/// The program on a private desktop, waited for until it has adopted the layout.
class Safety : public ::testing::Test {
protected:
    void start(xsession::PrivateDesktopOptions options = {}, xsession::TestWindowOptions window = {}) {
        program.emplace(std::move(options), std::move(window));
        ASSERT_TRUE(program->waitForLog("Layout: initial layout is")) << program->output();
    }
    /// Types as a person would and waits until the program has buffered the whole word.
    void typeWord(std::string_view word) {
        const auto from = program->parlivox.lineCount();
        program->user.type(word);
        ASSERT_TRUE(loggedSince(from, "-> \"" + std::string(word) + "\"")) << program->output();
    }
    /// Waits for a line logged from line `from` on: one of an earlier round does not count.
    bool loggedSince(std::size_t from, std::string_view text) {
        return program->parlivox
            .waitForLine(
                xsession::Process::Stream::output,
                [&](const std::string& line) { return line.find(text) != std::string::npos; }, 10s, from)
            .has_value();
    }
    std::string text() { return program->window.text().value_or("(none)"); }
    std::size_t countLogged(std::string_view line) const {
        const auto lines = program->parlivox.stdoutLines();
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const auto& l) { return l.find(line) != std::string::npos; }));
    }
    bool logged(std::string_view line) const { return countLogged(line) > 0; }

    std::optional<test::ProgramOnDesktop> program;
};

TEST_F(Safety, HomeEndAndPageKeysEndTheWord) {
    start();
    for (const char* key : {"HOME", "END", "PGUP", "PGDN", "DELE"}) {
        const auto from = program->parlivox.lineCount();
        program->window.command("text ");
        typeWord("ghbdtn");
        program->user.tapKeyNamed(key);
        ASSERT_TRUE(loggedSince(from, "Buffer: clear (was \"ghbdtn\")")) << key << "\n" << program->output();
        program->user.doubleShift();
        // With the word gone from the buffer there is nothing to erase; the copy finds nothing selected.
        ASSERT_TRUE(loggedSince(from, "DoubleShift: buffer empty, trying clipboard-based conversion"))
            << key << "\n" << program->output();
        ASSERT_TRUE(loggedSince(from, "DoubleShift: clipboard empty after copy, nothing to convert"))
            << key << "\n" << program->output();
        EXPECT_EQ(text().find("привет"), std::string::npos) << key << ": " << text();
    }
}

TEST_F(Safety, AKeypadDigitIsPartOfTheWordWithNumLockAndEndsItWithout) {
    start();
    typeWord("ghbdtn");
    program->user.tapKeyNamed("KP1");  // Num Lock off: End, which moves the caret away
    ASSERT_TRUE(program->waitForLog("Buffer: clear (was \"ghbdtn\")")) << program->output();

    program->window.command("text ");
    program->user.tapKeyNamed("NMLK");
    typeWord("ghbdtn");
    program->user.tapKeyNamed("KP1");
    ASSERT_TRUE(program->waitForLog("-> \"ghbdtn1\"")) << program->output();
    program->user.doubleShift();
    EXPECT_TRUE(program->window.waitForText("привет1")) << text() << "\n" << program->output();
}

TEST_F(Safety, ACharacterAnotherToolTypesThroughARemappedKeyEndsTheWord) {
    start();
    typeWord("ghbdtn");
    // As xdotool types a character no key gives: a spare key bound to it for the moment.
    auto& connection = program->user.connection();
    const xcb_keycode_t spare = 8;  // no key of an evdev keymap
    const xcb_keysym_t e = 0x0e9;
    xcb_change_keyboard_mapping(connection.get(), 1, spare, 1, &e);
    connection.sync();
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            program->user.tap(spare);
            return program->window.waitForText("ghbdtné", 200ms);
        },
        10s));
    ASSERT_TRUE(program->waitForLog("Buffer: clear (was \"ghbdtn\")")) << program->output();
    program->user.doubleShift();
    ASSERT_TRUE(program->waitForLog("DoubleShift: buffer empty")) << program->output();
    EXPECT_EQ(program->window.text().value_or("").substr(0, 6), "ghbdtn");
}

TEST_F(Safety, AnotherProgramTypingRightAfterTheDoubleShiftKeepsTheFieldAsItIs) {
    // Xvfb's keyboards are all XTest's: every key of the test is another program's to Parlivox.
    start();
    typeWord("ghbdtn");
    program->user.doubleShift();
    program->user.type(" rfr");
    ASSERT_TRUE(program->waitForLog("DoubleShift: other input reached the application first, nothing converted"))
        << program->output();
    EXPECT_TRUE(program->window.waitForText("ghbdtn rfr")) << text();
    EXPECT_EQ(program->user.lockedGroup(), 0u);
}

TEST_F(Safety, AWordEndedByAnotherProgramAsAConversionEndsIsNeverErasedPastItsStart) {
    start();
    program->window.command("text ");
    for (int round = 0; round < 8; ++round) {
        // Only the space is typed as the conversion ends: the next word comes once it has ended, as
        // keys another program types during a conversion cannot be put in order with it.
        ASSERT_TRUE(xsession::waitUntil(
            [&] { return countLogged("DoubleShift: buffer conversion complete") == static_cast<std::size_t>(round); },
            10s))
            << program->output();
        typeWord("ghbdtn");
        program->user.doubleShift();
        // The end of the word, typed in the last moments of the conversion or right after it: once
        // the converted word shows. Earlier, another program's key lands inside the word it types.
        ASSERT_TRUE(xsession::waitUntil([&] { return text().ends_with("привет"); }, 10s, 1ms)) << text() << "\n"
                                                                                               << program->output();
        program->user.tapKeyNamed("SPCE");
        ASSERT_TRUE(xsession::waitUntil([&] { return text().ends_with(" "); }, 10s)) << text();
        program->user.lockGroup(0);
    }
    typeWord("ghbdtn");
    program->user.doubleShift();
    std::string expected;
    for (int round = 0; round < 9; ++round) expected += "привет ";
    expected.pop_back();
    EXPECT_TRUE(program->window.waitForText(expected)) << text() << "\n" << program->output();
}

/// A window that is busy for a moment right after the double Shift, with layouts that give the
/// converted letters on no key, so that they are typed through borrowed key codes.
class BusyWindow : public Safety, public ::testing::WithParamInterface<std::tuple<const char*, int>> {};

TEST_P(BusyWindow, GetsEveryLetterTypedThroughASpareKey) {
    const auto [layouts, freeze] = GetParam();
    start({.layouts = layouts});
    typeWord("ghbdtn");
    program->window.command("freeze " + std::to_string(freeze));
    program->user.doubleShift();
    EXPECT_TRUE(program->window.waitForText("привет", 15s)) << layouts << ", " << freeze << " ms: " << text();
}

INSTANTIATE_TEST_SUITE_P(LayoutsAndMilliseconds, BusyWindow,
                         ::testing::Values(std::tuple{"us", 120}, std::tuple{"us", 500}, std::tuple{"us", 2000},
                                           std::tuple{"us,ua", 200}));

TEST_F(Safety, ABusyApplicationsLateCopyIsConvertedAndTheClipboardRestored) {
    start({.bus = xsession::Bus::none});
    xsession::TestWindowDriver reader(program->session, PARLIVOX_TESTWINDOW_PATH, {.title = "Reader"});
    ASSERT_TRUE(program->user.activate(program->window.window()));
    program->window.command("clipboard-set-text mine");
    program->window.command("text ghbdtn");
    program->window.command("select 0 6");
    program->window.command("freeze 600");
    program->user.doubleShift();
    EXPECT_TRUE(program->window.waitForText("привет", 15s)) << text() << "\n" << program->output();
    ASSERT_TRUE(program->waitForLog("DoubleShift: clipboard-based conversion complete", 15s)) << program->output();
    const auto dump = reader.command("clipboard-dump");
    EXPECT_TRUE(std::any_of(dump.begin(), dump.end(), [](const auto& l) {
        return l.starts_with("format text/plain 4 ");
    })) << ::testing::PrintToString(dump);
}

TEST_F(Safety, AQuarterMegabyteSelectionIsCopiedConvertedAndPasted) {
    // A line field holds 32767 characters at most; short lines keep the text quick to lay out. The
    // test window under the sanitizers takes seconds to hand a megabyte over; a quarter of one is
    // as large as it answers in time here.
    start({.bus = xsession::Bus::none}, {.field = xsession::TestWindowOptions::Field::multiline});
    constexpr int lines = 36000;
    program->window.command("text-repeat " + std::to_string(lines) + " ghbdtn\\n", 120s);
    program->window.command("select 0 " + std::to_string(lines * 7), 120s);
    program->user.doubleShift();
    std::string expected;
    for (int i = 0; i < lines; ++i) expected += "привет\n";
    EXPECT_TRUE(program->window.waitForText(expected, 120s)) << text().size() << "\n"
                                                             << program->output().substr(0, 3000);
}

TEST_F(Safety, APasteATerminalRefusesIsNoConversion) {
    // The test window with a terminal's name: its selection is read over AT-SPI and replaced by a
    // paste, which no terminal may get from Parlivox.
    start({.bus = xsession::Bus::accessibility}, {.environment = {{"RESOURCE_NAME", "xterm"}}});
    program->window.command("text ghbdtn");
    program->window.command("select 0 6");
    program->user.doubleShift();
    ASSERT_TRUE(program->waitForLog("DoubleShift: the application refused the paste, nothing converted"))
        << program->output();
    EXPECT_FALSE(logged("selection conversion complete"));
    EXPECT_EQ(program->user.lockedGroup(), 0u);
    EXPECT_EQ(text(), "ghbdtn");
}

TEST_F(Safety, KeysTypedWhileAFrozenPasswordWindowTakesTheFocusAreNeverWatched) {
    start({.bus = xsession::Bus::accessibility});
    xsession::TestWindowDriver secret(program->session, PARLIVOX_TESTWINDOW_PATH,
                                      {.field = xsession::TestWindowOptions::Field::password, .title = "Secret"});
    secret.command("freeze 1500");
    ASSERT_TRUE(program->user.activate(secret.window()));
    const auto before = program->parlivox.lineCount();
    program->user.type("hunter");
    ASSERT_TRUE(xsession::waitUntil([&] { return secret.text().value_or("").size() == 6; }, 15s));
    program->user.doubleShift();
    // A plain window next: once a key typed there is heard, every key before it has been handled.
    ASSERT_TRUE(program->user.activate(program->window.window()));
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            program->user.type("q");
            return program->waitForLog("Buffer: append 'q'", 300ms).has_value();
        },
        10s))
        << program->output();
    const auto lines = program->parlivox.stdoutLines();
    for (std::size_t i = before; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find("hunter"), std::string::npos) << lines[i];
        if (lines[i].find("Buffer: append") != std::string::npos) {
            EXPECT_NE(lines[i].find("append 'q'"), std::string::npos) << lines[i];
        }
        EXPECT_EQ(lines[i].find("Shift:"), std::string::npos) << lines[i];
    }
}

/// The copy that a double Shift with nothing typed asks for: only the answer of the application in
/// front to it counts. Other programs copy too: another application, a clipboard manager, a
/// password manager; stand-ins for them are test windows of their own, behind the one in front.
class CopiedByAnother : public Safety {
protected:
    void SetUp() override {
        start({.bus = xsession::Bus::none});
        other.emplace(program->session, PARLIVOX_TESTWINDOW_PATH, xsession::TestWindowOptions{.title = "Other"});
        ASSERT_TRUE(program->user.activate(program->window.window()));
        // Nothing selected in front, and nothing typed: a double Shift asks for a copy.
        program->window.command("text hello");
        other->command("clipboard-set-text mine");
    }
    /// The double Shift, and its copy gone out.
    void askForACopy() {
        program->user.doubleShift();
        ASSERT_TRUE(program->waitForLog("DoubleShift: buffer empty, trying clipboard-based conversion"))
            << program->output();
    }
    std::optional<xsession::TestWindowDriver> other;
};

TEST_F(CopiedByAnother, AnotherProgramsCopyDuringTheWaitIsNeitherConvertedNorUndone) {
    askForACopy();
    other->command("clipboard-set-text ghbdtn");
    ASSERT_TRUE(program->waitForLog("DoubleShift: another program changed the clipboard, nothing converted", 15s))
        << program->output();
    EXPECT_EQ(text(), "hello");
    EXPECT_EQ(other->clipboardText(), "ghbdtn");
}

TEST_F(CopiedByAnother, AClipboardManagerThatRefillsAnEmptyClipboardIsNoCopy) {
    other->command("clipboard-keep-filled");
    other->command("clipboard-set-text ghbdtn");
    askForACopy();
    ASSERT_TRUE(program->waitForLog("DoubleShift: clipboard empty after copy, nothing to convert", 15s))
        << program->output();
    EXPECT_EQ(text(), "hello");
    EXPECT_EQ(other->clipboardText(), "ghbdtn");
}

TEST_F(CopiedByAnother, TheClipboardIsNeverEmptyWhileTheCopyIsAwaited) {
    askForACopy();
    for (int look = 0; look < 5; ++look) {
        EXPECT_EQ(other->clipboardText(), "mine") << look;
        std::this_thread::sleep_for(100ms);
    }
}

TEST_F(CopiedByAnother, APasswordManagersClearStaysCleared) {
    other->command("clipboard-set-text hunter2");
    other->command("clipboard-clear-after 600");
    askForACopy();
    ASSERT_TRUE(program->waitForLog("DoubleShift: another program changed the clipboard, nothing converted", 15s))
        << program->output();
    ASSERT_TRUE(xsession::waitUntil([&] { return other->clipboardText() != "hunter2"; }, 10s));
    // Long enough for a copy awaited as long as a busy application may take to answer.
    std::this_thread::sleep_for(1500ms);
    EXPECT_NE(other->clipboardText(), "hunter2");
}

TEST_F(CopiedByAnother, AnAnswerThatComesAfterTheWaitEndedLeavesTheClipboardAsItWas) {
    program->window.command("text ghbdtn");
    program->window.command("select 0 6");
    program->window.command("freeze 1500");
    askForACopy();
    // A key ends the wait while the window is still busy; it answers the copy afterwards.
    std::this_thread::sleep_for(300ms);
    program->user.tapKeyNamed("RGHT");
    ASSERT_TRUE(program->waitForLog("DoubleShift: clipboard empty after copy, nothing to convert", 15s))
        << program->output();
    // The window's own copy of its selection, once it has woken up: then the user's again.
    ASSERT_TRUE(xsession::waitUntil(
        [&] { return program->window.cursor().has_value() && program->window.cursor()->selectionLength == 0; }, 10s));
    EXPECT_TRUE(xsession::waitUntil([&] { return other->clipboardText() == "mine"; }, 5s))
        << other->clipboardText().value_or("(none)") << "\n"
        << program->output();
    EXPECT_EQ(text(), "ghbdtn");
}

/// A new keymap while the converted word is being typed (setxkbmap, as a layout switcher or the
/// desktop's settings run it): the word comes out in the letters it was converted to, or the
/// conversion stops and says so; it is never damaged and called complete.
class KeymapChangedDuringTheTyping : public Safety, public ::testing::WithParamInterface<const char*> {};

TEST_P(KeymapChangedDuringTheTyping, TheWordComesOutWholeInItsLetters) {
    start();
    std::string word, converted;
    for (int i = 0; i < 25; ++i) {
        word += "ghbdtnvb";
        converted += "приветми";
    }
    program->window.command("text ok ");
    typeWord(word);
    program->user.doubleShift();
    // Once some of the new letters are in the field.
    ASSERT_TRUE(xsession::waitUntil([&] { return text().find("прив") != std::string::npos; }, 10s, 1ms))
        << text() << "\n"
        << program->output();
    auto& setxkbmap = program->session.spawn({"setxkbmap", "-layout", GetParam()});
    ASSERT_TRUE(setxkbmap.waitForExit(20s));
    ASSERT_TRUE(xsession::waitUntil(
        [&] { return logged("DoubleShift: buffer conversion complete") || logged("the conversion is not complete"); },
        20s))
        << program->output();
    if (logged("DoubleShift: buffer conversion complete")) {
        EXPECT_TRUE(program->window.waitForText("ok " + converted)) << text() << "\n" << program->output();
        return;
    }
    // Stopped: nothing before the word is erased, and what it typed are the word's own letters
    // but for the one key on its way as the keymap changed, which the new keymap may have read
    // differently (only a grab through the word could keep it out, and some applications lose
    // keys sent while the server is grabbed).
    EXPECT_TRUE(logged("X11: the keymap changed during the conversion; the rest is not typed")) << program->output();
    std::string field = text();
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            const auto now = text();
            const bool settled = now == field;
            field = now;
            return settled;
        },
        10s, 300ms));
    ASSERT_TRUE(field.starts_with("ok ")) << field;
    const auto typed = text::characters(field.substr(3));
    std::string letters;
    for (std::size_t i = 0; i + 1 < typed.size(); ++i) letters += typed[i].utf8();
    EXPECT_TRUE(converted.starts_with(letters)) << field << "\n" << program->output();
}

INSTANTIATE_TEST_SUITE_P(NewLayouts, KeymapChangedDuringTheTyping, ::testing::Values("ru,us", "us,ua", "us"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), ',', '_');
                             return name;
                         });

/// The user clicks into the text, or another window takes the focus, while the converted word is
/// being typed: the rest must not go where the caret or the focus went. The click comes from the
/// nested server's mouse, a device of its own like the user's.
TEST_F(Safety, AClickDuringTheTypingStopsIt) {
    start({.realKeyboard = true});
    xsession::XUser mouse(program->session.keyboardDisplay());
    std::string word, converted;
    for (int i = 0; i < 40; ++i) {
        word += "ghbdtnvb";
        converted += "приветми";
    }
    program->window.command("text ok ");
    typeWord(word);
    program->user.doubleShift();
    ASSERT_TRUE(program->waitForLog("DoubleShift: replacing with")) << program->output();
    // The field tells of its text only between two of the program's keys: clicked as the typing goes on.
    std::this_thread::sleep_for(150ms);
    const auto frame = program->user.windowGeometry(program->window.window());
    mouse.click(frame.x + 20, frame.y + frame.height / 2);
    ASSERT_TRUE(xsession::waitUntil(
        [&] { return logged("the rest is not typed") || logged("buffer conversion complete"); }, 10s))
        << program->output();
    // What was typed stays at the end, where the word was, and nothing more comes.
    std::string field = text();
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            const auto now = text();
            const bool settled = now == field;
            field = now;
            return settled;
        },
        10s, 300ms));
    ASSERT_TRUE(field.starts_with("ok ")) << field;
    const auto rest = field.substr(3);
    EXPECT_TRUE(converted.starts_with(rest) || word.starts_with(rest)) << field;
    EXPECT_TRUE(logged("the rest is not typed"));
    EXPECT_TRUE(program->waitForLog("the conversion is not complete"));
    EXPECT_FALSE(logged("buffer conversion complete"));
}

TEST_F(Safety, AnotherWindowTakingTheFocusDuringTheTypingGetsNoneOfIt) {
    start();
    xsession::TestWindowDriver other(program->session, PARLIVOX_TESTWINDOW_PATH, {.title = "Other"});
    ASSERT_TRUE(program->user.activate(program->window.window()));
    std::string word;
    for (int i = 0; i < 40; ++i) word += "ghbdtnvb";
    program->window.command("text ok ");
    typeWord(word);
    program->user.doubleShift();
    ASSERT_TRUE(program->waitForLog("DoubleShift: replacing with")) << program->output();
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(program->user.activate(other.window()));
    ASSERT_TRUE(program->waitForLog("DoubleShift: ", 10s));
    EXPECT_TRUE(xsession::waitUntil(
        [&] {
            return !logged("DoubleShift: replacing") || logged("conversion complete") ||
                   logged("the rest is not typed");
        },
        10s));
    EXPECT_EQ(other.text().value_or(""), "") << program->output();
}

TEST(SafetyOnShutdown, ASignalDuringALongConversionLetsItFinishAndFreesTheKeyboard) {
    // SIGQUIT is what Ctrl+\ in a terminal sends.
    for (const int signal : {SIGTERM, SIGINT, SIGQUIT}) {
        test::ProgramOnDesktop desktop({.realKeyboard = true});
        ASSERT_TRUE(desktop.waitForLog("Layout: initial layout is English"));
        xsession::XUser keyboard(desktop.session.keyboardDisplay());
        std::string word;
        for (int i = 0; i < 50; ++i) word += "ghbdtnvb";  // 400 letters
        keyboard.type(word);
        ASSERT_TRUE(desktop.waitForLog("-> \"" + word + "\"", 60s)) << desktop.output().substr(0, 2000);
        keyboard.doubleShift();
        ASSERT_TRUE(desktop.waitForLog("DoubleShift: replacing with", 10s));
        ASSERT_TRUE(desktop.parlivox.signal(signal));
        const auto status = desktop.parlivox.waitForExit(30s);
        ASSERT_TRUE(status) << signal;
        EXPECT_EQ(*status, ExitStatus::exitedWith(0)) << signal << "\n" << desktop.output().substr(0, 4000);
        for (const auto& line : desktop.parlivox.stderrLines()) {
            EXPECT_EQ(line.find("Sanitizer"), std::string::npos) << line;
            EXPECT_EQ(line.find("runtime error"), std::string::npos) << line;
        }
        std::string converted;
        for (int i = 0; i < 50; ++i) converted += "приветми";
        ASSERT_TRUE(desktop.window.waitForText(converted))
            << signal << ": " << desktop.window.text().value_or("") << "\n"
            << desktop.output().substr(desktop.output().size() > 3000 ? desktop.output().size() - 3000 : 0);
        // The keyboard is free again and no modifier is left down: a key reaches the window as typed.
        keyboard.tapKeyNamed("AB02");
        EXPECT_TRUE(desktop.window.waitForText(converted + "ч"))
            << signal << ": " << desktop.window.text().value_or("");
    }
}

}  // namespace
}  // namespace parlivox
