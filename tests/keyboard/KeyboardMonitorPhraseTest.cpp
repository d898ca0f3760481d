// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/KeyboardMonitor.h"

#include "backends/sim/SimDesktop.h"
#include "platform/KeyCodes.h"
#include "settings/AppSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace parlivox {
namespace {

namespace K = platform::KeyCodes;
namespace F = platform::EventFlags;
using Lines = std::vector<std::string>;

/// A desktop with "us" and "ru" and a running monitor; the conversion key as the test chose it.
class KeyboardMonitorPhraseTest : public ::testing::Test {
protected:
    // Starting the monitor logs a line of its own; taking it here leaves a test with only what its
    // own input caused.
    void SetUp() override {
        monitor->start();
        log.take();
    }
    // The settings object is shared by the whole process, so a key chosen in one test would
    // otherwise stay chosen in the next. Tests that choose nothing count on the double Shift.
    void TearDown() override {
        AppSettings::shared().setConversionKey(ConversionKey::doubleShift);
        monitor->stop();
    }

    sim::SimUser& user() { return desktop.user(); }
    std::string phrase() const { return monitor->phraseBuffer().text(); }
    std::string word() const { return monitor->keyBuffer().currentWord(); }
    // Looks at everything the editor has received since the test began, so a check that a key did
    // not arrive has to come before the same key is let through.
    bool received(std::uint16_t keyCode) {
        const auto& keys = desktop.editor().receivedKeyDowns();
        return std::any_of(keys.begin(), keys.end(), [&](const platform::Event& event) {
            return event.integerValueField(platform::keyboardEventKeycode) == keyCode;
        });
    }
    // A conversion does its work on the runtime after the key that asked for it, so the field may
    // be read only after this.
    void settle() { desktop.runtime().runUntilIdle(); }

