// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimDesktop.h"
#include "keyboard/KeyboardMonitor.h"
#include "platform/KeyCodes.h"
#include "settings/AppSettings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace parlivox {
namespace {

namespace K = platform::KeyCodes;
using Lines = std::vector<std::string>;

/// The whole engine on a simulated desktop with "us" and "ru" enabled and "Editor" in front.
class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings::shared().setPlaySoundOnSwitch(true);
        monitor = KeyboardMonitor::create();
        monitor->start();
        log.take();
    }
    void TearDown() override { monitor->stop(); }

    /// The lines of the conversion actions only.
    static Lines actionLines(const Lines& lines) {
        Lines out;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                     [](const std::string& l) { return l.rfind("DoubleShift:", 0) == 0; });
        return out;
    }

    void doubleShift() { desktop.user().doubleShift(0.05, 0.1); }
    std::string layoutID() {
        auto& sources = desktop.inputSources();
        auto value = sources.property(sources.currentKeyboardInputSource(), platform::InputSourceProperty::identifier);
        return std::get<std::string>(*value);
    }
    /// An application that copies and pastes but answers no accessibility request.
    sim::SimApplication& inaccessibleApp(const std::string& text) {
        auto& app = desktop.launch("Terminal");
        app.setAccessible(false);
        desktop.user().activate(app);
        app.setText(text);
        desktop.runtime().runUntilIdle();
        log.take();
        return app;
    }

    /// A selection in a busy application, which does not answer the copy in time: a key ends the wait.
    sim::SimApplication& copyGivenUpOn() {
        auto& app = inaccessibleApp("ghbdtn");
        app.select(0, 6);
        app.setIgnoresCopy(true);
        desktop.pasteboard().setString("saved");
        doubleShift();
        desktop.runtime().advance(0.3);
        desktop.user().key(K::rightArrow);
        desktop.runtime().advance(0.1);
        EXPECT_FALSE(monitor->isSimulating());
        return app;
    }

    test::LogCapture log;
    sim::SimDesktop desktop;
    std::shared_ptr<KeyboardMonitor> monitor;
};

TEST_F(ConversionTest, WordIsConvertedAndConvertedBack) {
    desktop.user().type("ghbdtn");
    doubleShift();
    EXPECT_TRUE(monitor->isSimulating());
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "привет");
    EXPECT_EQ(layoutID(), "ru");
    EXPECT_EQ(monitor->keyBuffer().currentWord(), "привет");
    EXPECT_FALSE(monitor->isSimulating());
    EXPECT_FALSE(monitor->isSwitchingLayout());
    EXPECT_EQ(desktop.sounds().played(), (std::vector<std::string>{"Tink"}));
    const Lines lines = log.take();
    const Lines expectedTail = {
        "DoubleShift: no selection detected",     "DoubleShift: converting buffer \"ghbdtn\"",
        "Convert: built maps for us|ru|40",       "Convert: \"ghbdtn\" -> \"привет\" (direction: toRussian)",
        "DoubleShift: replacing with \"привет\"", "Buffer: replace -> \"привет\" [Russian]",
        "Layout: switched to \"Russian\"",        "DoubleShift: buffer conversion complete",
    };
    ASSERT_GE(lines.size(), expectedTail.size());
    EXPECT_EQ(Lines(lines.end() - static_cast<std::ptrdiff_t>(expectedTail.size()), lines.end()), expectedTail);
    EXPECT_EQ(desktop.pasteboard().string(), std::nullopt) << "a word conversion leaves the pasteboard alone";

    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "ghbdtn");
    EXPECT_EQ(layoutID(), "us");
    EXPECT_EQ(actionLines(log.take()),
              (Lines{"DoubleShift: no selection detected", "DoubleShift: converting buffer \"привет\"",
                     "DoubleShift: replacing with \"ghbdtn\"", "DoubleShift: buffer conversion complete"}));
}

TEST_F(ConversionTest, AWordInAFieldThatLosesKeysIsTypedAgainUntilItShowsAndOnlyThenComplete) {
    // Keys posted less than 5 ms apart are lost, as LibreOffice loses them under load.
    desktop.editor().setLosesKeysCloserThan(0.005);
    desktop.user().type("ghbdtn");
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "привет");
    EXPECT_EQ(layoutID(), "ru");
    const Lines lines = log.take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DoubleShift: buffer conversion complete"), lines.end());
    EXPECT_EQ(desktop.sounds().played(), (std::vector<std::string>{"Tink"}));

    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "ghbdtn") << "back, at the pace the field takes";
}

