// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/KeySimulator.h"

#include "keyboard/FieldCheck.h"

#include "backends/sim/SimDesktop.h"
#include "platform/EventTap.h"
#include "platform/KeyCodes.h"
#include "runtime/Runtime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace parlivox {
namespace {

namespace K = platform::KeyCodes;
using sim::SimEventSystem;

constexpr double tolerance = 1e-9;

class KeySimulatorTest : public ::testing::Test {
protected:
    KeySimulatorTest() { test::virtualRuntime().runUntilIdle(); }
    ~KeySimulatorTest() override { test::virtualRuntime().runUntilIdle(); }

    /// Seconds from the call of `replaceText` to each posted event.
    std::vector<double> postOffsets(std::uint32_t type) {
        std::vector<double> offsets;
        for (const auto& posted : desktop.events().postedEvents()) {
            if (posted.event.type() == type) offsets.push_back(runtime::secondsBetween(start, posted.time));
        }
        return offsets;
    }

    std::vector<SimEventSystem::PostedEvent> postedOfType(std::uint32_t type) {
        std::vector<SimEventSystem::PostedEvent> found;
        for (const auto& posted : desktop.events().postedEvents()) {
            if (posted.event.type() == type) found.push_back(posted);
        }
        return found;
    }

    /// Runs a replacement and returns the seconds from the call to the completion (negative if it never ran).
    double replace(std::int64_t deleteCount, const std::string& newText) {
        start = desktop.runtime().now();
        double completedAfter = -1;
        int completions = 0;
        simulator->replaceText(deleteCount, newText, [&](KeySimulator::Delivery delivery) {
            ++completions;
            delivered = delivery == KeySimulator::Delivery::delivered;
            completedAfter = runtime::secondsBetween(start, desktop.runtime().now());
        });
        desktop.runtime().runUntilIdle();
        EXPECT_LE(completions, 1);
        return completedAfter;
    }

