// SPDX-License-Identifier: GPL-3.0-or-later
// The phrase in the program on a private X server: its test window, XTest as the keyboard, and a
// real keyboard on a nested server for keys typed on during a conversion.

#include "support/desktop/ProgramOnDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace parlivox {
namespace {

using namespace std::chrono_literals;

/// Everything the phrase does on X11, one program and one window for all of it. The window is on
/// the accessibility bus, as for a user whose desktop has it on: the program reads the field.
class ParlivoxPhrase : public ::testing::Test, protected test::ProgramOnDesktop {
protected:
    ParlivoxPhrase() : ProgramOnDesktop({.bus = xsession::Bus::accessibility}) {}
    void SetUp() override { ASSERT_TRUE(waitForLog("Layout: initial layout is English")) << output(); }

    /// An empty field in the first layout; Escape ends whatever phrase was typed before.
    void fresh() {
        user.tapKeyNamed("ESC");
        window.command("text ");
        ASSERT_TRUE(window.waitForText(""));
        if (user.lockedGroup() != 0) user.lockGroup(0);
    }
    /// The gesture, then everything it sets off.
    void phraseShift() {
        const auto from = parlivox.lineCount();
        user.phraseShift();
        awaitEnd(from);
    }
    void awaitEnd(std::size_t from) {
        ASSERT_TRUE(parlivox.waitForLine(
            xsession::Process::Stream::output,
            [](const std::string& line) {
                return line.find("conversion complete") != std::string::npos ||
                       line.find("nothing to convert") != std::string::npos ||
                       line.find("nothing converted") != std::string::npos;
            },
            10s, from))
            << output();
    }
    std::size_t countFrom(std::size_t from, std::string_view text) const {
        const auto lines = parlivox.stdoutLines();
        std::size_t count = 0;
        for (std::size_t i = from; i < lines.size(); ++i) count += lines[i].find(text) != std::string::npos;
        return count;
    }
};

TEST_F(ParlivoxPhrase, EveryCaseInTheTestWindow) {
    {
        SCOPED_TRACE("a three-word phrase and back");
        fresh();
        user.type("ghbdtn rfr ltkf");
        ASSERT_TRUE(waitForLog("-> \"ltkf\"")) << output();
        phraseShift();
        EXPECT_TRUE(window.waitForText("привет как дела")) << window.text().value_or("") << "\n" << output();
        EXPECT_EQ(user.lockedGroup(), 1u);
        phraseShift();
        EXPECT_TRUE(window.waitForText("ghbdtn rfr ltkf")) << window.text().value_or("");
        EXPECT_EQ(user.lockedGroup(), 0u);
    }
    {
        SCOPED_TRACE("typed in Russian");
        fresh();
        user.lockGroup(1);
        ASSERT_TRUE(xsession::waitUntil([&] { return user.lockedGroup() == 1u; }, 5s));
        const auto from = parlivox.lineCount();
        user.type("руддщ цщкдв");
        ASSERT_TRUE(window.waitForText("руддщ цщкдв"));
        ASSERT_TRUE(parlivox.waitForLine(
            xsession::Process::Stream::output,
            [](const std::string& line) { return line.find("-> \"цщкдв\"") != std::string::npos; }, 10s, from));
        phraseShift();
        EXPECT_TRUE(window.waitForText("hello world")) << window.text().value_or("");
        EXPECT_EQ(user.lockedGroup(), 0u);
    }
    {
        SCOPED_TRACE("after a click, only what follows it");
        fresh();
        user.type("ghbdtn ");
        ASSERT_TRUE(window.waitForText("ghbdtn "));
        const auto from = parlivox.lineCount();
        // Well right of the text: the caret stays at its end.
        const auto frame = user.windowGeometry(window.window());
        user.click(frame.x + frame.width - 20, frame.y + frame.height / 2);
        ASSERT_TRUE(parlivox.waitForLine(
            xsession::Process::Stream::output,
            [](const std::string& line) { return line.find("clearing due to mouse click") != std::string::npos; }, 10s,
            from))
            << output();
        user.type("rfr ltkf");
        ASSERT_TRUE(window.waitForText("ghbdtn rfr ltkf")) << window.text().value_or("");
        ASSERT_TRUE(parlivox.waitForLine(
            xsession::Process::Stream::output,
            [](const std::string& line) { return line.find("-> \"ltkf\"") != std::string::npos; }, 10s, from));
        phraseShift();
        EXPECT_TRUE(window.waitForText("ghbdtn как дела")) << window.text().value_or("");
    }
    {
        SCOPED_TRACE("after Backspaces");
        fresh();
        user.type("ghbdtn rfr ltkfx");
        ASSERT_TRUE(window.waitForText("ghbdtn rfr ltkfx"));
        for (int i = 0; i < 7; ++i) user.tapKeyNamed("BKSP");
        ASSERT_TRUE(window.waitForText("ghbdtn rf")) << window.text().value_or("");
        const auto from = parlivox.lineCount();
        user.type("r ltkf");
        ASSERT_TRUE(parlivox.waitForLine(
            xsession::Process::Stream::output,
            [](const std::string& line) { return line.find("-> \"ltkf\"") != std::string::npos; }, 10s, from));
        phraseShift();
        EXPECT_TRUE(window.waitForText("привет как дела")) << window.text().value_or("");
    }
    {
        SCOPED_TRACE("300 characters");
        fresh();
        std::string typed, converted;
        for (int i = 0; i < 50; ++i) {
            typed += "ghbdt ";
            converted += "приве ";
        }
        const auto from = parlivox.lineCount();
        user.type(typed);
        ASSERT_TRUE(window.waitForText(typed, 30s));
        ASSERT_TRUE(parlivox.waitForLine(
            xsession::Process::Stream::output,
            [](const std::string& line) { return line.find("-> \"ghbdt \"") != std::string::npos; }, 10s, from));
        // Each of the 50 words buffered: the last one's space is the 300th key.
        ASSERT_TRUE(xsession::waitUntil([&] { return countFrom(from, "-> \"ghbdt \"") == 50; }, 30s)) << output();
        phraseShift();
        EXPECT_TRUE(window.waitForText(converted, 30s)) << window.text().value_or("") << "\n" << output();
    }
    {
        SCOPED_TRACE("nothing typed");
        fresh();
        window.command("text ghbdtn");
        ASSERT_TRUE(window.waitForText("ghbdtn"));
        const auto from = parlivox.lineCount();
        phraseShift();
        EXPECT_EQ(countFrom(from, "DoubleShift: phrase empty, nothing to convert"), 1u) << output();
        EXPECT_EQ(countFrom(from, "clipboard"), 0u) << "no copy";
        EXPECT_EQ(window.text(), "ghbdtn");
    }
}

TEST(ParlivoxPhraseInAPasswordField, NothingTypedThereIsKeptOrLogged) {
    test::ProgramOnDesktop program({.bus = xsession::Bus::accessibility},
                                   {.field = xsession::TestWindowOptions::Field::password});
    ASSERT_TRUE(program.waitForLog("Layout: initial layout is English")) << program.output();
    program.user.type("ghbdtn rfr ltkf");
    program.user.phraseShift();
    program.user.type("x");
    ASSERT_TRUE(program.window.waitForText("ghbdtn rfr ltkfx"));
    // A plain field next: the first key the program hears there comes after all the others.
    xsession::TestWindowDriver plain(program.session, PARLIVOX_TESTWINDOW_PATH, {.title = "Plain"});
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            program.user.type("q");
            return program.waitForLog("Buffer: append 'q'", 300ms).has_value();
        },
        5s))
        << program.output();
    for (const auto& line : program.parlivox.stdoutLines()) {
        for (const char* heard : {"ghbdtn", "rfr", "ltkf", "'g'", "Shift:", "DoubleShift"})
            EXPECT_EQ(line.find(heard), std::string::npos) << line;
    }
}