TEST_F(ConversionTest, AWordTheFieldNeverShowsIsNoConversion) {
    desktop.editor().setText("say ");
    desktop.user().type("ghbdtn");
    desktop.editor().setLosesKeysCloserThan(1000);
    doubleShift();
    desktop.runtime().runUntilIdle();
    const Lines lines = actionLines(log.take());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "DoubleShift: the field did not show the converted text, the conversion is not complete");
    EXPECT_EQ(layoutID(), "us") << "switched back";
    EXPECT_TRUE(desktop.sounds().played().empty());
    EXPECT_TRUE(monitor->keyBuffer().isEmpty()) << "what the field holds is not known";
}

TEST_F(ConversionTest, WordWithTrailingSpaceIsErasedCharacterForCharacter) {
    desktop.editor().setText("keep ");
    desktop.user().type("ghbdtn ");
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "keep привет ");
    std::size_t deletes = 0;
    for (const auto& posted : desktop.events().postedEvents())
        if (posted.event.type() == platform::keyDown &&
            posted.event.integerValueField(platform::keyboardEventKeycode) == K::deleteKey)
            ++deletes;
    EXPECT_EQ(deletes, 7u);
}

TEST_F(ConversionTest, WordThatConversionLeavesUnchangedIsSkipped) {
    desktop.user().type("123");
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(actionLines(log.take()),
              (Lines{"DoubleShift: no selection detected", "DoubleShift: converting buffer \"123\"",
                     "DoubleShift: no change after conversion, skipping"}));
    EXPECT_FALSE(monitor->isSimulating());
    EXPECT_EQ(layoutID(), "us");
    EXPECT_TRUE(desktop.sounds().played().empty());
}

TEST_F(ConversionTest, SelectionIsPastedAndThePasteboardRestoredAfterTheSettleTime) {
    desktop.editor().setText("say ghbdtn now");
    desktop.editor().select(4, 6);
    desktop.pasteboard().setString("saved");
    desktop.pasteboard().setData(sim::SimPasteboard::imageType, "\x89PNG");
    doubleShift();
    auto& rt = desktop.runtime();
    rt.advance(0.05);  // the start delay: the paste happens now
    EXPECT_EQ(desktop.editor().text(), "say привет now");
    EXPECT_EQ(desktop.pasteboard().string(), "привет");
    EXPECT_TRUE(monitor->isSimulating());
    // The layout follows once the application has taken the paste.
    rt.runReady();
    EXPECT_TRUE(monitor->isSwitchingLayout());
    EXPECT_EQ(layoutID(), "ru");
    rt.advance(0.14);
    EXPECT_EQ(desktop.pasteboard().string(), "привет") << "not before the paste settled";
    rt.advance(0.02);
    EXPECT_EQ(desktop.pasteboard().string(), "saved");
    EXPECT_TRUE(desktop.pasteboard().hasType(sim::SimPasteboard::imageType)) << "the image comes back too";
    EXPECT_FALSE(monitor->isSimulating());
    EXPECT_FALSE(monitor->isSwitchingLayout());
    EXPECT_EQ(layoutID(), "ru");
    EXPECT_EQ(actionLines(log.take()), (Lines{"DoubleShift: selection detected: \"ghbdtn\"",
                                              "DoubleShift: pasting converted selection: \"привет\"",
                                              "DoubleShift: selection conversion complete"}));
}

TEST_F(ConversionTest, SelectionConversionRestoresAnImageOnlyPasteboardWhole) {
    desktop.editor().setText("ghbdtn");
    desktop.editor().select(0, 6);
    desktop.pasteboard().clearContents();
    desktop.pasteboard().putImage();
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "привет");
    EXPECT_TRUE(desktop.pasteboard().hasType(sim::SimPasteboard::imageType));
    EXPECT_EQ(desktop.pasteboard().string(), std::nullopt);
}

TEST_F(ConversionTest, SelectionWithAnEmptyPasteboardLeavesTheConvertedText) {
    desktop.editor().setText("ghbdtn");
    desktop.editor().select(0, 6);
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.pasteboard().string(), "привет");
}