    sim::SimDesktop desktop;
    std::shared_ptr<KeySimulator> simulator = KeySimulator::create();
    runtime::WallTime start;
    bool delivered = false;
};

TEST_F(KeySimulatorTest, ReplacesTheTypedWordInTheFocusedField) {
    desktop.user().type("ghbdtn");
    ASSERT_EQ(desktop.editor().text(), "ghbdtn");

    replace(6, "привет");

    EXPECT_EQ(desktop.editor().text(), "привет");
}

TEST_F(KeySimulatorTest, ErasesOnlyBeforeTheCaret) {
    desktop.editor().setText("say ghbdtn now");
    desktop.editor().setCaret(10);

    replace(6, "привет");

    EXPECT_EQ(desktop.editor().text(), "say привет now");
}

TEST_F(KeySimulatorTest, ErasesFortyFiveCharactersInBatchesOfTwenty) {
    const double completedAfter = replace(45, "");

    const auto downs = postOffsets(platform::keyDown);
    const auto ups = postOffsets(platform::keyUp);
    ASSERT_EQ(downs.size(), 45u);
    ASSERT_EQ(ups.size(), 45u);
    for (std::size_t i = 0; i < downs.size(); ++i) {
        const double batchStart = static_cast<double>(i / 20) * 0.010;
        EXPECT_NEAR(downs[i], batchStart, tolerance) << "press " << i;
        EXPECT_NEAR(ups[i], batchStart, tolerance) << "release " << i;
    }
    // Two pauses between three batches, then the pause before typing.
    EXPECT_NEAR(completedAfter, 0.020 + 0.020, tolerance);
}

TEST_F(KeySimulatorTest, PostsEachDeletePressAsDownThenUp) {
    replace(3, "");

    const auto posted = desktop.events().postedEvents();
    ASSERT_EQ(posted.size(), 6u);
    for (std::size_t i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(posted[i].event.type(), i % 2 == 0 ? platform::keyDown : platform::keyUp);
        EXPECT_EQ(posted[i].event.integerValueField(platform::keyboardEventKeycode), K::deleteKey);
    }
}

struct DeleteCountCase {
    std::int64_t deleteCount;
    std::size_t presses;
    double lastPressAfter;
    double completedAfter;
};

void PrintTo(const DeleteCountCase& c, std::ostream* out) { *out << "deleteCount " << c.deleteCount; }

class KeySimulatorDeleteCountTest : public KeySimulatorTest, public ::testing::WithParamInterface<DeleteCountCase> {};

TEST_P(KeySimulatorDeleteCountTest, BatchesAndPausesByCount) {
    const auto& param = GetParam();
    desktop.editor().setText(std::string(30, 'x'));

    const double completedAfter = replace(param.deleteCount, "");

    const auto downs = postOffsets(platform::keyDown);
    ASSERT_EQ(downs.size(), param.presses);
    if (!downs.empty()) {
        EXPECT_NEAR(downs.back(), param.lastPressAfter, tolerance);
    }
    EXPECT_NEAR(completedAfter, param.completedAfter, tolerance);
    EXPECT_EQ(desktop.editor().text().size(), 30u - std::min<std::size_t>(param.presses, 30));
}

INSTANTIATE_TEST_SUITE_P(Counts, KeySimulatorDeleteCountTest,
                         ::testing::Values(DeleteCountCase{0, 0, 0.0, 0.020}, DeleteCountCase{-4, 0, 0.0, 0.020},
                                           DeleteCountCase{1, 1, 0.0, 0.020}, DeleteCountCase{20, 20, 0.0, 0.020},
                                           DeleteCountCase{21, 21, 0.010, 0.030}, DeleteCountCase{40, 40, 0.010, 0.030},
                                           DeleteCountCase{41, 41, 0.020, 0.040}));

TEST_F(KeySimulatorTest, TypesOneKeyPressPerCharacterAfterTheErasePause) {
    // A letter, a character outside the Basic Multilingual Plane, a letter with a combining mark.
    const double completedAfter = replace(2, "a\U0001F600e\u0301");

    const auto downs = postedOfType(platform::keyDown);
    const auto ups = postedOfType(platform::keyUp);
    ASSERT_EQ(downs.size(), 2u + 3u);
    ASSERT_EQ(ups.size(), 2u + 3u);
    const std::vector<std::u16string> expectedUnits{u"a", u"\U0001F600", u"e\u0301"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& down = downs[2 + i];
        const auto& up = ups[2 + i];
        EXPECT_EQ(down.event.unicodeString(), expectedUnits[i]) << "character " << i;
        EXPECT_EQ(down.event.integerValueField(platform::keyboardEventKeycode), K::a);
        EXPECT_EQ(up.event.integerValueField(platform::keyboardEventKeycode), K::a);
        EXPECT_TRUE(up.event.unicodeString().empty());
        const double due = 0.020 + 0.002 * static_cast<double>(i);
        EXPECT_NEAR(runtime::secondsBetween(start, down.time), due, tolerance);
        EXPECT_NEAR(runtime::secondsBetween(start, up.time), due, tolerance);
    }
    EXPECT_EQ(downs[2].event.unicodeString().size(), 1u);
    EXPECT_EQ(downs[3].event.unicodeString().size(), 2u);
    EXPECT_NEAR(completedAfter, 0.020 + 3 * 0.002, tolerance);
    EXPECT_EQ(desktop.editor().text(), "a\U0001F600e\u0301");
}

TEST_F(KeySimulatorTest, EveryEventIsTaggedAndCarriesNoFlagsEvenWhileShiftIsHeld) {
    desktop.editor().setText("ab");
    desktop.user().pressShift(sim::ShiftKey::left);
    desktop.events().clearLogs();

    replace(2, "Привет");

    const auto posted = desktop.events().postedEvents();
    ASSERT_EQ(posted.size(), 2u * 2 + 6u * 2);
    for (const auto& event : posted) {
        EXPECT_EQ(event.event.flags(), 0u);
        EXPECT_EQ(event.event.integerValueField(platform::eventSourceUserData), platform::syntheticEventTag);
    }
    EXPECT_EQ(desktop.editor().text(), "Привет");
}

TEST_F(KeySimulatorTest, EmptyTextStillCompletesAfterTheErasePause) {
    desktop.editor().setText("abc");

    const double completedAfter = replace(1, "");

    EXPECT_EQ(postOffsets(platform::keyDown).size(), 1u);
    EXPECT_NEAR(completedAfter, 0.020, tolerance);
    EXPECT_EQ(desktop.editor().text(), "ab");
}

TEST_F(KeySimulatorTest, CompletionRunsOnTheMainQueueAfterTheCall) {
    bool completed = false;
    simulator->replaceText(0, "", [&](KeySimulator::Delivery) { completed = true; });
    EXPECT_FALSE(completed);
    desktop.runtime().runUntilIdle();
    EXPECT_TRUE(completed);
}

TEST_F(KeySimulatorTest, TwoCallsPostOneAfterTheOther) {
    desktop.editor().setText("xy");
    std::vector<int> completions;
    simulator->replaceText(1, "a", [&](KeySimulator::Delivery) { completions.push_back(1); });
    simulator->replaceText(1, "b", [&](KeySimulator::Delivery) { completions.push_back(2); });
    desktop.runtime().runUntilIdle();

    std::vector<std::u16string> sequence;
    for (const auto& posted : desktop.events().postedEvents()) {
        if (posted.event.type() != platform::keyDown) continue;
        const auto keyCode = posted.event.integerValueField(platform::keyboardEventKeycode);
        sequence.push_back(keyCode == K::deleteKey ? u"<del>" : posted.event.unicodeString());
    }
    EXPECT_EQ(sequence, (std::vector<std::u16string>{u"<del>", u"a", u"<del>", u"b"}));
    EXPECT_EQ(completions, (std::vector<int>{1, 2}));
    EXPECT_EQ(desktop.editor().text(), "xb");
}

TEST_F(KeySimulatorTest, SimulatorReleasedBeforeItsTurnPostsNothing) {
    desktop.editor().setText("abc");
    bool completed = false;
    simulator->replaceText(3, "xyz", [&](KeySimulator::Delivery) { completed = true; });
    simulator.reset();

    desktop.runtime().runUntilIdle();

    EXPECT_TRUE(desktop.events().postedEvents().empty());
    EXPECT_FALSE(completed);
    EXPECT_EQ(desktop.editor().text(), "abc");
}

TEST_F(KeySimulatorTest, SkipsEventsThatCannotBeCreatedAndStillCompletes) {
    desktop.events().setFailsKeyboardEventCreation(true);
    desktop.editor().setText("ab");

    const double completedAfter = replace(2, "xyz");

    EXPECT_TRUE(desktop.events().postedEvents().empty());
    EXPECT_EQ(desktop.editor().text(), "ab");
    // The pauses still pass: one before typing, one per character.
    EXPECT_NEAR(completedAfter, 0.020 + 3 * 0.002, tolerance);
}

TEST_F(KeySimulatorTest, ARefusedFirstEraseSendsNothingAtAllAndSaysSo) {
    desktop.editor().setText("ghbdtn");
    // The platform refuses an erase that other input made unsafe; once begun, one is never cut short.
    int refusals = 1;
    desktop.events().setRefusesPosts([&](const platform::Event& event) {
        return event.integerValueField(platform::keyboardEventKeycode) == K::deleteKey && refusals-- > 0;
    });

    EXPECT_GE(replace(6, "привет"), 0);
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(desktop.events().postedEvents().empty());
    EXPECT_EQ(desktop.editor().text(), "ghbdtn");

    EXPECT_GE(replace(6, "привет"), 0);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(desktop.editor().text(), "привет");
}

/// A replacement followed in the field through the accessibility interface.
class FollowedReplacement : public KeySimulatorTest {
protected:
    /// Runs a replacement of the last `replaced` characters before the caret; the seconds from the
    /// call to the completion (negative if it never ran).
    double replaceFollowed(const std::string& replaced, const std::string& newText) {
        auto check = FieldCheck::start(replaced);
        EXPECT_TRUE(check) << "the field shows no \"" << replaced << "\" before its caret";
        if (!check) return -1;
        start = desktop.runtime().now();
        double completedAfter = -1;
        simulator->replaceText(
            static_cast<std::int64_t>(text::characterCount(replaced)), newText,
            [&](KeySimulator::Delivery delivery) {
                outcome = delivery;
                completedAfter = runtime::secondsBetween(start, desktop.runtime().now());
            },
            std::move(*check));
        desktop.runtime().runUntilIdle();
        return completedAfter;
    }
    std::size_t postedDowns() {
        const auto posted = desktop.events().postedEvents();
        return static_cast<std::size_t>(std::count_if(
            posted.begin(), posted.end(), [](const auto& p) { return p.event.type() == platform::keyDown; }));
    }
    bool logged(const std::vector<std::string>& lines, std::string_view text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& l) { return l.find(text) != std::string::npos; });
    }

    test::LogCapture log;
    std::optional<KeySimulator::Delivery> outcome;
};

