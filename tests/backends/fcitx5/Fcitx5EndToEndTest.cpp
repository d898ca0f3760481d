// SPDX-License-Identifier: GPL-3.0-or-later
// The addon in a real fcitx5, on private X11 and headless sway desktops, typed on as a user types,
// each case in a text window of each toolkit the input method serves there.

#include "support/fcitx5/FcitxSession.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <tuple>

namespace parlivox::fcitx5::testing {
namespace {

using Desktop = std::tuple<DisplayServer, Toolkit>;

class Fcitx5EndToEndTest : public ::testing::TestWithParam<Desktop> {
protected:
    DisplayServer server() const { return std::get<0>(GetParam()); }
    Toolkit toolkit() const { return std::get<1>(GetParam()); }

    void start(FcitxSession::Options options = {}) {
        options.server = server();
        session_ = std::make_unique<FcitxSession>(options);
    }

    FcitxSession& session() { return *session_; }

    /// Types `word` and waits until the field shows it.
    void typeWord(ImWindow& window, const std::string& word, int field = 0) {
        const std::string before = window.text(field);
        session().keyboard().type(word);
        ASSERT_TRUE(window.waitForText(before + word, 10s, field)) << "the field shows \"" << window.text(field) << '"';
    }

    /// Waits until the conversion started by a double Shift from log line `from` on has ended.
    void waitForConversionEnd(std::size_t from) {
        ASSERT_TRUE(session().waitForLog("DoubleShift: ", 10s, from));
        const bool ended = xsession::waitUntil(
            [&] {
                return session().countLog("conversion complete", from) > 0 ||
                       session().countLog("nothing to convert", from) > 0 ||
                       session().countLog("no change after conversion", from) > 0 ||
                       session().countLog("unchanged after conversion", from) > 0;
            },
            10s, 5ms);
        ASSERT_TRUE(ended) << "no conversion ended";
    }

    /// Taps Shift twice until the engine reads the selection, as a user whose tap did nothing taps
    /// again: a window just opened may not have told the accessibility bus its focus yet (nothing
    /// is converted then). Returns the log line the successful tap's lines start at.
    std::size_t doubleShiftOnTheSelection() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const auto from = session().logLineCount();
            session().keyboard().doubleShift();
            waitForConversionEnd(from);
            if (session().countLog("DoubleShift: selection detected", from) > 0) return from;
        }
        ADD_FAILURE() << "the selection was never read";
        return 0;
    }

    void TearDown() override {
        // What fcitx5 and the engine said, for a failure no one watched happen.
        if (HasFailure() && session_) {
            for (const auto& line : session_->log()) std::cerr << line << '\n';
        }
    }

private:
    std::unique_ptr<FcitxSession> session_;
};

TEST_P(Fcitx5EndToEndTest, ConvertsTheWordAndBack) {
    start();
    auto window = session().openWindow(toolkit());
    typeWord(*window, "ghbdtn");
    session().keyboard().doubleShift();
    ASSERT_TRUE(window->waitForText("привет")) << window->text();
    EXPECT_TRUE(xsession::waitUntil([&] { return session().currentInputMethod() == "keyboard-ru"; }, 5s));
    session().keyboard().doubleShift();
    EXPECT_TRUE(window->waitForText("ghbdtn")) << window->text();
    EXPECT_TRUE(xsession::waitUntil([&] { return session().currentInputMethod() == "keyboard-us"; }, 5s));
}

// An erase that took more than the word would show in the word before it.
TEST_P(Fcitx5EndToEndTest, ConvertsTheWordTypedAfterOthersAndBack) {
    start();
    auto window = session().openWindow(toolkit());
    typeWord(*window, "hello ");
    typeWord(*window, "ghbdtn");
    const auto from = session().logLineCount();
    session().keyboard().doubleShift();
    ASSERT_TRUE(window->waitForText("hello привет")) << window->text();
    // A Shift tapped before the conversion has ended counts as typed during it.
    waitForConversionEnd(from);
    session().keyboard().doubleShift();
    EXPECT_TRUE(window->waitForText("hello ghbdtn")) << window->text();
}

