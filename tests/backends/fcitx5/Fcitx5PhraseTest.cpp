// SPDX-License-Identifier: GPL-3.0-or-later
// The phrase inside a real fcitx5, on private X11 and headless sway desktops, typed on as a user
// types: one session and one window per toolkit, every case in it.

#include "support/fcitx5/FcitxSession.h"

#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <tuple>

namespace parlivox::fcitx5::testing {
namespace {

namespace K = platform::KeyCodes;
using Desktop = std::tuple<DisplayServer, Toolkit>;

constexpr unsigned pauseKeysym = 0xff13;

class Fcitx5PhraseTest : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        session_ = std::make_unique<FcitxSession>(FcitxSession::Options{.server = std::get<0>(GetParam())});
        window_ = session_->openWindow(std::get<1>(GetParam()));
    }
    void TearDown() override {
        if (HasFailure() && session_) {
            for (const auto& line : session_->log()) std::cerr << line << '\n';
        }
        window_.reset();
        session_.reset();
    }

    FcitxSession& session() { return *session_; }
    ImWindow& window() { return *window_; }
    TestKeyboard& keyboard() { return session_->keyboard(); }

    /// An empty field in the layout `inputMethod`: what was typed before is no phrase any more.
    void fresh(const std::string& inputMethod = "keyboard-us") {
        // Escape ends the phrase in every field: not every toolkit tells of a text set by the window.
        keyboard().tap(TestKeyboard::physical(K::escape));
        window().command("text ");
        ASSERT_TRUE(window().waitForText(""));
        if (session().currentInputMethod() != inputMethod) session().selectInputMethod(inputMethod);
        ASSERT_TRUE(xsession::waitUntil([&] { return session().currentInputMethod() == inputMethod; }, 5s));
    }
    /// Types on US keys and waits until the field shows `shown`.
    void type(const std::string& keys, const std::string& shown, std::chrono::milliseconds interval = 20ms) {
        keyboard().type(keys, interval);
        ASSERT_TRUE(window().waitForText(shown)) << "the field shows \"" << window().text() << '"';
    }
    /// The gesture, and the end of what it set off.
    void phraseShift() {
        const auto from = session().logLineCount();
        keyboard().phraseShift();
        ASSERT_TRUE(session().waitForLog("Shift: PHRASE SHIFT DETECTED!", 10s, from));
        awaitEnd(from);
    }
    void awaitEnd(std::size_t from) {
        ASSERT_TRUE(xsession::waitUntil(
            [&] {
                return session().countLog("DoubleShift: phrase conversion complete", from) +
                           session().countLog("DoubleShift: buffer conversion complete", from) +
                           session().countLog("nothing to convert", from) +
                           session().countLog("nothing converted", from) >
                       0;
            },
            10s, 5ms))
            << "no conversion ended";
    }
    void setConversionKey(const std::string& key) {
        const auto from = session().logLineCount();
        const auto file = session().configHome() / "parlivox" / "parlivox.conf";
        std::filesystem::create_directories(file.parent_path());
        // As QSettings writes it: a new file put in place.
        std::ofstream(file.string() + ".new") << "[General]\nconversionKey=" << key << "\n";
        std::filesystem::rename(file.string() + ".new", file);
        ASSERT_TRUE(session().waitForLog("Settings: the conversion key is", 10s, from));
    }

private:
    std::unique_ptr<FcitxSession> session_;
    std::unique_ptr<ImWindow> window_;
};