    test::LogCapture log;
    sim::SimDesktop desktop;
    std::shared_ptr<KeyboardMonitor> monitor = KeyboardMonitor::create();
};

// The layout change the user makes ends the first phrase, which is why only "дела" is left
// although the field still shows the earlier words.
TEST_F(KeyboardMonitorPhraseTest, ThePhraseIsEverythingTypedSinceItBeganWithItsLayouts) {
    user().type("ghbdtn rfr ");
    user().switchLayout("ru");
    user().type("дела");
    EXPECT_EQ(phrase(), "дела");
    user().key(K::deleteKey);
    user().key(K::deleteKey);
    EXPECT_EQ(phrase(), "де");
    EXPECT_EQ(word(), "де");
    EXPECT_EQ(monitor->phraseBuffer().characters().front().layout, CurrentLayout::russian);
}

TEST_F(KeyboardMonitorPhraseTest, SpacesAndWordsStayInThePhraseAndBackspaceGoesPastTheWord) {
    user().type("ghbdtn rfr ltkf");
    EXPECT_EQ(phrase(), "ghbdtn rfr ltkf");
    EXPECT_EQ(word(), "ltkf");
    // Four Deletes take "ltkf", the fifth the space and the sixth the "r" before it. The phrase
    // follows the field back into the earlier word, while the word buffer, emptied by the fourth,
    // does not recover "rf".
    for (int i = 0; i < 6; ++i) user().key(K::deleteKey);
    EXPECT_EQ(phrase(), "ghbdtn rf");
    EXPECT_EQ(word(), "");
    user().type("r");
    EXPECT_EQ(phrase(), "ghbdtn rfr");
    EXPECT_EQ(desktop.editor().text(), "ghbdtn rfr");
    for (const auto& entry : monitor->phraseBuffer().characters()) EXPECT_EQ(entry.layout, CurrentLayout::english);
}

// Around each action "ab cd" and "ef" are typed. A phrase of "ef" means that the action began a
// new one, "ab cdef" that it left the phrase alone, and the space is simply added to it.
TEST_F(KeyboardMonitorPhraseTest, WhatBeginsAPhrase) {
    struct Case {
        const char* name;
        std::function<void(sim::SimDesktop&)> act;
        const char* phrase;
    };
    auto key = [](std::uint16_t code, std::uint64_t flags = 0) {
        return [=](sim::SimDesktop& d) { d.user().key(code, flags); };
    };
    const std::vector<Case> cases{
        {"Return", key(K::returnKey), "ef"},
        {"keypad Enter", key(K::keypadEnter), "ef"},
        {"Tab", key(K::tab), "ef"},
        {"Escape", key(K::escape), "ef"},
        {"Left", key(K::leftArrow), "ef"},
        {"Right", key(K::rightArrow), "ef"},
        {"Up", key(K::upArrow), "ef"},
        {"Down", key(K::downArrow), "ef"},
        {"Home", key(K::home), "ef"},
        {"End", key(K::end), "ef"},
        {"Page Up", key(K::pageUp), "ef"},
        {"Page Down", key(K::pageDown), "ef"},
        {"forward Delete", key(K::forwardDelete), "ef"},
        {"a key typed into a password field", key(K::unmapped), "ef"},
        {"Ctrl+key", key(K::a, F::control), "ef"},
        {"Command+key", key(K::a, F::command), "ef"},
        {"a click", [](auto& d) { d.user().click(); }, "ef"},
        {"a right click", [](auto& d) { d.user().click(sim::MouseButton::right); }, "ef"},
        {"another application", [](auto& d) { d.user().activate(d.launch("Other")); }, "ef"},
        {"a layout change of the user's",
         [](auto& d) {
             // Switched there and back, so that "ef" is typed in the US layout again and compares
             // like the other cases.
             d.user().switchLayout("ru");
             d.user().switchLayout("us");
         },
         "ef"},
        {"a space", key(K::space), "ab cd ef"},
        {"a key that types nothing", key(K::f5), "ab cdef"},
        {"Pause, not chosen", key(K::pause), "ab cdef"},
        {"a Shift tap", [](auto& d) { d.user().tapShift(); }, "ab cdef"},
    };
    for (const auto& c : cases) {
        // One monitor serves the whole table: the phrase of the last case has to go, and the
        // editor must come back to the front after the case that activates another application.
        monitor->phraseBuffer().clear();
        user().activate(desktop.editor());
        user().type("ab cd");
        c.act(desktop);
        settle();
        user().type("ef");
        EXPECT_EQ(phrase(), c.phrase) << c.name;
    }
}

TEST_F(KeyboardMonitorPhraseTest, ThePhraseHoldsTheNewestThousandCharacters) {
    std::string typed;
    // The repeating alphabet makes a shift of one visible: of 1010 characters the first ten are
    // dropped, so the phrase has to begin with the eleventh, "k".
    for (int i = 0; i < 1010; ++i) typed += static_cast<char>('a' + i % 26);
    user().type(typed, 0.01);
    EXPECT_EQ(monitor->phraseBuffer().count(), PhraseBuffer::maxLength);
    EXPECT_EQ(phrase(), typed.substr(10));
}

TEST_F(KeyboardMonitorPhraseTest, ChosenPauseConvertsTheWordAndNeverReachesTheField) {
    AppSettings::shared().setConversionKey(ConversionKey::pause);
    user().type("ghbdtn");
    user().key(K::pause);
    settle();
    EXPECT_EQ(desktop.editor().text(), "привет");
    EXPECT_FALSE(received(K::pause));
    const auto lines = log.take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Key: CONVERSION KEY DETECTED! (Pause)"), lines.end());

    // The double Shift is not the conversion key now.
    user().switchLayout("us");
    user().type(" ghbdtn");
    user().doubleShift();
    settle();
    EXPECT_EQ(desktop.editor().text(), "привет ghbdtn");

    // Back to the double Shift, Pause is a key of the field's again.
    AppSettings::shared().setConversionKey(ConversionKey::doubleShift);
    user().key(K::pause);
    settle();
    EXPECT_TRUE(received(K::pause));
    EXPECT_EQ(desktop.editor().text(), "привет ghbdtn");
    // Neither the unchosen double Shift nor the Pause that went to the field disturbed the
    // buffered word, so it still converts.
    user().doubleShift();
    settle();
    EXPECT_EQ(desktop.editor().text(), "привет привет");
}

TEST_F(KeyboardMonitorPhraseTest, CtrlPauseIsTheFields) {
    AppSettings::shared().setConversionKey(ConversionKey::pause);
    user().type("ghbdtn");
    user().key(K::pause, F::control);
    settle();
    EXPECT_TRUE(received(K::pause));
    EXPECT_EQ(desktop.editor().text(), "ghbdtn");
}

TEST_F(KeyboardMonitorPhraseTest, ChosenRightCtrlConvertsTheWordOnATapAndTwiceOnTwoTaps) {
    AppSettings::shared().setConversionKey(ConversionKey::rightControl);
    user().type("ghbdtn");
    user().tapRightControl();
    settle();
    EXPECT_EQ(desktop.editor().text(), "привет");

    AppSettings::shared().setConversionKey(ConversionKey::doubleRightControl);
    user().tapRightControl();
    settle();
    EXPECT_EQ(desktop.editor().text(), "привет") << "one tap is not two";
    // Lets the lone tap above grow stale; otherwise it could pair with the first of the next two.
    // These convert the word back, since the buffer holds "привет" after the first conversion.
    user().wait(1.0);
    user().tapRightControl();
    user().wait(0.1);
    user().tapRightControl();
    settle();
    EXPECT_EQ(desktop.editor().text(), "ghbdtn");
}

}  // namespace
}  // namespace parlivox
