// SPDX-License-Identifier: GPL-3.0-or-later
// The addon in Debian's editors on headless sway and KWin, as a user's login has them after the
// setup: each editor once per desktop, every case in it, the document read back by select-all and
// copy. Each desktop and editor is one CTest test (Fcitx5Applications.*).

#include "platform/KeyCodes.h"
#include "support/fcitx5/ApplicationCase.h"
#include "support/fcitx5/Editor.h"
#include "tools/xsession/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace parlivox::fcitx5::testing {
namespace {

namespace K = platform::KeyCodes;

using EditorDesktop = std::tuple<DisplayServer, EditorKind>;

struct Running {
    EditorDesktop desktop;
    std::unique_ptr<FcitxSession> session;
    std::unique_ptr<Editor> editor;
};
std::unique_ptr<Running> running;
/// A desktop whose application did not start: its other cases fail at once.
std::optional<EditorDesktop> notStarted;

class Fcitx5EditorTest : public ApplicationCase, public ::testing::WithParamInterface<EditorDesktop> {
protected:
    void SetUp() override {
        if (std::get<1>(GetParam()) == EditorKind::kate)
            GTEST_SKIP() << "not yet checked: Kate shows no focused text object on the accessibility bus, by which "
                            "the cases read the document back, and a copy by keys races the input method's keys";
        if (std::get<1>(GetParam()) == EditorKind::writer)
            GTEST_SKIP() << "not yet checked: Writer applies keys typed at once after a shortcut out of order, and "
                            "reports no text after select-all and BackSpace, by which the cases begin";
        if (notStarted == GetParam()) GTEST_FAIL() << "the application did not start: see the first case";
        if (!running || running->desktop != GetParam()) {
            running.reset();
            notStarted = GetParam();
            auto next = std::make_unique<Running>();
            next->desktop = GetParam();
            next->session = std::make_unique<FcitxSession>(
                FcitxSession::Options{.server = std::get<0>(GetParam()), .userSession = true});
            next->editor = std::make_unique<Editor>(std::get<1>(GetParam()), *next->session);
            running = std::move(next);
            notStarted.reset();
        }
        useSession(*running->session);
    }
    static void TearDownTestSuite() { running.reset(); }

    Editor& editor() { return *running->editor; }

