// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimDesktop.h"
#include "keyboard/KeyboardMonitor.h"
#include "platform/KeyCodes.h"
#include "settings/AppSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace parlivox {
namespace {

namespace K = platform::KeyCodes;
using Lines = std::vector<std::string>;

/// The whole engine on a simulated desktop with "us" and "ru" enabled and "Editor" in front.
class PhraseConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings::shared().setPlaySoundOnSwitch(true);
        monitor->start();
        log.take();
    }
    void TearDown() override {
        AppSettings::shared().setConversionKey(ConversionKey::doubleShift);
        monitor->stop();
    }

    sim::SimUser& user() { return desktop.user(); }
    std::string text() { return desktop.editor().text(); }
    std::string phrase() const { return monitor->phraseBuffer().text(); }
    /// Gesture, then everything it sets off.
    void phraseShift() {
        user().phraseShift();
        desktop.runtime().runUntilIdle();
    }
    std::string layoutID() { return desktop.inputSources().currentIdentifier().value_or("none"); }
    std::size_t posted(std::uint16_t keyCode) {
        std::size_t n = 0;
        for (const auto& posted : desktop.events().postedEvents())
            if (posted.event.type() == platform::keyDown &&
                posted.event.integerValueField(platform::keyboardEventKeycode) == keyCode)
                ++n;
        return n;
    }
    static Lines actionLines(const Lines& lines) {
        Lines out;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                     [](const std::string& l) { return l.rfind("DoubleShift:", 0) == 0; });
        return out;
    }

    test::LogCapture log;
    sim::SimDesktop desktop;
    std::shared_ptr<KeyboardMonitor> monitor = KeyboardMonitor::create();
};

TEST_F(PhraseConversionTest, AThreeWordPhraseIsConvertedAndTheSameGestureConvertsItBack) {
    desktop.editor().setText("Say: ");
    user().type("ghbdtn rfr ltkf");
    phraseShift();
    EXPECT_EQ(text(), "Say: привет как дела");
    EXPECT_EQ(layoutID(), "ru");
    EXPECT_EQ(desktop.sounds().played(), (std::vector<std::string>{"Tink"}));
    EXPECT_EQ(posted(K::deleteKey), 15u);
    EXPECT_EQ(actionLines(log.take()),
              (Lines{"DoubleShift: no selection detected", "DoubleShift: converting phrase \"ghbdtn rfr ltkf\"",
                     "DoubleShift: replacing with \"привет как дела\"", "DoubleShift: phrase conversion complete"}));
    EXPECT_EQ(phrase(), "привет как дела");
    EXPECT_EQ(monitor->keyBuffer().currentWord(), "дела");
    EXPECT_FALSE(monitor->isSimulating());
    EXPECT_EQ(desktop.pasteboard().string(), std::nullopt) << "no copy, no paste";

    phraseShift();
    EXPECT_EQ(text(), "Say: ghbdtn rfr ltkf");
    EXPECT_EQ(layoutID(), "us");
}

TEST_F(PhraseConversionTest, APhraseTypedInRussianBecomesEnglish) {
    user().switchLayout("ru");
    user().type("руддщ цщкдв");
    phraseShift();
    EXPECT_EQ(text(), "hello world");
    EXPECT_EQ(layoutID(), "us");
}

TEST_F(PhraseConversionTest, OnlyWhatFollowsAClickOrABoundaryKey) {
    user().type("ghbdtn ");
    user().click();
    user().type("rfr ltkf");
    phraseShift();
    EXPECT_EQ(text(), "ghbdtn как дела");

    desktop.editor().setText("");
    user().switchLayout("us");
    user().type("ghbdtn");
    user().key(K::escape);
    user().type("rfr ltkf");
    phraseShift();
    EXPECT_EQ(text(), "ghbdtnкак дела");
}

TEST_F(PhraseConversionTest, BackspacesTakeFromThePhraseAlsoPastItsLastWord) {
    user().type("ghbdtn rfr ltkfx");
    for (int i = 0; i < 7; ++i) user().key(K::deleteKey);
    user().type("r ltkf");
    ASSERT_EQ(text(), "ghbdtn rfr ltkf");
    phraseShift();
    EXPECT_EQ(text(), "привет как дела");
    EXPECT_EQ(posted(K::deleteKey), 15u);
}

TEST_F(PhraseConversionTest, KeysTypedDuringTheConversionComeAfterThePhrase) {
    user().type("ghbdtn rfr ltkf");
    user().phraseShift();
    user().type(" ns", 0.01);
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(text(), "привет как дела ты");
    EXPECT_EQ(phrase(), "привет как дела ты");
    EXPECT_EQ(posted(K::deleteKey), 15u);
}

TEST_F(PhraseConversionTest, KeysThatReachTheApplicationBeforeTheHoldAreTypedAgainAfterThePhrase) {
    desktop.events().setHoldLatency(0.03);
    user().type("ghbdtn rfr");
    user().phraseShift();
    user().type(" ltkf", 0.005);
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(text(), "привет как дела");
    EXPECT_EQ(phrase(), "привет как дела");
    EXPECT_EQ(monitor->keyBuffer().currentWord(), "дела");
}

TEST_F(PhraseConversionTest, AThreeHundredCharacterPhrase) {
    std::string typed;
    for (int i = 0; i < 50; ++i) typed += "ghbdt ";  // 300 characters
    user().type(typed, 0.01);
    phraseShift();
    std::string expected;
    for (int i = 0; i < 50; ++i) expected += "приве ";
    EXPECT_EQ(text(), expected);
    EXPECT_EQ(posted(K::deleteKey), 300u);
}