TEST_F(ConversionTest, SelectionThatConversionLeavesUnchangedEndsAtOnceAndIgnoresTheBuffer) {
    desktop.user().type("ghbdtn");
    desktop.editor().setText("2024");
    desktop.editor().select(0, 4);
    desktop.pasteboard().setString("saved");
    doubleShift();
    desktop.runtime().advance(0.05);
    EXPECT_FALSE(monitor->isSimulating());
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(actionLines(log.take()), (Lines{"DoubleShift: selection detected: \"2024\"",
                                              "DoubleShift: selection unchanged after conversion"}));
    EXPECT_EQ(desktop.editor().text(), "2024");
    EXPECT_EQ(monitor->keyBuffer().currentWord(), "ghbdtn");
    EXPECT_EQ(layoutID(), "us");
    EXPECT_EQ(desktop.pasteboard().string(), "saved");
    EXPECT_TRUE(desktop.sounds().played().empty());
}

TEST_F(ConversionTest, AfterASelectionConversionTheNextDoubleShiftFindsNothingToConvert) {
    desktop.user().type("x");
    desktop.editor().setText("ghbdtn");
    desktop.editor().select(0, 6);
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_TRUE(monitor->keyBuffer().isEmpty()) << "the buffer is cleared after the paste";
    log.take();
    const auto changes = desktop.pasteboard().changeCount();
    doubleShift();
    desktop.runtime().runUntilIdle();
    // The field says it has a caret and nothing selected: no copy.
    EXPECT_EQ(actionLines(log.take()), (Lines{"DoubleShift: no selection detected",
                                              "DoubleShift: buffer empty and nothing selected, nothing to convert"}));
    EXPECT_EQ(desktop.pasteboard().changeCount(), changes) << "the pasteboard was not touched";
}

TEST_F(ConversionTest, CopiedTextIsConvertedAndPastedWhenTheSelectionCannotBeRead) {
    auto& app = inaccessibleApp("ghbdtn");
    app.select(0, 6);
    desktop.pasteboard().setString("saved");
    desktop.pasteboard().setData(sim::SimPasteboard::imageType, "\x89PNG");
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(app.text(), "привет");
    EXPECT_EQ(desktop.pasteboard().string(), "saved");
    EXPECT_TRUE(desktop.pasteboard().hasType(sim::SimPasteboard::imageType));
    EXPECT_EQ(layoutID(), "ru");
    EXPECT_FALSE(monitor->isSimulating());
    EXPECT_EQ(actionLines(log.take()), (Lines{"DoubleShift: no selection detected",
                                              "DoubleShift: buffer empty, trying clipboard-based conversion",
                                              "DoubleShift: copied text from clipboard: \"ghbdtn\"",
                                              "DoubleShift: pasting converted clipboard text: \"привет\"",
                                              "DoubleShift: clipboard-based conversion complete"}));
    // Cmd+C and Cmd+V went out with the Command flag alone.
    std::vector<std::int64_t> keys;
    for (const auto& posted : desktop.events().postedEvents()) {
        EXPECT_EQ(posted.event.flags(), platform::EventFlags::command);
        keys.push_back(posted.event.integerValueField(platform::keyboardEventKeycode));
    }
    EXPECT_EQ(keys, (std::vector<std::int64_t>{K::c, K::c, K::v, K::v}));
}

TEST_F(ConversionTest, CopyWaitAndPasteSettleTimesAreKept) {
    auto& app = inaccessibleApp("ghbdtn");
    app.select(0, 6);
    doubleShift();
    auto& rt = desktop.runtime();
    rt.advance(0.05 + 0.04);  // start delay and the Cmd+C pauses
    EXPECT_EQ(desktop.pasteboard().string(), "ghbdtn");
    EXPECT_EQ(app.text(), "ghbdtn");
    rt.advance(0.099);
    EXPECT_EQ(app.text(), "ghbdtn");
    rt.advance(0.001 + 0.04);
    EXPECT_EQ(app.text(), "привет");
    rt.advance(0.149);
    EXPECT_TRUE(monitor->isSimulating());
    rt.advance(0.001);
    EXPECT_FALSE(monitor->isSimulating());
    EXPECT_EQ(desktop.pasteboard().string(), "привет") << "nothing was saved, so the converted text stays";
}

