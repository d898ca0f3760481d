// SPDX-License-Identifier: GPL-3.0-or-later
// The automatic mode inside a real fcitx5, on a private X11 and a headless sway desktop, typed on as
// a user types: one session and one window per desktop, every case in it.

#include "support/fcitx5/FcitxSession.h"

#include "platform/KeyCodes.h"
#include "tools/xsession/FieldReaders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>

namespace parlivox::fcitx5::testing {
namespace {

namespace K = platform::KeyCodes;
using Desktop = std::tuple<DisplayServer, Toolkit>;

// The X11 keysym of Return, which keyPresses() is asked to count.
constexpr unsigned returnKeysym = 0xff0d;

// Each test gets its own session and window: SetUp() starts fcitx5, opens the window, then turns
// the automatic mode on through the settings file and waits until the log confirms it. Tests type
// through keyboard(), read the field through window(), and tell what the engine decided from its
// "Auto:" log lines.
class Fcitx5AutomaticModeTest : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        session_ = std::make_unique<FcitxSession>(FcitxSession::Options{.server = std::get<0>(GetParam())});
        window_ = session_->openWindow(std::get<1>(GetParam()));
        // Taken before the file is written, so the wait below sees only lines that follow the
        // change.
        const auto from = session_->logLineCount();
        const auto file = session_->configHome() / "parlivox" / "parlivox.conf";
        std::filesystem::create_directories(file.parent_path());
        // As the program writes it: a new file put in place.
        std::ofstream(file.string() + ".new") << "[General]\nautoConvert=true\n";
        // The temporary stream above closed at the end of its statement, so the text is written
        // out before the rename puts it in place.
        std::filesystem::rename(file.string() + ".new", file);
        ASSERT_TRUE(session_->waitForLog("Settings: automatic conversion is on", 10s, from));
    }
    void TearDown() override {
        if (HasFailure() && session_) {
            for (const auto& line : session_->log()) std::cerr << line << '\n';
        }
        // The window goes first, as it was opened through the session.
        window_.reset();
        session_.reset();
    }

    FcitxSession& session() { return *session_; }
    ImWindow& window() { return *window_; }
    TestKeyboard& keyboard() { return session_->keyboard(); }