TEST_F(PhraseConversionTest, AtMostTheLastThousandCharacters) {
    std::string typed;
    for (int i = 0; i < 201; ++i) typed += "ghbdt";  // 1,005 characters
    user().type(typed, 0.005);
    phraseShift();
    EXPECT_EQ(posted(K::deleteKey), 1000u);
    std::string expected = "ghbdt";
    for (int i = 0; i < 200; ++i) expected += "приве";
    EXPECT_EQ(text(), expected);
}

TEST_F(PhraseConversionTest, NothingTypedIsNothingToConvertAndNothingIsCopied) {
    desktop.editor().setText("ghbdtn");
    desktop.pasteboard().setString("kept");
    phraseShift();
    EXPECT_EQ(text(), "ghbdtn");
    EXPECT_EQ(posted(K::c), 0u);
    EXPECT_EQ(desktop.pasteboard().string(), "kept");
    EXPECT_EQ(layoutID(), "us");
    EXPECT_TRUE(desktop.sounds().played().empty());
    EXPECT_EQ(actionLines(log.take()),
              (Lines{"DoubleShift: no selection detected", "DoubleShift: phrase empty, nothing to convert"}));
    EXPECT_FALSE(monitor->isSimulating());
}

TEST_F(PhraseConversionTest, ASelectionIsConvertedFirst) {
    user().type("ghbdtn rfr");
    desktop.editor().select(0, 6);
    phraseShift();
    EXPECT_EQ(text(), "привет rfr");
    EXPECT_TRUE(phrase().empty()) << "the paste moved the caret";
}

TEST_F(PhraseConversionTest, ADoubleShiftAfterThePhraseConvertsItsLastWordBack) {
    user().type("ghbdtn rfr ltkf");
    phraseShift();
    user().doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(text(), "привет как ltkf");
    EXPECT_EQ(phrase(), "привет как ltkf");
}

TEST_F(PhraseConversionTest, AfterAWordConversionThePhraseIsWhatTheFieldShows) {
    user().type("ghbdtn rfr ltkf");
    user().doubleShift();
    desktop.runtime().runUntilIdle();
    ASSERT_EQ(text(), "ghbdtn rfr дела");
    EXPECT_EQ(phrase(), "ghbdtn rfr дела");
    // Each character as it was typed: the word the program typed in Russian goes back.
    phraseShift();
    EXPECT_EQ(text(), "привет как ltkf");
    EXPECT_EQ(posted(K::deleteKey), 4u + 15u);
}

TEST_F(PhraseConversionTest, AnotherProgramsKeysDuringTheTypingEndThePhrase) {
    user().type("ghbdtn rfr");
    user().phraseShift();
    desktop.runtime().asyncAfter(KeyboardMonitor::conversionStartDelay, [&] {
        desktop.events().injectFromAnotherProgram(platform::Event(platform::keyDown, K::space));
    });
    desktop.runtime().runUntilIdle();
    EXPECT_TRUE(phrase().empty());
    EXPECT_TRUE(monitor->keyBuffer().isEmpty());
}

TEST_F(PhraseConversionTest, AFieldThatNoLongerEndsWithThePhraseIsLeftAsItIs) {
    struct Case {
        const char* name;
        const char* field;  // what the application made of it, by no key of the user's
    };
    for (const auto& c : {Case{"corrected", "ghbdtn rfr ltkd"}, Case{"other text before", "ok rfr ltkf"},
                          Case{"a word more", "ghbdtn rfr ltkf ok"}}) {
        monitor->phraseBuffer().clear();
        desktop.editor().setText("");
        user().switchLayout("us");
        user().type("ghbdtn rfr ltkf");
        desktop.editor().setText(c.field);
        log.take();
        phraseShift();
        EXPECT_EQ(text(), c.field) << c.name;
        EXPECT_EQ(actionLines(log.take()).back(),
                  "DoubleShift: the field does not end with the phrase, nothing converted")
            << c.name;
        EXPECT_TRUE(phrase().empty()) << c.name;
        EXPECT_EQ(layoutID(), "us") << c.name;
    }
}

TEST_F(PhraseConversionTest, AFieldThatShowsLessThanItHoldsIsConvertedAsTyped) {
    // Some fields show the accessibility bus nothing of their text, or only its end.
    for (const char* shown : {"", "ltkf", "rfr ltkf"}) {
        desktop.editor().setText("");
        user().switchLayout("us");
        monitor->phraseBuffer().clear();
        user().type("ghbdtn rfr ltkf");
        desktop.editor().setText(shown);
        phraseShift();
        EXPECT_EQ(text(), "привет как дела") << shown;
    }
}

TEST_F(PhraseConversionTest, AFieldTheAccessibilityBusCannotReadIsConvertedAsTyped) {
    auto& app = desktop.launch("Terminal");
    app.setAccessible(false);
    user().activate(app);
    user().type("ghbdtn rfr ltkf");
    phraseShift();
    EXPECT_EQ(app.text(), "привет как дела");
}

TEST_F(PhraseConversionTest, ShiftWithTheChosenKeyConvertsThePhrase) {
    AppSettings::shared().setConversionKey(ConversionKey::scrollLock);
    user().type("ghbdtn rfr ltkf");
    user().key(K::scrollLock, platform::EventFlags::shift);
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(text(), "привет как дела");
    // The phrase gesture of Shift keys is not the conversion key now.
    user().phraseShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(text(), "привет как дела");

    AppSettings::shared().setConversionKey(ConversionKey::doubleRightControl);
    user().pressShift(sim::ShiftKey::left);
    user().tapRightControl();
    user().wait(0.1);
    user().tapRightControl();
    user().releaseShift(sim::ShiftKey::left);
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(text(), "ghbdtn rfr ltkf");
}

}  // namespace
}  // namespace parlivox
