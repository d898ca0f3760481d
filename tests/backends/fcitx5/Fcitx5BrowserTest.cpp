// SPDX-License-Identifier: GPL-3.0-or-later
// The addon in Debian's browsers on headless sway and KWin, as a user's login has them after the
// setup: each browser once per desktop, every case in it, each field read back by the page itself.
// Each desktop and browser is one CTest test (Fcitx5Applications.*), which runs its cases in order.

#include "platform/KeyCodes.h"
#include "support/fcitx5/ApplicationCase.h"
#include "support/fcitx5/Browser.h"
#include "support/fcitx5/FieldPage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace parlivox::fcitx5::testing {
namespace {

using BrowserDesktop = std::tuple<DisplayServer, BrowserKind>;

/// The session, the page and the browser of the desktop under test, kept from case to case.
struct Running {
    BrowserDesktop desktop;
    std::unique_ptr<FcitxSession> session;
    std::unique_ptr<FieldPage> page;
    std::unique_ptr<Browser> browser;
};
std::unique_ptr<Running> running;
/// A desktop whose application did not start: its other cases fail at once.
std::optional<BrowserDesktop> notStarted;

class Fcitx5BrowserTest : public ApplicationCase, public ::testing::WithParamInterface<BrowserDesktop> {
protected:
    void SetUp() override {
        if (notStarted == GetParam()) GTEST_FAIL() << "the application did not start: see the first case";
        if (!running || running->desktop != GetParam()) {
            running.reset();
            notStarted = GetParam();
            auto next = std::make_unique<Running>();
            next->desktop = GetParam();
            next->session = std::make_unique<FcitxSession>(
                FcitxSession::Options{.server = std::get<0>(GetParam()), .userSession = true});
            next->page = std::make_unique<FieldPage>();
            next->browser = std::make_unique<Browser>(std::get<1>(GetParam()), *next->session, *next->page);
            running = std::move(next);
            notStarted.reset();
        }
        useSession(*running->session);
    }
    static void TearDownTestSuite() { running.reset(); }

    FieldPage& page() { return *running->page; }
    Browser& browser() { return *running->browser; }