TEST_F(ConversionTest, CopiedTextThatConversionLeavesUnchangedRestoresThePasteboard) {
    auto& app = inaccessibleApp("42");
    app.select(0, 2);
    desktop.pasteboard().setString("saved");
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(actionLines(log.take()).back(), "DoubleShift: clipboard text unchanged after conversion");
    EXPECT_EQ(desktop.pasteboard().string(), "saved");
    EXPECT_EQ(layoutID(), "us");
    EXPECT_FALSE(monitor->isSimulating());
}

TEST_F(ConversionTest, CopiedTextUnchangedWithNothingSavedEmptiesThePasteboardAgain) {
    auto& app = inaccessibleApp("42");
    app.select(0, 2);
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_TRUE(desktop.pasteboard().isEmpty()) << "nothing converted: the pasteboard is as the user left it";
}

TEST_F(ConversionTest, NothingCopiedLeavesThePasteboardAsItWas) {
    auto& app = inaccessibleApp("ghbdtn");
    app.setIgnoresCopy(true);
    app.select(0, 6);
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(actionLines(log.take()), (Lines{"DoubleShift: no selection detected",
                                              "DoubleShift: buffer empty, trying clipboard-based conversion",
                                              "DoubleShift: clipboard empty after copy, nothing to convert"}));
    EXPECT_TRUE(desktop.pasteboard().isEmpty());
    EXPECT_FALSE(monitor->isSimulating());

    desktop.pasteboard().clearContents();
    desktop.pasteboard().putImage();
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.pasteboard().string(), std::nullopt);
    EXPECT_TRUE(desktop.pasteboard().hasType(sim::SimPasteboard::imageType));
}

TEST_F(ConversionTest, APasteTheApplicationNeverTakesIsNoConversion) {
    auto& app = inaccessibleApp("ghbdtn");
    app.setIgnoresPaste(true);
    app.select(0, 6);
    desktop.pasteboard().setString("saved");
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(app.text(), "ghbdtn");
    EXPECT_EQ(actionLines(log.take()).back(), "DoubleShift: the application did not take the paste, nothing converted");
    EXPECT_EQ(desktop.pasteboard().string(), "saved");
    EXPECT_EQ(layoutID(), "us");
    EXPECT_TRUE(desktop.sounds().played().empty());
    EXPECT_FALSE(monitor->isSimulating());
}

TEST_F(ConversionTest, ARefusedPasteIsNoConversion) {
    desktop.editor().setText("ghbdtn");
    desktop.editor().select(0, 6);
    desktop.pasteboard().setString("saved");
    desktop.events().setRefusesPosts(
        [](const platform::Event& event) { return event.integerValueField(platform::keyboardEventKeycode) == K::v; });
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "ghbdtn");
    EXPECT_EQ(actionLines(log.take()).back(), "DoubleShift: the application refused the paste, nothing converted");
    EXPECT_EQ(desktop.pasteboard().string(), "saved");
    EXPECT_EQ(layoutID(), "us");
    EXPECT_TRUE(desktop.sounds().played().empty());
    EXPECT_FALSE(monitor->isSimulating());
}

TEST_F(ConversionTest, ASecondDoubleShiftWithinTheSettleTimeIsNotDetected) {
    desktop.editor().setText("ghbdtn");
    desktop.editor().select(0, 6);
    doubleShift();
    desktop.runtime().advance(0.05);  // pasted; the action ends 0.15 s from now
    ASSERT_TRUE(monitor->isSimulating());
    doubleShift();
    desktop.runtime().runUntilIdle();
    const Lines lines = log.take();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("DOUBLE SHIFT DETECTED") != std::string::npos; }),
              1);
    EXPECT_EQ(desktop.editor().text(), "привет");
}

TEST_F(ConversionTest, KeysTypedDuringAConversionComeAfterTheConvertedWordWhole) {
    desktop.editor().setText("");
    desktop.user().type("ghbdtn");
    doubleShift();
    // The user goes on typing at once, while the conversion runs: the keyboard is held, so the
    // erase takes the old word only, and the keys follow the new one, in the layout it switched to.
    desktop.user().type("zz", 0.01);
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "приветяя");
    EXPECT_EQ(monitor->keyBuffer().currentWord(), "приветяя");
    std::size_t deletes = 0;
    for (const auto& posted : desktop.events().postedEvents())
        if (posted.event.type() == platform::keyDown &&
            posted.event.integerValueField(platform::keyboardEventKeycode) == K::deleteKey)
            ++deletes;
    EXPECT_EQ(deletes, 6u);
    EXPECT_FALSE(desktop.events().isHoldingUserInput());
}