TEST_P(Fcitx5EndToEndTest, ConvertsTheSelection) {
    start();
    auto window = session().openWindow(toolkit());
    window->command("text ghbdtn vbh");
    window->command("select 0 6");
    const auto from = doubleShiftOnTheSelection();
    EXPECT_TRUE(window->waitForText("привет vbh")) << window->text();
    EXPECT_EQ(session().countLog("DoubleShift: selection detected: \"ghbdtn\"", from), 1u);
}

// Letters of several bytes between other words: the selection is replaced, and nothing else.
TEST_P(Fcitx5EndToEndTest, ConvertsACyrillicSelectionBetweenOtherWords) {
    start();
    auto window = session().openWindow(toolkit());
    window->command("text ab руддщ цщкдв");
    window->command("select 3 5");
    doubleShiftOnTheSelection();
    EXPECT_TRUE(window->waitForText("ab hello цщкдв")) << window->text();
}

TEST_P(Fcitx5EndToEndTest, KeysTypedDuringTheConversionComeAfterIt) {
    start();
    auto window = session().openWindow(toolkit());
    typeWord(*window, "ghbdtn");
    const auto from = session().logLineCount();
    session().keyboard().doubleShift();
    // At once: the conversion starts 50 ms after the second Shift and these keys come inside it.
    session().keyboard().type(" 123", 5ms);
    ASSERT_TRUE(window->waitForText("привет 123")) << window->text();
    waitForConversionEnd(from);
    // Keys reach the field in order: once this one shows, every held key has come, and none twice.
    session().keyboard().type("9");
    EXPECT_TRUE(window->waitForText("привет 1239")) << window->text();
}

TEST_P(Fcitx5EndToEndTest, APasswordFieldIsNeverWatched) {
    start();
    // GTK's IBus module keeps password fields from the input method: their keys never reach fcitx5.
    auto window = session().openWindow(toolkit(), {"--password"}, toolkit() != Toolkit::gtk3IBus);
    const auto from = session().logLineCount();
    typeWord(*window, "ghbdtn");
    session().keyboard().doubleShift();
    // Keys reach the field in order: once this one shows, the Shift taps went past the addon.
    typeWord(*window, "x");
    EXPECT_FALSE(session().waitForLog("Shift:", 300ms, from));
    EXPECT_EQ(session().countLog("Buffer:", from), 0u);
    EXPECT_EQ(window->text(), "ghbdtnx");
}

TEST_P(Fcitx5EndToEndTest, ALayoutTheUserSwitchesClearsTheWord) {
    start();
    auto window = session().openWindow(toolkit());
    typeWord(*window, "ghbdtn");
    const auto from = session().logLineCount();
    session().selectInputMethod("keyboard-ru");
    ASSERT_TRUE(session().waitForLog("Layout changed externally to Russian, clearing buffer", 10s, from));
    session().keyboard().doubleShift();
    waitForConversionEnd(from);
    EXPECT_EQ(window->text(), "ghbdtn");
    EXPECT_EQ(session().countLog("DoubleShift: converting buffer", from), 0u);
    // With nothing buffered and the field saying it has nothing selected, nothing is copied: the
    // user's clipboard is never touched.
    EXPECT_EQ(session().countLog("DoubleShift: buffer empty and nothing selected, nothing to convert", from), 1u);
    EXPECT_EQ(session().countLog("Clipboard:", from), 0u);
}

TEST_P(Fcitx5EndToEndTest, FocusMovingToAnotherFieldClearsTheWord) {
    if (toolkit() == Toolkit::qt && server() != DisplayServer::kwin)
        GTEST_SKIP() << "Qt's fcitx5 module has one input context per window and tells fcitx5 nothing when the "
                        "focus moves between its fields";
    start();
    auto window = session().openWindow(toolkit(), {"--fields", "2"});
    typeWord(*window, "ghbdtn");
    const auto from = session().logLineCount();
    window->command("focus 1");
    ASSERT_TRUE(session().waitForLog("Buffer: clear (was \"ghbdtn\")", 10s, from));
    session().keyboard().doubleShift();
    waitForConversionEnd(from);
    EXPECT_EQ(window->text(0), "ghbdtn");
    EXPECT_EQ(window->text(1), "");
}