    /// An empty field in the English layout.
    void fresh() {
        keyboard().tap(TestKeyboard::physical(K::escape));
        window().command("text ");
        ASSERT_TRUE(window().waitForText(""));
        // The layout is selected only when another is active; the wait below covers both paths.
        if (session().currentInputMethod() != "keyboard-us") session().selectInputMethod("keyboard-us");
        ASSERT_TRUE(xsession::waitUntil([&] { return session().currentInputMethod() == "keyboard-us"; }, 5s));
    }
    // The whole exceptions file, or an empty string when it cannot be opened.
    std::string neverConvertList() {
        std::ifstream in(session().configHome() / "parlivox" / "exceptions.txt");
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    std::unique_ptr<FcitxSession> session_;
    std::unique_ptr<ImWindow> window_;
};

// The cases share one field and one session, so each begins with fresh(). The undo case must stay
// last: it leaves "ghbdtn" on the never-convert list, and the two before it need that word
// converted.
TEST_P(Fcitx5AutomaticModeTest, EveryCase) {
    {
        SCOPED_TRACE("a sentence typed from a wrong start, on through the conversion");
        fresh();
        const auto from = session().logLineCount();
        // The same keys on: the layout is Russian after the first word, and each word is judged.
        keyboard().type("ghbdtn rfr ltkf ");
        EXPECT_TRUE(window().waitForText("привет как дела ")) << window().text();
        EXPECT_TRUE(xsession::waitUntil([&] { return session().currentInputMethod() == "keyboard-ru"; }, 5s));
        EXPECT_TRUE(session().waitForLog("Auto: keeping \"как\"", 5s, from));
        EXPECT_TRUE(session().waitForLog("Auto: keeping \"дела\"", 5s, from));
    }
    {
        SCOPED_TRACE("Enter finishes a word, and reaches the field after it");
        // The layout was switched to English just before: the first word is the user's choice.
        fresh();
        keyboard().type("ok ghbdtn");
        ASSERT_TRUE(window().waitForText("ok ghbdtn")) << window().text();
        // Counted before the tap: one more press afterwards means Enter was neither swallowed nor
        // doubled.
        const auto returns = window().keyPresses(returnKeysym);
        keyboard().tap(TestKeyboard::physical(K::returnKey));
        EXPECT_TRUE(window().waitForText("ok привет")) << window().text();
        EXPECT_TRUE(xsession::waitUntil([&] { return window().keyPresses(returnKeysym) == returns + 1; }, 5s))
            << window().keyPresses(returnKeysym);
    }
    {
        SCOPED_TRACE("a double Shift right after undoes it, and the word is never converted again");
        fresh();
        const auto from = session().logLineCount();
        keyboard().type("ok ghbdtn ");
        ASSERT_TRUE(window().waitForText("ok привет ")) << window().text();
        // The text can show before the conversion has ended, and a Shift tapped before then would
        // count as typed during it.
        ASSERT_TRUE(session().waitForLog("Auto: buffer conversion complete", 10s, from));
        keyboard().doubleShift();
        EXPECT_TRUE(window().waitForText("ok ghbdtn ")) << window().text();
        ASSERT_TRUE(session().waitForLog("will not be converted again", 10s, from));
        // The whole file is compared, so an entry for "ok" or a second entry would fail too.
        EXPECT_EQ(neverConvertList(), "ghbdtn\n");
        // In the Russian layout the next keys would give "привет" directly, and the list would not
        // be tested.
        ASSERT_TRUE(xsession::waitUntil([&] { return session().currentInputMethod() == "keyboard-us"; }, 5s));
        keyboard().type("ghbdtn ");
        // The decision is awaited first: the field shows the typed word before it is judged, so
        // its text alone would prove nothing.
        EXPECT_TRUE(session().waitForLog("Auto: keeping \"ghbdtn\" (on the never-convert list)", 10s, from));
        EXPECT_TRUE(window().waitForText("ok ghbdtn ghbdtn ")) << window().text();
    }
}

TEST_P(Fcitx5AutomaticModeTest, APasswordFieldIsLeftAlone) {
    auto secret = session().openWindow(std::get<1>(GetParam()), {"--password"});
    const auto from = session().logLineCount();
    keyboard().type("ghbdtn ");
    EXPECT_TRUE(secret->waitForText("ghbdtn ")) << secret->text();
    // Checked once the field shows the trailing space, which ends a word. Kept words log "Auto:"
    // as well, so zero lines means the word was not even judged.
    EXPECT_EQ(session().countLog("Auto:", from), 0u);
    EXPECT_EQ(session().currentInputMethod(), "keyboard-us");
}

TEST_P(Fcitx5AutomaticModeTest, ATerminalIsLeftAlone) {
    // A real terminal, whose program takes every byte: a command line, a name, an option.
    xsession::TerminalRecording recording(session().configHome().parent_path() / "terminal.bytes");
    const auto terminal = session().openProgram(
        Toolkit::gtk3, {"xfce4-terminal", "--disable-server", "-x", "sh", "-c", recording.command()});
    // Keys typed before the recorder is ready would not be in the recording.
    ASSERT_TRUE(xsession::waitUntil([&] { return recording.isReady(); }, 10s));
    if (session().currentInputMethod() != "keyboard-us") session().selectInputMethod("keyboard-us");
    ASSERT_TRUE(xsession::waitUntil([&] { return session().currentInputMethod() == "keyboard-us"; }, 5s));
    const auto from = session().logLineCount();
    keyboard().type("ok ghbdtn rfr ");
    EXPECT_TRUE(xsession::waitUntil([&] { return recording.text(xsession::Field::text) == "ok ghbdtn rfr "; }, 10s))
        << recording.text(xsession::Field::text).value_or("(nothing)");
    // Shows that the engine did receive these keys, so the missing "Auto:" lines below mean it
    // held back, not that it heard nothing.
    EXPECT_TRUE(session().waitForLog("Buffer: append ' '", 5s, from));
    EXPECT_EQ(session().countLog("Auto:", from), 0u);
    EXPECT_EQ(session().currentInputMethod(), "keyboard-us");
}

// Joins both parameters into the test's name suffix, which must be unique within a suite.
std::string desktopName(const ::testing::TestParamInfo<Desktop>& info) {
    return std::string(nameOf(std::get<0>(info.param))) + nameOf(std::get<1>(info.param));
}

// One value on each side, so Combine yields a single desktop here and another for sway below.
INSTANTIATE_TEST_SUITE_P(X11, Fcitx5AutomaticModeTest,
                         ::testing::Combine(::testing::Values(DisplayServer::x11), ::testing::Values(Toolkit::qt)),
                         desktopName);
INSTANTIATE_TEST_SUITE_P(Sway, Fcitx5AutomaticModeTest,
                         ::testing::Combine(::testing::Values(DisplayServer::sway), ::testing::Values(Toolkit::gtk3)),
                         desktopName);

}  // namespace
}  // namespace parlivox::fcitx5::testing