TEST_F(FollowedReplacement, AFieldThatKeepsUpGetsTheWordAsFastAsWithoutTheCheck) {
    desktop.editor().setText("say ghbdtn");
    const double unchecked = replace(6, "привет");
    const auto keysUnchecked = postOffsets(platform::keyDown);
    desktop.events().clearLogs();
    desktop.editor().setText("say ghbdtn");

    const double checked = replaceFollowed("ghbdtn", "привет");

    // Every key goes out when it went without the check; the field is read once they are out.
    EXPECT_EQ(postOffsets(platform::keyDown), keysUnchecked);
    EXPECT_NEAR(checked, unchecked, tolerance);
    EXPECT_EQ(outcome, KeySimulator::Delivery::delivered);
    EXPECT_EQ(desktop.editor().text(), "say привет");
    EXPECT_TRUE(simulator->slowApplications().empty());
}

TEST_F(FollowedReplacement, WhatAFieldLosesIsSentAgainAndItsApplicationGetsItsKeysSlowerFromThen) {
    // Keys less than 5 ms apart are lost: the erase's back to back, the word's 2 ms apart.
    desktop.editor().setLosesKeysCloserThan(0.005);
    desktop.user().type("say ghbdtn");
    ASSERT_EQ(desktop.editor().text(), "say ghbdtn");

    replaceFollowed("ghbdtn", "привет");

    EXPECT_EQ(outcome, KeySimulator::Delivery::delivered);
    EXPECT_EQ(desktop.editor().text(), "say привет");
    EXPECT_TRUE(logged(log.take(), "Typing: the field lost keys"));
    EXPECT_EQ(simulator->slowApplications().count(desktop.editor().processIdentifier()), 1u);

    // The next one goes at the pace the field takes: nothing to send again.
    desktop.user().type(" vbh");
    desktop.events().clearLogs();
    replaceFollowed("vbh", "мир");
    EXPECT_EQ(outcome, KeySimulator::Delivery::delivered);
    EXPECT_EQ(desktop.editor().text(), "say привет мир");
    EXPECT_FALSE(logged(log.take(), "Typing: the field lost keys"));
    EXPECT_EQ(postedDowns(), 6u);
}