TEST(ParlivoxPhraseWithPause, PauseConvertsTheWordAndShiftPauseThePhrase) {
    test::ProgramOnDesktop program({}, {}, "conversionKey=pause");
    ASSERT_TRUE(program.waitForLog("Layout: initial layout is English")) << program.output();
    program.user.type("ghbdtn rfr ltkf");
    ASSERT_TRUE(program.waitForLog("-> \"ltkf\"")) << program.output();
    program.user.tapKeyNamed("PAUS");
    EXPECT_TRUE(program.window.waitForText("ghbdtn rfr дела")) << program.window.text().value_or("");
    ASSERT_TRUE(program.waitForLog("DoubleShift: buffer conversion complete")) << program.output();
    program.user.holdShift();
    program.user.tapKeyNamed("PAUS");
    program.user.releaseShift();
    EXPECT_TRUE(program.window.waitForText("привет как ltkf")) << program.window.text().value_or("");
    // Not the conversion key now: a double Shift converts nothing.
    ASSERT_TRUE(program.waitForLog("DoubleShift: phrase conversion complete")) << program.output();
    const auto from = program.parlivox.lineCount();
    program.user.doubleShift();
    program.user.type("ч");
    ASSERT_TRUE(program.window.waitForText("привет как ltkfч")) << program.window.text().value_or("");
    const auto lines = program.parlivox.stdoutLines();
    for (std::size_t i = from; i < lines.size(); ++i) EXPECT_EQ(lines[i].find("DOUBLE SHIFT"), std::string::npos);
}

/// On a nested server whose keyboard is a real input device, held by the program during a
/// conversion as XTest keys never are.
class ParlivoxPhraseOnARealKeyboard : public ::testing::TestWithParam<int>, protected test::ProgramOnDesktop {
protected:
    ParlivoxPhraseOnARealKeyboard() : ProgramOnDesktop({.realKeyboard = true}), keyboard(session.keyboardDisplay()) {}
    void SetUp() override { ASSERT_TRUE(waitForLog("Layout: initial layout is English")) << output(); }

    xsession::XUser keyboard;
};

TEST_P(ParlivoxPhraseOnARealKeyboard, KeysTypedOnDuringItsConversionFollowIt) {
    const auto offset = std::chrono::milliseconds(GetParam());
    keyboard.type("ghbdtn rfr ltkf", 5ms);
    ASSERT_TRUE(waitForLog("-> \"ltkf\"")) << output();
    keyboard.phraseShift();
    // Typing on as a person does, for the layout the gesture chose.
    std::this_thread::sleep_for(offset);
    keyboard.type(" nt,z", 8ms);
    EXPECT_TRUE(window.waitForText("привет как дела тебя"))
        << "typed " << offset.count() << " ms after the gesture: " << window.text().value_or("") << "\n"
        << output();
    ASSERT_TRUE(waitForLog("DoubleShift: phrase conversion complete")) << output();
    // And back, with the same gesture.
    keyboard.phraseShift();
    EXPECT_TRUE(window.waitForText("ghbdtn rfr ltkf nt,z")) << window.text().value_or("") << "\n" << output();
}

INSTANTIATE_TEST_SUITE_P(MillisecondsAfterTheGesture, ParlivoxPhraseOnARealKeyboard, ::testing::Values(0, 30, 100));

}  // namespace
}  // namespace parlivox
