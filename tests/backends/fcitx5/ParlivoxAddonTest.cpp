// SPDX-License-Identifier: GPL-3.0-or-later
// The addon as fcitx5 loads it, in fcitx5 inside this process: input contexts of fcitx5's
// testfrontend, fields of the test's own behind them, no display server. What the addon decides,
// fast and in order; the end-to-end tests on X11, sway and KWin show what real toolkits make of it.

#include "support/fcitx5/AddonInProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace parlivox::fcitx5::testing {

// Internal linkage: another test file may print these too.
static void PrintTo(TestField::Reports reports, std::ostream* out) {
    *out << (reports == TestField::Reports::onItsNextTurn ? "each edit on its next turn" : "only when told");
}

namespace {

using Reports = TestField::Reports;
using Received = std::vector<std::string>;

bool logged(const std::vector<std::string>& lines, std::string_view text, std::size_t from = 0) {
    return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

Received repeated(const std::string& what, int times) { return Received(static_cast<std::size_t>(times), what); }

Received operator+(Received a, const Received& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ParlivoxAddonTest : public ::testing::Test {
protected:
    AddonInProcess& fcitx = AddonInProcess::shared();
};

/// Whether the field reports each edit on its next turn, or once, only after the conversion.
class AWordInAFieldThatReports : public ParlivoxAddonTest, public ::testing::WithParamInterface<Reports> {};

TEST_P(AWordInAFieldThatReports, IsErasedByDeletesAndTypedByCommitsAndConvertedBack) {
    auto& field = fcitx.openField({.text = "hello ", .reports = GetParam()});
    fcitx.type("ghbdtn");
    field.report();
    field.clearReceived();
    auto from = fcitx.logSize();
    fcitx.doubleShift();
    ASSERT_TRUE(fcitx.runUntil([&] { return field.text() == "hello привет"; })) << field.text();
    ASSERT_TRUE(fcitx.waitForConversionEnd(from));
    field.report();
    EXPECT_EQ(field.received(), (repeated("delete -1 1", 6) +
                                 Received{"commit п", "commit р", "commit и", "commit в", "commit е", "commit т"}));
    EXPECT_EQ(fcitx.inputMethod(), "keyboard-ru");
    // The field's reports of the conversion's own edits leave the word to convert back.
    field.clearReceived();
    from = fcitx.logSize();
    fcitx.doubleShift();
    ASSERT_TRUE(fcitx.runUntil([&] { return field.text() == "hello ghbdtn"; })) << field.text();
    ASSERT_TRUE(fcitx.waitForConversionEnd(from));
    EXPECT_EQ(fcitx.inputMethod(), "keyboard-us");
    EXPECT_TRUE(logged(fcitx.log(), "DoubleShift: buffer conversion complete", from));
}

INSTANTIATE_TEST_SUITE_P(EachEditOrOnceAfter, AWordInAFieldThatReports,
                         ::testing::Values(Reports::onItsNextTurn, Reports::whenTold),
                         [](const auto& info) { return info.param == Reports::onItsNextTurn ? "EachEdit" : "Late"; });

TEST_F(ParlivoxAddonTest, AFieldWithoutSurroundingTextIsErasedAndTypedWithForwardedKeys) {
    auto& field = fcitx.openField({.text = "", .reports = Reports::never});
    fcitx.type("ghbdtn");
    field.clearReceived();
    const auto from = fcitx.logSize();
    fcitx.doubleShift();
    ASSERT_TRUE(fcitx.runUntil([&] { return field.text() == "привет"; })) << field.text();
    ASSERT_TRUE(fcitx.waitForConversionEnd(from));
    EXPECT_EQ(field.received(),
              (repeated("key BackSpace", 6) + Received{"key Cyrillic_pe", "key Cyrillic_er", "key Cyrillic_i",
                                                       "key Cyrillic_ve", "key Cyrillic_ie", "key Cyrillic_te"}));
}

// The keys typed on through the conversion go the way the word went: a toolkit applies forwarded
// keys after a commit that follows them (Konsole over the bus showed "при как делавет").
TEST_F(ParlivoxAddonTest, KeysHeldByAConversionTypedWithKeysAreTypedWithKeysToo) {
    auto& field = fcitx.openField({.text = "", .reports = Reports::never});
    fcitx.type("ghbdtn");
    field.clearReceived();
    const auto from = fcitx.logSize();
    fcitx.doubleShift();
    fcitx.type(" 12", 1ms);
    ASSERT_TRUE(fcitx.waitForConversionEnd(from));
    ASSERT_TRUE(fcitx.runUntil([&] { return field.text() == "привет 12"; })) << field.text();
    for (const auto& edit : field.received()) EXPECT_TRUE(edit.starts_with("key ")) << edit;
}

TEST_F(ParlivoxAddonTest, ASelectionTheFieldReportsIsReplacedByOneCommit) {
    auto& field = fcitx.openField({.text = "say ghbdtn now"});
    field.set("say ghbdtn now", 10, 4);
    field.report();
    field.clearReceived();
    const auto from = fcitx.logSize();
    fcitx.doubleShift();
    ASSERT_TRUE(fcitx.runUntil([&] { return field.text() == "say привет now"; })) << field.text();
    ASSERT_TRUE(fcitx.waitForConversionEnd(from));
    EXPECT_EQ(field.received(), (Received{"delete -6 6", "commit привет"}));
    EXPECT_EQ(fcitx.inputMethod(), "keyboard-ru");
}

TEST_F(ParlivoxAddonTest, KeysTypedDuringTheConversionReachTheFieldAfterTheWord) {
    auto& field = fcitx.openField({.text = ""});
    fcitx.type("ghbdtn");
    const auto from = fcitx.logSize();
    fcitx.doubleShift();
    // At once: the conversion starts 50 ms after the second Shift, and these keys come inside it.
    fcitx.type(" 12", 1ms);
    ASSERT_TRUE(fcitx.waitForConversionEnd(from));
    EXPECT_TRUE(fcitx.runUntil([&] { return field.text() == "привет 12"; })) << field.text();
}

TEST_F(ParlivoxAddonTest, KeysTypedAsTheConversionEndsComeAfterTheKeysItHeld) {
    auto& field = fcitx.openField({.text = ""});
    fcitx.type("ghbdtn");
    fcitx.doubleShift();
    fcitx.keys("us", "rf", 1ms);  // held by the conversion
    // The layout switched as the field shows the word, and the keyboard let go: the held keys
    // are not typed yet.
    ASSERT_TRUE(fcitx.runUntil([&] { return fcitx.inputMethod() == "keyboard-ru"; }));
    fcitx.keys("us", "r ", 1ms);
    EXPECT_TRUE(fcitx.runUntil([&] { return field.text() == "приветкак "; }, 2s)) << field.text();
}

/// The automatic mode on, as the program's settings turn it on, for one test.
class AutomaticModeOn {
public:
    explicit AutomaticModeOn(AddonInProcess& fcitx) : fcitx_(fcitx) { EXPECT_TRUE(set(true)); }
    ~AutomaticModeOn() { EXPECT_TRUE(set(false)); }

private:
    bool set(bool on) {
        const auto file = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "parlivox/parlivox.conf";
        const auto from = fcitx_.logSize();
        // As the program writes it: a new file put in place.
        std::ofstream(file.string() + ".new") << "[General]\nplaySoundOnSwitch=false\nshowWelcomeOnLaunch=false\n"
                                              << "autoConvert=" << (on ? "true" : "false") << "\n";
        std::filesystem::rename(file.string() + ".new", file);
        return fcitx_.waitForLog(on ? "Settings: automatic conversion is on" : "Settings: automatic conversion is off",
                                 from);
    }
    AddonInProcess& fcitx_;
};

TEST_F(ParlivoxAddonTest, TheWordTypedOnThroughAnAutomaticConversionIsJudgedWhole) {
    const AutomaticModeOn automatic(fcitx);
    auto& field = fcitx.openField({.text = ""});
    fcitx.keys("us", "ok ");  // the first word after the layout was chosen is the user's
    const auto from = fcitx.logSize();
    fcitx.keys("us", "ghbdtn rf", 1ms);
    ASSERT_TRUE(fcitx.runUntil([&] { return fcitx.inputMethod() == "keyboard-ru"; }));
    fcitx.keys("us", "r ltkf ", 1ms);
    EXPECT_TRUE(fcitx.runUntil([&] { return field.text() == "ok привет как дела "; }, 2s)) << field.text();
    EXPECT_TRUE(fcitx.waitForLog("Auto: keeping \"как\"", from));
}

TEST_F(ParlivoxAddonTest, AFieldATerminalMarksAsItsOwnIsLeftToItByTheAutomaticMode) {
    // On Wayland the frontend names no program: the terminal says what its field is.
    const AutomaticModeOn automatic(fcitx);
    auto& field = fcitx.openField({.program = "", .text = "", .capabilities = fcitx::CapabilityFlag::Terminal});
    const auto from = fcitx.logSize();
    fcitx.keys("us", "ok ghbdtn ");
    fcitx.runFor(300ms);
    EXPECT_EQ(field.text(), "ok ghbdtn ");
    EXPECT_FALSE(logged(fcitx.log(), "Auto:", from));
    EXPECT_EQ(fcitx.inputMethod(), "keyboard-us");
}

TEST_F(ParlivoxAddonTest, KeysOfAPasswordFieldAreNeverWatched) {
    for (const auto secret : {fcitx::CapabilityFlag::Password, fcitx::CapabilityFlag::Sensitive}) {
        auto& field = fcitx.openField({.text = "", .capabilities = secret});
        const auto from = fcitx.logSize();
        fcitx.type("ghbdtn");
        fcitx.doubleShift();
        fcitx.runFor(300ms);
        EXPECT_EQ(field.text(), "ghbdtn");
        const auto lines = fcitx.log();
        EXPECT_FALSE(logged(lines, "Buffer: append", from));
        EXPECT_FALSE(logged(lines, "Shift:", from));
        EXPECT_FALSE(logged(lines, "DoubleShift:", from));
    }
}

TEST_F(ParlivoxAddonTest, TheFocusLeavingTheFieldEndsTheWord) {
    struct Case {
        const char* what;
        const char* otherProgram;
        const char* reason;
    };
    for (const auto& c : {Case{"another program's field", "terminal", "Buffer: clearing due to app switch"},
                          Case{"another field of the same program", "editor", "Buffer: clearing due to mouse click"}}) {
        auto& field = fcitx.openField({.program = "editor", .text = ""});
        fcitx.type("ghbdtn");
        const auto from = fcitx.logSize();
        auto& other = fcitx.openField({.program = c.otherProgram, .text = ""});
        fcitx.focus(field);
        fcitx.doubleShift();
        fcitx.runFor(300ms);
        EXPECT_EQ(field.text(), "ghbdtn") << c.what;
        EXPECT_EQ(other.text(), "") << c.what;
        const auto lines = fcitx.log();
        EXPECT_TRUE(logged(lines, c.reason, from)) << c.what;
        EXPECT_FALSE(logged(lines, "DoubleShift: converting buffer", from)) << c.what;
    }
}

TEST_F(ParlivoxAddonTest, ACaretMovedWithoutAKeyEndsTheWord) {
    auto& field = fcitx.openField({.text = "hello "});
    fcitx.type("ghbdtn");
    fcitx.runFor(20ms);
    const auto from = fcitx.logSize();
    // A click puts the caret at the start: the field tells, and no key explains it.
    field.set("hello ghbdtn", 0);
    fcitx.runFor(20ms);
    fcitx.doubleShift();
    fcitx.runFor(300ms);
    EXPECT_EQ(field.text(), "hello ghbdtn");
    EXPECT_TRUE(logged(fcitx.log(), "Buffer: clear", from));
    EXPECT_FALSE(logged(fcitx.log(), "DoubleShift: converting buffer", from));
}

// A layout switched by the user (a hotkey, the panel, a test over D-Bus) and a key at once after
// it, before fcitx5's loop turns: the key is the new layout's. Under load on sway the engine took
// the first letter for the old layout's, and the word it converted lost it ("gривет").
TEST_F(ParlivoxAddonTest, AKeyAtOnceAfterALayoutSwitchIsTheNewLayouts) {
    auto& field = fcitx.openField({.text = ""});
    fcitx.selectInputMethod("keyboard-ru");
    fcitx.keys("us", "ghb");
    field.set("", 0);
    fcitx.runFor(20ms);
    const auto from = fcitx.logSize();
    fcitx.instance().setCurrentInputMethod("keyboard-us");
    fcitx.type("ghbdtn");
    ASSERT_EQ(field.text(), "ghbdtn");
    fcitx.doubleShift();
    ASSERT_TRUE(fcitx.runUntil([&] { return field.text() == "привет"; })) << field.text();
    EXPECT_TRUE(fcitx.waitForConversionEnd(from));
}

}  // namespace
}  // namespace parlivox::fcitx5::testing