TEST_P(Fcitx5PhraseTest, EveryCase) {
    {
        SCOPED_TRACE("a three-word phrase and back");
        fresh();
        type("ghbdtn rfr ltkf", "ghbdtn rfr ltkf");
        phraseShift();
        EXPECT_TRUE(window().waitForText("привет как дела")) << window().text();
        EXPECT_TRUE(xsession::waitUntil([&] { return session().currentInputMethod() == "keyboard-ru"; }, 5s));
        phraseShift();
        EXPECT_TRUE(window().waitForText("ghbdtn rfr ltkf")) << window().text();
        EXPECT_TRUE(xsession::waitUntil([&] { return session().currentInputMethod() == "keyboard-us"; }, 5s));
    }
    {
        SCOPED_TRACE("typed in Russian");
        fresh("keyboard-ru");
        type("hello world", "руддщ цщкдв");
        phraseShift();
        EXPECT_TRUE(window().waitForText("hello world")) << window().text();
        EXPECT_TRUE(xsession::waitUntil([&] { return session().currentInputMethod() == "keyboard-us"; }, 5s));
    }
    // A click is not among the cases: inside fcitx5 it is known only by the caret move a field
    // reports, which the addon does not always tell from typing (NOTES.md, 2027-01-04). The
    // phrase begins at it as the word does; the program's own tests click on X11.
    const bool x11 = std::get<0>(GetParam()) == DisplayServer::x11;
    if (x11 && std::get<1>(GetParam()) == Toolkit::gtk3) {
        // GTK 3 hands the input method only the first of several BackSpaces (NOTES.md, 2027-01-04):
        // the phrase is dropped, safely, at the second.
        std::cerr << "not checked here: a phrase after Backspaces\n";
    } else {
        SCOPED_TRACE("after Backspaces");
        fresh();
        type("ghbdtn rfr ltkfx", "ghbdtn rfr ltkfx");
        // At the pace of BackSpace held down.
        for (int i = 0; i < 7; ++i) {
            keyboard().tap(TestKeyboard::physical(K::deleteKey));
            std::this_thread::sleep_for(30ms);
        }
        ASSERT_TRUE(window().waitForText("ghbdtn rf")) << window().text();
        type("r ltkf", "ghbdtn rfr ltkf");
        phraseShift();
        EXPECT_TRUE(window().waitForText("привет как дела")) << window().text();
    }
    {
        SCOPED_TRACE("keys typed on during the conversion");
        fresh();
        type("ghbdtn rfr ltkf", "ghbdtn rfr ltkf");
        const auto from = session().logLineCount();
        keyboard().phraseShift();
        keyboard().type(" 123", 5ms);
        EXPECT_TRUE(window().waitForText("привет как дела 123")) << window().text();
        awaitEnd(from);
        type("9", "привет как дела 1239");
    }
    {
        SCOPED_TRACE("300 characters");
        fresh();
        std::string typed, converted;
        for (int i = 0; i < 50; ++i) {
            typed += "ghbdt ";
            converted += "приве ";
        }
        type(typed, typed, 5ms);
        phraseShift();
        EXPECT_TRUE(window().waitForText(converted)) << window().text();
    }
    {
        SCOPED_TRACE("nothing typed");
        fresh();
        window().command("text ghbdtn");
        ASSERT_TRUE(window().waitForText("ghbdtn"));
        const auto from = session().logLineCount();
        phraseShift();
        EXPECT_EQ(session().countLog("DoubleShift: phrase empty, nothing to convert", from), 1u);
        EXPECT_EQ(session().countLog("Clipboard:", from), 0u) << "no copy";
        EXPECT_EQ(window().text(), "ghbdtn");
    }
    {
        SCOPED_TRACE("Pause chosen: the field never gets it");
        setConversionKey("pause");
        fresh();
        type("ghbdtn rfr ltkf", "ghbdtn rfr ltkf");
        const auto pause = TestKeyboard::physical(K::pause);
        auto from = session().logLineCount();
        keyboard().tap(pause);
        EXPECT_TRUE(window().waitForText("ghbdtn rfr дела")) << window().text();
        // Keys pressed during a conversion count as typed then, Pause among them.
        awaitEnd(from);
        from = session().logLineCount();
        keyboard().press(TestKeyboard::leftShift());
        keyboard().tap(pause);
        keyboard().release(TestKeyboard::leftShift());
        awaitEnd(from);
        EXPECT_TRUE(window().waitForText("привет как ltkf")) << window().text();
        // Keys reach the field in order: once this one shows, any Pause would have come.
        type("z", "привет как ltkfя");
        EXPECT_EQ(window().keyPresses(pauseKeysym), 0u);
        setConversionKey("doubleShift");
        keyboard().tap(pause);
        type("z", "привет как ltkfяя");
        EXPECT_EQ(window().keyPresses(pauseKeysym), 1u) << "not chosen, Pause is the field's";
    }
}

std::string desktopName(const ::testing::TestParamInfo<Desktop>& info) {
    return std::string(nameOf(std::get<0>(info.param))) + nameOf(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(X11, Fcitx5PhraseTest,
                         ::testing::Combine(::testing::Values(DisplayServer::x11),
                                            ::testing::Values(Toolkit::qt, Toolkit::gtk3)),
                         desktopName);
INSTANTIATE_TEST_SUITE_P(Sway, Fcitx5PhraseTest,
                         ::testing::Combine(::testing::Values(DisplayServer::sway),
                                            ::testing::Values(Toolkit::qt, Toolkit::gtk3, Toolkit::gtk4)),
                         desktopName);

}  // namespace
}  // namespace parlivox::fcitx5::testing