TEST_F(ConversionTest, KeysThatReachTheApplicationBeforeTheHoldAreTypedAgainAfterTheWord) {
    // A real keyboard is held a moment after the double Shift; the keys typed in that moment are
    // on screen after the word.
    desktop.events().setHoldLatency(0.03);
    desktop.user().type("ghbdtn");
    doubleShift();
    desktop.user().type(" rfr", 0.005);
    desktop.user().wait(0.02);
    desktop.user().type(" ltkf", 0.005);
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "привет как дела");
    EXPECT_EQ(monitor->keyBuffer().currentWord(), "дела");
    EXPECT_EQ(layoutID(), "ru");
    const Lines lines = actionLines(log.take());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DoubleShift: typing again what came after it: \" как\""),
              lines.end())
        << ::testing::PrintToString(lines);
}

TEST_F(ConversionTest, InputTheConversionCannotPutInOrderStopsItBeforeItErasesAnything) {
    struct Case {
        const char* what;
        std::function<void()> input;
        const char* field;  // what the input itself made of the field
    };
    const Case cases[] = {
        {"another program's key",
         [&] { desktop.events().injectFromAnotherProgram(platform::Event(platform::keyDown, K::r)); }, "ghbdtnr"},
        {"a click", [&] { desktop.user().click(); }, "ghbdtn"},
        {"Delete", [&] { desktop.user().key(K::deleteKey); }, "ghbdt"},
    };
    for (const auto& c : cases) {
        desktop.events().setHoldLatency(0.03);
        desktop.editor().setText("");
        desktop.user().type("ghbdtn");
        doubleShift();
        c.input();
        desktop.runtime().runUntilIdle();
        EXPECT_EQ(desktop.editor().text(), c.field) << c.what;
        EXPECT_EQ(actionLines(log.take()).back(),
                  "DoubleShift: other input reached the application first, nothing converted")
            << c.what;
        EXPECT_TRUE(monitor->keyBuffer().isEmpty()) << c.what;
        EXPECT_EQ(layoutID(), "us") << c.what;
        EXPECT_FALSE(monitor->isSimulating()) << c.what;
    }
}

TEST_F(ConversionTest, AnotherProgramsKeysDuringTheTypingEndTheWord) {
    desktop.user().type("ghbdtn");
    doubleShift();
    // Arrives once the conversion has begun its output.
    desktop.runtime().asyncAfter(KeyboardMonitor::conversionStartDelay, [&] {
        desktop.events().injectFromAnotherProgram(platform::Event(platform::keyDown, K::space));
    });
    desktop.runtime().runUntilIdle();
    const Lines lines = actionLines(log.take());
    EXPECT_EQ(lines.back(), "DoubleShift: buffer conversion complete");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "DoubleShift: other input reached the application during the conversion"),
        lines.end());
    // Where it landed among the typed letters is not known: the next double Shift erases nothing.
    EXPECT_TRUE(monitor->keyBuffer().isEmpty());
}

TEST_F(ConversionTest, ACopyTheApplicationAnswersLateIsStillConverted) {
    auto& app = inaccessibleApp("ghbdtn");
    app.select(0, 6);
    app.setIgnoresCopy(true);
    desktop.pasteboard().setString("saved");
    doubleShift();
    // The application, busy, takes the pasteboard a second later than the copy.
    desktop.runtime().asyncAfter(1.0, [&] { desktop.pasteboard().copyFromFrontmostApplication("ghbdtn"); });
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(app.text(), "привет");
    EXPECT_EQ(desktop.pasteboard().string(), "saved");
    EXPECT_EQ(actionLines(log.take()).back(), "DoubleShift: clipboard-based conversion complete");
}

TEST_F(ConversionTest, ThePasteboardStaysTheUsersWhileACopyIsAwaited) {
    inaccessibleApp("");
    desktop.pasteboard().setString("saved");
    doubleShift();
    for (int look = 0; look < 20; ++look) {
        desktop.runtime().advance(0.25);
        EXPECT_EQ(desktop.pasteboard().string(), "saved") << look;
    }
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.pasteboard().string(), "saved");
}

