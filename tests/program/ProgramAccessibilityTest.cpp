// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/desktop/ProgramOnDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace parlivox {
namespace {

using namespace std::chrono_literals;
using xsession::Bus;
using xsession::Process;
using xsession::TestWindowOptions;

/// `parlivox --log` on a private desktop with a session bus and, unless told otherwise, the
/// accessibility bus; the tests' text window in front.
class ParlivoxAccessibility : public ::testing::Test {
protected:
    void start(TestWindowOptions window = {}, Bus bus = Bus::accessibility) {
        desktop_.emplace(xsession::PrivateDesktopOptions{.bus = bus}, std::move(window));
        ASSERT_TRUE(waitForLog("Layout: initial layout is English")) << output();
    }

    std::optional<std::string> waitForLog(std::string_view text, std::chrono::milliseconds timeout = 10s) {
        return desktop_->waitForLog(text, timeout);
    }
    bool logHas(std::string_view text) {
        const auto lines = parlivox().stdoutLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& line) { return line.find(text) != std::string::npos; });
    }
    std::string output() { return desktop_ ? desktop_->output() : ""; }
    /// Puts a text in the field and selects part of it, in the field's own UTF-16 units.
    void selectIn(const std::string& text, int start, int length) {
        window().command("text " + text);
        window().command("select " + std::to_string(start) + " " + std::to_string(length));
    }

    xsession::PrivateDesktop& session() { return desktop_->session; }
    xsession::XUser& user() { return desktop_->user; }
    xsession::TestWindowDriver& window() { return desktop_->window; }
    Process& parlivox() { return desktop_->parlivox; }

private:
    std::optional<test::ProgramOnDesktop> desktop_;
};

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(ParlivoxAccessibility, ConvertsTheSelectionOfALineEditAndRestoresTheClipboard) {
    start();
    // The clipboard as another program sees it, before and after.
    xsession::TestWindowDriver reader(session(), PARLIVOX_TESTWINDOW_PATH, {.title = "Reader"});
    ASSERT_TRUE(user().activate(window().window()));
    window().command("clipboard-set-rich");
    const auto before = sorted(reader.command("clipboard-dump"));
    selectIn("Dear ghbdtn!", 5, 6);
    user().doubleShift();
    ASSERT_TRUE(window().waitForText("Dear привет!")) << window().text().value_or("") << "\n" << output();
    EXPECT_TRUE(waitForLog("Selection: got text via kAXSelectedTextAttribute")) << output();
    EXPECT_TRUE(waitForLog("DoubleShift: selection conversion complete")) << output();
    EXPECT_EQ(sorted(reader.command("clipboard-dump")), before);
    EXPECT_EQ(user().lockedGroup(), 1u);
}

TEST_F(ParlivoxAccessibility, ConvertsTheSelectionOfAMultiLineEditor) {
    start({.field = TestWindowOptions::Field::multiline});
    selectIn("first line\\nghbdtn vbh\\nlast", 11, 10);
    user().doubleShift();
    EXPECT_TRUE(window().waitForText("first line\nпривет мир\nlast")) << window().text().value_or("") << "\n"
                                                                      << output();
    EXPECT_TRUE(waitForLog("Selection: got text via kAXSelectedTextAttribute")) << output();
}

TEST_F(ParlivoxAccessibility, ConvertsTheSelectionOfAGtkEntry) {
    start();
    // zenity's entry comes up with its text selected and prints it when the dialog is accepted.
    auto& zenity = session().spawn({"zenity", "--entry", "--entry-text=ghbdtn"});
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            const auto active = user().activeWindow();
            return active != XCB_NONE && active != window().window() && user().hasFocus(active);
        },
        10s));
    // Until zenity answers the accessibility bus, its field may be a password field and the
    // program hears no key there; a user whose double Shift went unheard taps again.
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            user().doubleShift();
            return waitForLog("Shift: DOUBLE SHIFT DETECTED!", 1s).has_value();
        },
        10s))
        << output();
    ASSERT_TRUE(waitForLog("DoubleShift: selection conversion complete", 10s)) << output();
    user().tapKeyNamed("RTRN");
    ASSERT_TRUE(zenity.waitForExit(5s));
    EXPECT_EQ(zenity.stdoutLines(), std::vector<std::string>{"привет"}) << output();
}

TEST_F(ParlivoxAccessibility, ASelectionWithEmojiAndCombiningMarksKeepsThem) {
    start();
    // "ghbdtn😀é" with a decomposed é: 6 + 2 + 2 UTF-16 units after "x ".
    selectIn("x ghbdtn😀e\u0301 y", 2, 10);
    user().doubleShift();
    EXPECT_TRUE(window().waitForText("x привет😀e\u0301 y")) << window().text().value_or("") << "\n" << output();
    EXPECT_TRUE(waitForLog("DoubleShift: selection detected: \"ghbdtn😀e\u0301\"")) << output();
}

/// The lines of the log that contain `text`.
std::vector<std::string> linesWith(const std::vector<std::string>& log, std::string_view text) {
    std::vector<std::string> found;
    for (const auto& line : log)
        if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
}