    /// The field empty but for `text`, focused, the caret at the end, the layout English, and the
    /// engine's word forgotten (Escape, which a field ignores, ends a word).
    void prepare(PageField field, const std::string& text = "") {
        page().setText(field, text);
        session().selectInputMethod("keyboard-us");
        session().keyboard().tap(escapeKey);
    }
    void typeAndSee(PageField field, const std::string& keys, const std::string& shown) {
        session().keyboard().type(keys);
        ASSERT_TRUE(page().waitForValue(field, shown)) << "the field shows \"" << page().value(field) << '"';
    }
    void expectValue(PageField field, const std::string& expected) {
        EXPECT_TRUE(page().waitForValue(field, expected))
            << idOf(field) << " shows \"" << page().value(field) << "\", not \"" << expected << '"';
    }
};

// A letter the compositor's keymap cannot type never arrives as a key: the new word is committed.
TEST_P(Fcitx5BrowserTest, ConvertsTheWord) {
    for (const auto field : {PageField::textarea, PageField::input, PageField::editable}) {
        SCOPED_TRACE(idOf(field));
        prepare(field);
        typeAndSee(field, "ghbdtn", "ghbdtn");
        const auto from = doubleShift();
        expectValue(field, "привет");
        expectConversionComplete(from);
        expectInputMethod("keyboard-ru");
    }
}

// The field's report of the word just written may be older than the word: the erase counts what
// the addon wrote.
TEST_P(Fcitx5BrowserTest, ConvertsTheWordBack) {
    prepare(PageField::textarea);
    typeAndSee(PageField::textarea, "ghbdtn", "ghbdtn");
    expectConversionComplete(doubleShift());
    expectValue(PageField::textarea, "привет");
    expectConversionComplete(doubleShift());
    expectValue(PageField::textarea, "ghbdtn");
    expectInputMethod("keyboard-us");
}

TEST_P(Fcitx5BrowserTest, ConvertsTheWordAfterOtherWordsAndBack) {
    prepare(PageField::textarea);
    typeAndSee(PageField::textarea, "hello ghbdtn", "hello ghbdtn");
    expectConversionComplete(doubleShift());
    expectValue(PageField::textarea, "hello привет");
    expectConversionComplete(doubleShift());
    expectValue(PageField::textarea, "hello ghbdtn");
}

TEST_P(Fcitx5BrowserTest, ConvertsTheSelection) {
    if (std::get<0>(GetParam()) == DisplayServer::sway && std::get<1>(GetParam()) != BrowserKind::firefox)
        GTEST_SKIP() << "Chromium tells the input method nothing of its text over sway's text-input-v3, and is on "
                        "the accessibility bus only when started with --force-renderer-accessibility";
    prepare(PageField::textarea, "ghbdtn vbh");
    page().select(PageField::textarea, 0, 6);
    doubleShiftOnTheSelection("ghbdtn");
    expectValue(PageField::textarea, "привет vbh");
    expectInputMethod("keyboard-ru");
}

// Keys typed at once after the double Shift reach the field after the converted word, in order.
TEST_P(Fcitx5BrowserTest, KeysTypedOnComeAfterTheConvertedWord) {
    prepare(PageField::textarea);
    typeAndSee(PageField::textarea, "ghbdtn", "ghbdtn");
    const auto from = doubleShift();
    session().keyboard().type(" rfr ltkf", 5ms);
    expectValue(PageField::textarea, "привет как дела");
    expectConversionComplete(from);
}

TEST_P(Fcitx5BrowserTest, LeavesAPasswordFieldAlone) {
    prepare(PageField::password);
    const auto from = session().logLineCount();
    typeAndSee(PageField::password, "ghbdtn", "ghbdtn");
    session().keyboard().doubleShift();
    // Keys reach the field in order: once this one shows, the Shift taps went past the addon.
    typeAndSee(PageField::password, "x", "ghbdtnx");
    expectNothingWatched(from);
}

TEST_P(Fcitx5BrowserTest, ConvertsRussianToEnglish) {
    prepare(PageField::input);
    session().selectInputMethod("keyboard-ru");
    typeAndSee(PageField::input, "hello", "руддщ");
    expectConversionComplete(doubleShift());
    expectValue(PageField::input, "hello");
    expectInputMethod("keyboard-us");
}

// The word typed before a click into another field is no part of the next word.
TEST_P(Fcitx5BrowserTest, AClickIntoAnotherFieldEndsTheWord) {
    prepare(PageField::input);
    prepare(PageField::textarea);
    typeAndSee(PageField::textarea, "hello", "hello");
    browser().click(PageField::input);
    // Chromium with text-input v3 on KWin lost, about one run in six, the first key typed after
    // the click, even 100 ms after it, with the input method on the new field and the old one
    // unchanged (the conversion then rightly erased nothing): a key the field shows, and its
    // BackSpace, come first. They leave the engine's word as the click left it.
    bool taken = false;
    for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
        session().keyboard().type("x");
        taken = page().waitForValue(PageField::input, "x", 2s);
    }
    ASSERT_TRUE(taken) << "the field never showed a key after the click";
    session().keyboard().tap(TestKeyboard::physical(platform::KeyCodes::deleteKey));
    ASSERT_TRUE(page().waitForValue(PageField::input, ""));
    // There it also lost, now and then, a key of the word itself ("hbdtn", the engine having heard
    // all six): the application's loss, before any conversion. The word is typed again then, in a
    // field emptied and a word forgotten as at the start of a case.
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
        if (attempt > 0) prepare(PageField::input);
        session().keyboard().type("ghbdtn");
        typed = page().waitForValue(PageField::input, "ghbdtn", 2s);
    }
    ASSERT_TRUE(typed) << "the field shows \"" << page().value(PageField::input) << '"';
    expectConversionComplete(doubleShift());
    expectValue(PageField::input, "привет");
    EXPECT_EQ(page().value(PageField::textarea), "hello");
}

std::string desktopName(const ::testing::TestParamInfo<BrowserDesktop>& info) {
    return nameOf(std::get<1>(info.param));
}

// sway offers no text-input v1: Chromium speaks v3 there whatever it is told.
INSTANTIATE_TEST_SUITE_P(Sway, Fcitx5BrowserTest,
                         ::testing::Combine(::testing::Values(DisplayServer::sway),
                                            ::testing::Values(BrowserKind::firefox, BrowserKind::chromium)),
                         desktopName);
INSTANTIATE_TEST_SUITE_P(KWin, Fcitx5BrowserTest,
                         ::testing::Combine(::testing::Values(DisplayServer::kwin),
                                            ::testing::Values(BrowserKind::firefox, BrowserKind::chromium,
                                                              BrowserKind::chromiumTextInputV3)),
                         desktopName);

}  // namespace
}  // namespace parlivox::fcitx5::testing