TEST_F(ConversionTest, AnotherProgramsCopyDuringTheWaitIsNotTheAnswer) {
    auto& app = inaccessibleApp("hello");
    desktop.pasteboard().setString("saved");
    doubleShift();
    desktop.runtime().asyncAfter(0.3, [&] { desktop.pasteboard().copyFromAnotherProgram("ghbdtn"); });
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(actionLines(log.take()).back(), "DoubleShift: another program changed the clipboard, nothing converted");
    EXPECT_EQ(app.text(), "hello");
    EXPECT_EQ(desktop.pasteboard().string(), "ghbdtn") << "theirs stands";
    EXPECT_EQ(layoutID(), "us");
}

TEST_F(ConversionTest, AnAnswerAfterTheWaitEndedGivesTheUserTheirPasteboardBack) {
    auto& app = copyGivenUpOn();
    // The busy application gets to the copy after all.
    desktop.pasteboard().copyFromFrontmostApplication("ghbdtn");
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.pasteboard().string(), "saved");
    EXPECT_EQ(actionLines(log.take()).back(),
              "DoubleShift: the application answered the copy late; the clipboard is put back");
    EXPECT_EQ(app.text(), "ghbdtn");
}

TEST_F(ConversionTest, ALateAnswerAfterSomeoneElsesChangeOrTheUsersOwnCopyIsLeftAlone) {
    const std::vector<std::pair<const char*, std::function<void()>>> meanwhile{
        // A password manager clears what it put there.
        {"Cleared", [&] { desktop.pasteboard().copyFromAnotherProgram(""); }},
        {"CopiedElsewhere", [&] { desktop.pasteboard().copyFromAnotherProgram("theirs"); }},
        // The user copies on their own: any copy after that may be theirs.
        {"TheUsersCopy", [&] { desktop.user().key(K::c, platform::EventFlags::command); }},
    };
    for (const auto& [name, action] : meanwhile) {
        copyGivenUpOn();
        action();
        desktop.runtime().advance(1.0);
        desktop.pasteboard().copyFromFrontmostApplication("ghbdtn");
        desktop.runtime().runUntilIdle();
        // Never what the user had before someone else changed it.
        EXPECT_EQ(desktop.pasteboard().string(), "ghbdtn") << name;
    }
}

TEST_F(ConversionTest, TypingWhileACopyIsAwaitedEndsTheWaitAndTheKeysCount) {
    auto& app = inaccessibleApp("");
    desktop.pasteboard().setString("saved");
    doubleShift();
    desktop.runtime().advance(0.2);  // nothing selected: no copy is coming
    ASSERT_TRUE(monitor->isSimulating());
    desktop.user().type("ghbdtn", 0.01);
    desktop.runtime().runUntilIdle();
    EXPECT_FALSE(monitor->isSimulating());
    EXPECT_EQ(app.text(), "ghbdtn");
    EXPECT_EQ(monitor->keyBuffer().currentWord(), "ghbdtn");
    EXPECT_EQ(desktop.pasteboard().string(), "saved");
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(app.text(), "привет");
}

TEST_F(ConversionTest, NoSoundWhenTheUserTurnedItOff) {
    AppSettings::shared().setPlaySoundOnSwitch(false);
    desktop.user().type("ghbdtn");
    doubleShift();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.editor().text(), "привет");
    EXPECT_TRUE(desktop.sounds().played().empty());
    AppSettings::shared().setPlaySoundOnSwitch(true);
}

TEST_F(ConversionTest, AMonitorReleasedDuringAPasteStillRestoresThePasteboard) {
    desktop.editor().setText("ghbdtn");
    desktop.editor().select(0, 6);
    desktop.pasteboard().setString("saved");
    doubleShift();
    desktop.runtime().advance(0.05);
    monitor->stop();
    monitor.reset();
    desktop.runtime().runUntilIdle();
    EXPECT_EQ(desktop.pasteboard().string(), "saved");
    EXPECT_EQ(actionLines(log.take()).back(), "DoubleShift: selection conversion complete");
    monitor = KeyboardMonitor::create();  // for TearDown
}

}  // namespace
}  // namespace parlivox