TEST_F(FollowedReplacement, AFieldThatTakesNothingIsNotShownAfterTwoTriesAtTheSlowerPace) {
    desktop.editor().setText("say ghbdtn");
    desktop.editor().setLosesKeysCloserThan(1000);

    replaceFollowed("ghbdtn", "привет");

    EXPECT_EQ(outcome, KeySimulator::Delivery::notShown);
    const auto lines = log.take();
    EXPECT_TRUE(logged(lines, "Typing: the field did not take the word, even sent again"));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& l) { return l.find("Typing: the field lost keys") != std::string::npos; }),
              KeySimulator::repairLimit);
}

TEST_F(FollowedReplacement, AnotherProgramsTextInTheFieldIsNeverErasedToSendAgain) {
    desktop.editor().setText("say ghbdtn");
    desktop.editor().setLosesKeysCloserThan(0.005);
    auto check = FieldCheck::start("ghbdtn");
    ASSERT_TRUE(check);
    simulator->replaceText(
        6, "привет", [&](KeySimulator::Delivery delivery) { outcome = delivery; }, std::move(*check));
    desktop.runtime().advance(0.05);
    // Another program types along in a field that took one Delete of six and a letter of six.
    ASSERT_EQ(desktop.editor().text(), "say ghbdtп");
    desktop.editor().insert("1");
    desktop.runtime().runUntilIdle();

    EXPECT_EQ(outcome, KeySimulator::Delivery::notShown);
    EXPECT_EQ(desktop.editor().text(), "say ghbdtп1");
    EXPECT_TRUE(logged(log.take(), "Typing: the field shows what the conversion did not type"));
}

TEST_F(FollowedReplacement, TextBeforeTheWordThatChangesMeanwhileIsNotShown) {
    desktop.editor().setText("say ghbdtn");
    auto check = FieldCheck::start("ghbdtn");
    ASSERT_TRUE(check);
    simulator->replaceText(
        6, "привет", [&](KeySimulator::Delivery delivery) { outcome = delivery; }, std::move(*check));
    // Another program's edit, before the erase reaches the field.
    desktop.editor().setText("sat ghbdtn");
    desktop.runtime().runUntilIdle();

    EXPECT_EQ(outcome, KeySimulator::Delivery::notShown);
    EXPECT_TRUE(logged(log.take(), "Typing: the text before the word changed in the field"));
}

TEST_F(FollowedReplacement, AFieldThatStopsTellingIsTypedIntoAsWithoutTheCheck) {
    desktop.editor().setText("say ghbdtn");
    auto check = FieldCheck::start("ghbdtn");
    ASSERT_TRUE(check);
    desktop.editor().setAccessible(false);

    simulator->replaceText(
        6, "привет", [&](KeySimulator::Delivery delivery) { outcome = delivery; }, std::move(*check));
    desktop.runtime().runUntilIdle();

    EXPECT_EQ(outcome, KeySimulator::Delivery::delivered);
    EXPECT_EQ(desktop.editor().text(), "say привет");
}

TEST_F(FollowedReplacement, StartsOnlyWhereTheFieldShowsTheReplacedTextBeforeItsCaret) {
    desktop.editor().setText("say ghbdtn now");
    desktop.editor().setCaret(10);
    EXPECT_TRUE(FieldCheck::start("ghbdtn"));
    EXPECT_TRUE(FieldCheck::start("say ghbdtn"));
    EXPECT_FALSE(FieldCheck::start("ghbdtm"));
    EXPECT_FALSE(FieldCheck::start("x say ghbdtn")) << "more than the field shows";
    desktop.editor().select(4, 6);
    EXPECT_FALSE(FieldCheck::start("ghbdtn")) << "a selection, not a caret";
}

}  // namespace
}  // namespace parlivox