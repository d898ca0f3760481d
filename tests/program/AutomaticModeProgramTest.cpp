// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/ProgramOnDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace parlivox {
namespace {

using namespace std::chrono_literals;

/// `parlivox --log` with the automatic mode on, on a private X desktop with the tests' text window
/// in front (a password field for some), or a nested server whose keyboard is a real device.
class AutomaticModeProgram : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared. The configuration must exist before
    // settings() fills it in the last initialiser, and the text window is set up before the
    // program starts.
    explicit AutomaticModeProgram(xsession::PrivateDesktopOptions options = {},
                                  xsession::TestWindowOptions windowOptions = {})
        : session(std::move(options)),
          user(session.display()),
          window(session, PARLIVOX_TESTWINDOW_PATH, std::move(windowOptions)),
          parlivox(session.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, settings())) {}

    // A failed assertion here keeps the test body from running, so no test types before the
    // program has adopted its layout.
    void SetUp() override { ASSERT_TRUE(waitForLog("Layout: initial layout is English")) << output(); }

    // Writes the file as well as returning the environment, so it has to run before the program is
    // spawned.
    xsession::Environment settings() {
        config.write("parlivox/parlivox.conf", "[General]\nshowWelcomeOnLaunch=false\nautoConvert=true\n");
        return config.environment();
    }
    std::optional<std::string> waitForLog(std::string_view text, std::chrono::milliseconds timeout = 10s) const {
        return parlivox.waitForOutput(text, timeout);
    }
    std::string output() const { return test::outputOf(parlivox); }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    std::size_t countLog(std::string_view text) const {
        std::size_t count = 0;
        for (const auto& line : parlivox.stdoutLines()) count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // Gives an empty string when the file does not exist, so a missing list and an empty one look
    // alike.
    std::string neverConvertList() const {
        std::ifstream in(config.path() / "parlivox" / "exceptions.txt");
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Declared before the session so that it is destroyed after it.
    xsession::ConfigHome config;
    xsession::PrivateDesktop session;
    xsession::XUser user;
    xsession::TestWindowDriver window;
    xsession::Process& parlivox;
};

TEST_F(AutomaticModeProgram, ASentenceTypedFromAWrongStartEndsAsMeant) {
    // The same keys give "привет" on the Russian layout. The space ends the word and must still
    // follow it after the conversion.
    user.type("ghbdtn ");
    ASSERT_TRUE(window.waitForText("привет ")) << window.text().value_or("") << "\n" << output();
    ASSERT_TRUE(waitForLog("Auto: buffer conversion complete")) << output();
    EXPECT_EQ(user.lockedGroup(), 1u);
    // The same keys on: the layout is Russian now.
    user.type("как дела, ", 20ms);
    EXPECT_TRUE(window.waitForText("привет как дела, ")) << window.text().value_or("") << "\n" << output();
    EXPECT_TRUE(waitForLog("Auto: keeping \"дела,\"")) << output();
    // Still one: the later words came out in Russian by themselves and were kept, not converted.
    EXPECT_EQ(countLog("Auto: buffer conversion complete"), 1u) << output();
}

TEST_F(AutomaticModeProgram, ADoubleShiftRightAfterItUndoesItAndTheWordIsNeverConvertedAgain) {
    user.type("ghbdtn ");
    ASSERT_TRUE(window.waitForText("привет ")) << window.text().value_or("") << "\n" << output();
    ASSERT_TRUE(waitForLog("Auto: buffer conversion complete")) << output();
    // Sent only once the conversion is logged as complete, so that it undoes a finished conversion
    // and does not fall into a running one.
    user.doubleShift();
    ASSERT_TRUE(window.waitForText("ghbdtn ")) << window.text().value_or("") << "\n" << output();
    ASSERT_TRUE(waitForLog("Auto: \"ghbdtn\" will not be converted again")) << output();
    // The whole file is compared, so the word must be there once and nothing else with it.
    EXPECT_EQ(neverConvertList(), "ghbdtn\n");
    // Undoing also brings the first layout back; without that the keys typed next would give
    // Russian letters instead of "ghbdtn".
    EXPECT_EQ(user.lockedGroup(), 0u);
    user.type("ghbdtn ");
    ASSERT_TRUE(waitForLog("Auto: keeping \"ghbdtn\" (on the never-convert list)")) << output();
    EXPECT_EQ(window.text(), "ghbdtn ghbdtn ");
}

TEST_F(AutomaticModeProgram, ATerminalIsLeftAlone) {
    // Its text is a command line: "ls" and "cd" would be "ды" and "св" otherwise.
    user.type("q");
    // Makes sure the program hears the keys and has a letter buffered before the terminal takes
    // the focus.
    ASSERT_TRUE(waitForLog("-> \"q\"")) << output();
    const auto file = (config.path() / "line").string();
    // The shell reads one line and writes it without a newline, so the file holds just what the
    // terminal received.
    auto& terminal = session.spawn({"xterm", "-u8", "-e", "sh", "-c", "read line; printf %s \"$line\" > " + file},
                                   {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(waitForLog("Buffer: clearing due to app switch", 10s)) << output();
    user.type("ghbdtn");
    ASSERT_TRUE(waitForLog("-> \"ghbdtn\"")) << output();
    user.type(" ls");
    ASSERT_TRUE(waitForLog("-> \"ls\"")) << output();
    // Return completes the read. The shell then writes the file and exits, and xterm with it, so
    // the file is read only after that exit.
    user.tapKeyNamed("RTRN");
    ASSERT_TRUE(terminal.waitForExit(5s));
    std::ifstream written(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "ghbdtn ls");
    // Counted over the whole log, so not even a decision to keep a word may have been logged.
    EXPECT_EQ(countLog("Auto:"), 0u) << output();
    EXPECT_EQ(user.lockedGroup(), 0u);
}

class AutomaticModeInAPasswordField : public AutomaticModeProgram {
protected:
    // A password field is known as one through the accessibility bus.
    AutomaticModeInAPasswordField() : AutomaticModeProgram({.bus = xsession::Bus::accessibility}) {}
};

TEST_F(AutomaticModeInAPasswordField, LeavesItAlone) {
    user.type("q");
    ASSERT_TRUE(waitForLog("-> \"q\"")) << output();
    // The user goes to a password dialog and types there.
    xsession::TestWindowDriver secret(session, PARLIVOX_TESTWINDOW_PATH,
                                      {.field = xsession::TestWindowOptions::Field::password, .title = "Secret"});
    ASSERT_TRUE(user.activate(secret.window()));
    ASSERT_TRUE(waitForLog("Buffer: clearing due to app switch")) << output();
    // Taken after the switch and before the typing, so the check at the end covers each line
    // logged from the first key in the password field on.
    const auto before = parlivox.lineCount();
    user.type("ghbdtn ");
    // Six Latin letters and a space are 7 bytes. Converted to Cyrillic they would be 13 in UTF-8,
    // so a conversion would fail this wait too.
    ASSERT_TRUE(xsession::waitUntil([&] { return secret.text().value_or("").size() == 7; }, 10s));
    // The plain window again: once a key typed there is heard, every key before it has been handled.
    ASSERT_TRUE(user.activate(window.window()));
    // A single key might come before the program listens to this window again, so it is typed anew
    // after each 300 ms without an answer.
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            user.type("q");
            return waitForLog("Buffer: append 'q'", 300ms).has_value();
        },
        10s))
        << output();
    EXPECT_EQ(secret.text(), "ghbdtn ");
    EXPECT_EQ(user.lockedGroup(), 0u);
    const auto lines = parlivox.stdoutLines();
    // The letters typed into the plain window are logged in this range too; they contain neither
    // text and pass.
    for (std::size_t i = before; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find("Auto:"), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].find("ghbdtn"), std::string::npos) << lines[i];
    }
}