    /// An empty document, the layout English, and the engine's word forgotten (Escape, which the
    /// document ignores, ends it).
    void prepare() {
        editor().clear();
        ASSERT_EQ(editor().text(), "") << "the document was not emptied";
        session().selectInputMethod("keyboard-us");
        session().keyboard().tap(escapeKey);
    }
    /// Types `keys` and waits until the document says its caret is `cursor` characters into the line.
    void type(const std::string& keys, unsigned int cursor) {
        const auto from = session().logLineCount();
        session().keyboard().type(keys);
        const auto mark = ", cursor " + std::to_string(cursor) + ", anchor " + std::to_string(cursor);
        ASSERT_TRUE(session().waitForLog(mark, 10s, from)) << "the document did not take \"" << keys << '"';
    }
    void expectText(const std::string& expected) { EXPECT_EQ(editor().text(), expected); }
};

TEST_P(Fcitx5EditorTest, ConvertsTheWord) {
    prepare();
    type("ghbdtn", 6);
    expectConversionComplete(doubleShift());
    expectInputMethod("keyboard-ru");
    expectText("привет");
}

TEST_P(Fcitx5EditorTest, ConvertsTheWordBack) {
    prepare();
    type("ghbdtn", 6);
    expectConversionComplete(doubleShift());
    expectConversionComplete(doubleShift());
    expectInputMethod("keyboard-us");
    expectText("ghbdtn");
}

TEST_P(Fcitx5EditorTest, ConvertsTheWordAfterOtherWordsAndBack) {
    prepare();
    type("hello ghbdtn", 12);
    const auto from = doubleShift();
    expectConversionComplete(from);
    expectConversionComplete(doubleShift());
    EXPECT_EQ(session().countLog("Convert: \"ghbdtn\" -> \"привет\"", from), 1u);
    expectText("hello ghbdtn");
}

TEST_P(Fcitx5EditorTest, ConvertsTheSelection) {
    prepare();
    type("ghbdtn vbh", 10);
    auto& keyboard = session().keyboard();
    // KWin hands the application the keyboard's Shift at once and a key only after the input
    // method had it: a Shift pressed just after Home would make it Shift+Home. Home shows first.
    keyboard.tap(TestKeyboard::physical(K::home));
    ASSERT_TRUE(xsession::waitUntil([&] { return editor().caret() == 0; }, 10s, 10ms))
        << "the document did not take Home";
    for (int i = 0; i < 6; ++i) keyboard.chord(K::leftShift, K::rightArrow);
    doubleShiftOnTheSelection("ghbdtn");
    expectText("привет vbh");
}

TEST_P(Fcitx5EditorTest, KeysTypedOnComeAfterTheConvertedWord) {
    prepare();
    type("ghbdtn", 6);
    const auto from = doubleShift();
    session().keyboard().type(" rfr ltkf", 5ms);
    expectConversionComplete(from);
    // Keys reach the field in order: once this one shows, every held key has come.
    session().keyboard().type("9");
    expectText("привет как дела9");
}

TEST_P(Fcitx5EditorTest, ConvertsRussianToEnglish) {
    prepare();
    session().selectInputMethod("keyboard-ru");
    type("hello", 5);
    expectConversionComplete(doubleShift());
    expectInputMethod("keyboard-us");
    expectText("hello");
}

// A click that moves the caret ends the word typed before it. Where the editor tells the input
// method of the click, the new word is converted; where it tells nothing, the word the engine has
// may be longer than what the field holds before its caret: then nothing of the field is erased or
// typed, and the conversion is not complete. Either way the word before the click, and the lines
// between, are never touched.
TEST_P(Fcitx5EditorTest, AClickThatMovesTheCaretEndsTheWord) {
    GTEST_SKIP() << "not fixed: GTK 3 and 4 over text-input-v3 tell the input method nothing of a click that "
                    "moves the caret, so the word before the click is kept and erased with the next one; GTK 4 "
                    "reports several lines before the caret, so the erase is not even stopped there";
    prepare();
    auto& keyboard = session().keyboard();
    constexpr int emptyLines = 30;
    for (int line = 0; line < emptyLines; ++line) keyboard.tap(TestKeyboard::physical(K::returnKey));
    // The document's own line end after the last is not part of its text.
    ASSERT_TRUE(xsession::waitUntil([&] { return editor().text() == std::string(emptyLines - 1, '\n'); }, 10s, 50ms));
    keyboard.chord(K::control, K::home);
    const auto from = session().logLineCount();
    keyboard.type("hello");
    // A slow editor takes a click before the keys typed ahead of it: the click comes once the
    // field has the word.
    ASSERT_TRUE(session().waitForLog(" character(s), cursor 5, anchor 5", 10s, from));
    // The document fills the window: the middle of the output is one of its empty lines.
    auto& pointer = session().waylandInput();
    const auto [width, height] = pointer.outputSize();
    pointer.clickAt(width / 2, height / 2);
    keyboard.type("ghbdtn");
    const auto conversion = doubleShift();
    std::string text;
    const bool complete = session().waitForLog("DoubleShift: buffer conversion complete", 5s, conversion).has_value();
    const std::string word = complete ? "\nпривет" : "\nghbdtn";
    xsession::waitUntil(
        [&] {
            text = editor().text();
            return text.find(word) != std::string::npos;
        },
        5s, 50ms);
    EXPECT_TRUE(text.starts_with("hello\n")) << text;
    EXPECT_NE(text.find(word), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), emptyLines - 1) << text;
    if (!complete) {
        EXPECT_EQ(session().countLog("the conversion is not complete", conversion), 1u);
    }
}

std::string desktopName(const ::testing::TestParamInfo<EditorDesktop>& info) { return nameOf(std::get<1>(info.param)); }

constexpr EditorKind editors[] = {EditorKind::gedit, EditorKind::gnomeTextEditor, EditorKind::kate, EditorKind::writer};

INSTANTIATE_TEST_SUITE_P(Sway, Fcitx5EditorTest,
                         ::testing::Combine(::testing::Values(DisplayServer::sway), ::testing::ValuesIn(editors)),
                         desktopName);
INSTANTIATE_TEST_SUITE_P(KWin, Fcitx5EditorTest,
                         ::testing::Combine(::testing::Values(DisplayServer::kwin), ::testing::ValuesIn(editors)),
                         desktopName);

}  // namespace
}  // namespace parlivox::fcitx5::testing