std::string desktopName(const ::testing::TestParamInfo<Desktop>& info) {
    return std::string(nameOf(std::get<0>(info.param))) + nameOf(std::get<1>(info.param));
}

// X11: the Qt and GTK 3 modules of fcitx5, and GTK 3's IBus module as GNOME's programs use it.
// Sway: GTK's own text-input-v3, Qt through fcitx5's module.
INSTANTIATE_TEST_SUITE_P(X11, Fcitx5EndToEndTest,
                         ::testing::Combine(::testing::Values(DisplayServer::x11),
                                            ::testing::Values(Toolkit::qt, Toolkit::gtk3, Toolkit::gtk3IBus)),
                         desktopName);
INSTANTIATE_TEST_SUITE_P(Sway, Fcitx5EndToEndTest,
                         ::testing::Combine(::testing::Values(DisplayServer::sway),
                                            ::testing::Values(Toolkit::qt, Toolkit::gtk3, Toolkit::gtk4)),
                         desktopName);
INSTANTIATE_TEST_SUITE_P(KWin, Fcitx5EndToEndTest,
                         ::testing::Combine(::testing::Values(DisplayServer::kwin),
                                            ::testing::Values(Toolkit::qt, Toolkit::gtk3, Toolkit::gtk4)),
                         desktopName);

TEST(Fcitx5ThreeLayoutsTest, ConvertsBetweenTheEnglishAndRussianOfThree) {
    FcitxSession session({.server = DisplayServer::x11, .inputMethods = {"keyboard-de", "keyboard-us", "keyboard-ru"}});
    session.selectInputMethod("keyboard-us");
    auto window = session.openWindow(Toolkit::qt);
    session.keyboard().type("ghbdtn");
    ASSERT_TRUE(window->waitForText("ghbdtn"));
    session.keyboard().doubleShift();
    EXPECT_TRUE(window->waitForText("привет")) << window->text();
    EXPECT_TRUE(xsession::waitUntil([&] { return session.currentInputMethod() == "keyboard-ru"; }, 5s));
}

struct CyrillicLayout {
    const char* inputMethod;
    const char* typed;
    const char* converted;
};

class Fcitx5CyrillicLayoutTest : public ::testing::TestWithParam<CyrillicLayout> {};

// Ukrainian and Belarusian are the Cyrillic side of the conversion as Russian is, with their own
// letters.
TEST_P(Fcitx5CyrillicLayoutTest, ConvertsToTheEnabledCyrillicLayoutAndSwitchesToIt) {
    const auto& layout = GetParam();
    FcitxSession session({.server = DisplayServer::x11, .inputMethods = {"keyboard-us", layout.inputMethod}});
    auto window = session.openWindow(Toolkit::qt);
    session.keyboard().type(layout.typed);
    ASSERT_TRUE(window->waitForText(layout.typed));
    session.keyboard().doubleShift();
    EXPECT_TRUE(window->waitForText(layout.converted)) << window->text();
    EXPECT_TRUE(xsession::waitUntil([&] { return session.currentInputMethod() == layout.inputMethod; }, 5s));
}

INSTANTIATE_TEST_SUITE_P(X11, Fcitx5CyrillicLayoutTest,
                         ::testing::Values(CyrillicLayout{"keyboard-ua", "ghbdsn", "привіт"},
                                           CyrillicLayout{"keyboard-by", "ghsdbnfyyt", "прывітанне"}),
                         [](const ::testing::TestParamInfo<CyrillicLayout>& info) {
                             return std::string(info.param.inputMethod).substr(std::string("keyboard-").size());
                         });

TEST(Fcitx5DefaultsTest, SaysWhatFcitx5sOwnDefaultsDoToADoubleShift) {
    FcitxSession session({.server = DisplayServer::x11, .fcitxDefaults = true});
    EXPECT_TRUE(session.waitForLog("Setup: fcitx5 toggles its input method with a lone Shift", 5s));
    EXPECT_TRUE(session.waitForLog("Setup: fcitx5 keeps a layout per window", 5s));
}

}  // namespace
}  // namespace parlivox::fcitx5::testing