TEST_F(ParlivoxAccessibility, APasswordFieldsKeysAreNeverWatched) {
    start({.field = TestWindowOptions::Field::password});
    window().command("clipboard-set-text keep me");
    const auto clipboard = window().command("clipboard-dump");
    user().type("ghbdtn");
    user().doubleShift();
    user().type("x");
    ASSERT_TRUE(window().waitForText("ghbdtnx"));

    // A plain field next: the first key the program hears there comes after all the others.
    xsession::TestWindowDriver plain(session(), PARLIVOX_TESTWINDOW_PATH, {.title = "Plain"});
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            user().type("q");
            return waitForLog("Buffer: append 'q'", 300ms).has_value();
        },
        5s))
        << output();
    const auto log = parlivox().stdoutLines();
    for (const auto& line : linesWith(log, "Buffer:")) EXPECT_NE(line.find("append 'q'"), std::string::npos) << line;
    EXPECT_TRUE(linesWith(log, "Shift:").empty()) << output();
    EXPECT_TRUE(linesWith(log, "DoubleShift").empty()) << output();
    EXPECT_TRUE(linesWith(log, "ghbdtn").empty()) << output();
    EXPECT_EQ(window().command("clipboard-dump"), clipboard);
}

TEST_F(ParlivoxAccessibility, APasswordFieldBackInFrontIsStillUnwatched) {
    start({.field = TestWindowOptions::Field::password});
    xsession::TestWindowDriver plain(session(), PARLIVOX_TESTWINDOW_PATH, {.title = "Plain"});
    // The program hears of the new focus from AT-SPI a moment after the window has it: keys typed
    // before that are still the password field's.
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            user().type("q");
            return waitForLog("Buffer: append 'q'", 300ms).has_value();
        },
        10s))
        << output();
    ASSERT_TRUE(user().activate(window().window()));
    ASSERT_TRUE(waitForLog("Buffer: clearing due to app switch")) << output();
    user().type("ghbdtn");
    ASSERT_TRUE(window().waitForText("ghbdtn"));
    // Back to the plain field: the first key heard there shows the program had its turn.
    ASSERT_TRUE(user().activate(plain.window()));
    ASSERT_TRUE(xsession::waitUntil(
        [&] {
            user().type("w");
            return waitForLog("Buffer: append 'w'", 300ms).has_value();
        },
        5s))
        << output();
    EXPECT_TRUE(linesWith(parlivox().stdoutLines(), "ghbdtn").empty()) << output();
    EXPECT_TRUE(linesWith(parlivox().stdoutLines(), "'g'").empty()) << output();
}

TEST_F(ParlivoxAccessibility, KeysTypedWhileAnotherProgramHoldsTheKeyboardAreNotWatched) {
    start();
    ASSERT_EQ(window().command("grab").back(), "ok grab 0");
    user().type("ghbdtn");
    user().doubleShift();
    window().command("ungrab");
    user().type("q");
    ASSERT_TRUE(waitForLog("Buffer: append 'q' [English] -> \"q\"")) << output();
    const auto log = parlivox().stdoutLines();
    EXPECT_EQ(linesWith(log, "Buffer:").size(), 1u) << output();
    EXPECT_TRUE(linesWith(log, "Shift:").empty()) << output();
}

TEST_F(ParlivoxAccessibility, AStuckApplicationCostsADeadlineAndNothingMore) {
    start();
    user().type("ghbdtn");
    ASSERT_TRUE(waitForLog("-> \"ghbdtn\"")) << output();
    ASSERT_EQ(window().command("freeze 2500").back(), "ok freeze");
    user().doubleShift();
    // The window cannot answer: the request gives up, and the typed word is converted all the same
    // (the keys wait in the window's queue until it wakes up).
    ASSERT_TRUE(waitForLog("Selection: failed to get focused element (-25204)", 10s)) << output();
    ASSERT_TRUE(waitForLog("DoubleShift: buffer conversion complete", 10s)) << output();
    ASSERT_TRUE(window().waitForText("привет", 10s)) << window().text().value_or("") << "\n" << output();
    // Still working once it is back.
    user().doubleShift();
    EXPECT_TRUE(window().waitForText("ghbdtn", 10s)) << window().text().value_or("") << "\n" << output();
}

TEST_F(ParlivoxAccessibility, WithoutTheAccessibilityBusTheCopyFallbackConverts) {
    start({}, Bus::session);
    selectIn("ghbdtn", 0, 6);
    user().doubleShift();
    EXPECT_TRUE(window().waitForText("привет")) << window().text().value_or("") << "\n" << output();
    EXPECT_TRUE(waitForLog("DoubleShift: clipboard-based conversion complete")) << output();
}

TEST_F(ParlivoxAccessibility, AWindowWithoutAccessibilityFallsBackToCopying) {
    start({.accessible = false});
    selectIn("ghbdtn", 0, 6);
    user().doubleShift();
    EXPECT_TRUE(window().waitForText("привет")) << window().text().value_or("") << "\n" << output();
    EXPECT_TRUE(waitForLog("Selection: failed to get focused element")) << output();
    EXPECT_TRUE(waitForLog("DoubleShift: clipboard-based conversion complete")) << output();
}

}  // namespace
}  // namespace parlivox