/// A real keyboard (the nested server's), typing on at a person's pace through the conversion.
class AutomaticModeOnARealKeyboard : public AutomaticModeProgram {
protected:
    // The base class is built first, so the session is already running when its keyboard display
    // is asked for. The inherited user stays connected to the inner display, while this one types
    // on the outer.
    AutomaticModeOnARealKeyboard()
        : AutomaticModeProgram({.realKeyboard = true}), keyboard(session.keyboardDisplay()) {}
    xsession::XUser keyboard;
};

TEST_F(AutomaticModeOnARealKeyboard, ASentenceTypedFromAWrongStartEndsAsMeant) {
    // Punctuation moves with the layout as well: the key that gives "?" with Shift and "/" without
    // gives "," and "." in Russian, so "Ghbdtn?" is meant as "Привет," and "ctqxfc/" as "сейчас.".
    keyboard.type("Ghbdtn? rfr ltkf ctqxfc/ ", 60ms);
    EXPECT_TRUE(window.waitForText("Привет, как дела сейчас. ", 15s)) << window.text().value_or("") << "\n" << output();
    // Only the first word needs converting; the keys after it already type Russian once the layout
    // has changed.
    EXPECT_EQ(countLog("Auto: buffer conversion complete"), 1u) << output();
}

}  // namespace
}  // namespace parlivox
