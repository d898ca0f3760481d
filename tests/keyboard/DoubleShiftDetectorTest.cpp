// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/DoubleShiftDetector.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace parlivox {
namespace {

using Lines = std::vector<std::string>;
using State = DoubleShiftDetector::State;

/// Drives the detector at exact instants of the shared virtual clock.
class DoubleShiftTest : public ::testing::Test {
protected:
    void SetUp() override {
        detector.onDoubleShift = [this] {
            ++detected;
            stateDuringCallback = detector.state();
        };
    }
    void at(double offset) {
        const double target = start + offset;
        test::virtualRuntime().pause(target - test::virtualRuntime().elapsed());
    }
    void press(double t) {
        at(t);
        detector.shiftPressed();
    }
    void release(double t) {
        at(t);
        detector.shiftReleased();
    }

    test::LogCapture log;
    double start = test::virtualRuntime().elapsed();
    DoubleShiftDetector detector;
    int detected = 0;
    State stateDuringCallback = State::idle;
};

TEST_F(DoubleShiftTest, WorkedExampleDetectsOnceAndLogsEachStep) {
    press(0.0);
    release(0.1);
    press(0.3);
    release(0.35);
    EXPECT_EQ(detected, 1);
    EXPECT_EQ(stateDuringCallback, State::secondShiftPressed);
    EXPECT_EQ(detector.state(), State::idle);
    EXPECT_EQ(log.take(), (Lines{
                              "Shift: first press (idle -> firstShiftPressed)",
                              "Shift: first release after 100ms (firstShiftPressed -> firstShiftReleased)",
                              "Shift: second press after 200ms (firstShiftReleased -> secondShiftPressed)",
                              "Shift: DOUBLE SHIFT DETECTED! (second hold: 50ms)",
                          }));
}

TEST_F(DoubleShiftTest, HoldOfExactlyTheLimitIsAcceptedOneMillisecondMoreIsNot) {
    press(0.0);
    release(0.2);
    EXPECT_EQ(detector.state(), State::firstShiftReleased);
    detector.reset();
    log.take();

    press(1.0);
    release(1.201);
    EXPECT_EQ(detector.state(), State::idle);
    EXPECT_EQ(log.take(),
              (Lines{"Shift: first press (idle -> firstShiftPressed)", "Shift: held too long (201ms), reset to idle"}));
}

TEST_F(DoubleShiftTest, GapOfExactlyTheLimitIsAccepted) {
    press(0.0);
    release(0.1);
    press(0.5);
    EXPECT_EQ(detector.state(), State::secondShiftPressed);
    release(0.7);  // second hold of exactly 0.2 s
    EXPECT_EQ(detected, 1);
}

TEST_F(DoubleShiftTest, LateSecondPressStartsANewGestureThatAThirdTapCompletes) {
    press(0.0);
    release(0.1);
    press(0.501);
    EXPECT_EQ(detector.state(), State::firstShiftPressed);
    release(0.55);
    press(0.7);
    release(0.75);
    EXPECT_EQ(detected, 1);
    const auto lines = log.take();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Shift: gap too long, reset (firstShiftReleased -> firstShiftPressed)");
    EXPECT_EQ(lines[3], "Shift: first release after 49ms (firstShiftPressed -> firstShiftReleased)");
}

TEST_F(DoubleShiftTest, SecondHoldTooLongGivesNoCallback) {
    press(0.0);
    release(0.1);
    press(0.2);
    release(0.45);
    EXPECT_EQ(detected, 0);
    EXPECT_EQ(detector.state(), State::idle);
    EXPECT_EQ(log.take().back(), "Shift: second held too long (250ms), reset to idle");
}

TEST_F(DoubleShiftTest, UnexpectedPressesAndReleasesRestartOrReset) {
    press(0.0);
    press(0.05);  // both Shift keys pressed one after the other
    EXPECT_EQ(detector.state(), State::firstShiftPressed);
    release(0.1);  // hold measured from the restarted press
    press(0.2);
    press(0.25);  // a third press while the second is held
    detector.reset();
    release(0.3);
    EXPECT_EQ(log.take(), (Lines{
                              "Shift: first press (idle -> firstShiftPressed)",
                              "Shift: unexpected state, reset (firstShiftPressed -> firstShiftPressed)",
                              "Shift: first release after 50ms (firstShiftPressed -> firstShiftReleased)",
                              "Shift: second press after 100ms (firstShiftReleased -> secondShiftPressed)",
                              "Shift: unexpected state, reset (secondShiftPressed -> firstShiftPressed)",
                              "Shift: release in unexpected state (idle), reset to idle",
                          }));
    EXPECT_EQ(detected, 0);
}

TEST_F(DoubleShiftTest, ReleaseWhileWaitingForTheSecondPressResets) {
    press(0.0);
    release(0.1);
    release(0.2);
    EXPECT_EQ(log.take().back(), "Shift: release in unexpected state (firstShiftReleased), reset to idle");
    EXPECT_EQ(detector.state(), State::idle);
}

TEST_F(DoubleShiftTest, OtherKeyCancelsAGestureAndIsSilentWhenIdle) {
    detector.otherKeyPressed();
    EXPECT_TRUE(log.take().empty());
    press(0.0);
    release(0.1);
    detector.otherKeyPressed();
    press(0.2);
    release(0.25);
    EXPECT_EQ(detected, 0);
    const auto lines = log.take();
    EXPECT_EQ(lines[2], "Shift: other key pressed, reset (firstShiftReleased -> idle)");
    EXPECT_EQ(lines[3], "Shift: first press (idle -> firstShiftPressed)");
}

TEST_F(DoubleShiftTest, AfterADetectionAThirdTapStartsANewGesture) {
    press(0.0);
    release(0.05);
    press(0.1);
    release(0.15);
    press(0.2);
    release(0.25);
    EXPECT_EQ(detected, 1);
    EXPECT_EQ(detector.state(), State::firstShiftReleased);
}

TEST_F(DoubleShiftTest, WithoutACallbackTheGestureIsStillLoggedAndReset) {
    detector.onDoubleShift = nullptr;
    press(0.0);
    release(0.05);
    press(0.1);
    release(0.15);
    EXPECT_EQ(log.take().back(), "Shift: DOUBLE SHIFT DETECTED! (second hold: 50ms)");
    EXPECT_EQ(detector.state(), State::idle);
}

TEST_F(DoubleShiftTest, AClockSetBackGivesANegativeDurationWhichPasses) {
    press(0.0);
    test::virtualRuntime().shiftWallClock(-10.0);
    release(0.05);
    EXPECT_EQ(detector.state(), State::firstShiftReleased);
    EXPECT_EQ(log.take().back(), "Shift: first release after -9950ms (firstShiftPressed -> firstShiftReleased)");
    test::virtualRuntime().shiftWallClock(10.0);
}

using Key = DoubleShiftDetector::ShiftKey;
using PhraseState = DoubleShiftDetector::PhraseState;

/// One Shift key going down or up, or another key, at an instant of the shared virtual clock.
struct Step {
    double at;
    enum What { down, up, other, untimedDown, untimedUp } what;
    Key key = Key::left;
};

constexpr auto L = Key::left;
constexpr auto R = Key::right;

/// Drives a detector as the monitor does: each Shift change with the combined flag after it.
struct PhraseDriver {
    PhraseDriver() {
        detector.onDoubleShift = [this] { ++doubleShifts; };
        detector.onPhraseShift = [this] { ++phraseShifts; };
    }
    void run(const std::vector<Step>& steps) {
        const double start = test::virtualRuntime().elapsed();
        for (const auto& step : steps) {
            test::virtualRuntime().pause(start + step.at - test::virtualRuntime().elapsed());
            if (step.what == Step::other) {
                detector.otherKeyPressed();
                continue;
            }
            const bool down = step.what == Step::down || step.what == Step::untimedDown;
            (step.key == L ? left : right) = down;
            if (step.what == Step::untimedDown || step.what == Step::untimedUp) {
                detector.untimedShiftKeyChanged(step.key, left || right);
            } else {
                detector.shiftKeyChanged(step.key, left || right);
            }
        }
    }

    DoubleShiftDetector detector;
    bool left = false;
    bool right = false;
    int doubleShifts = 0;
    int phraseShifts = 0;
};

class PhraseShiftTest : public ::testing::Test {
protected:
    test::LogCapture log;
    PhraseDriver driver;
    DoubleShiftDetector& detector = driver.detector;
};

/// One Shift held from the start, the other tapped at each (press, release), the held one let go at
/// `letGo`; `others` go in among them at their instants.
std::vector<Step> holding(const std::vector<std::pair<double, double>>& taps, double letGo,
                          const std::vector<Step>& others = {}, Key held = L) {
    const Key tapped = held == L ? R : L;
    std::vector<Step> steps{{0.0, Step::down, held}};
    for (const auto& [press, release] : taps) {
        steps.push_back({press, Step::down, tapped});
        steps.push_back({release, Step::up, tapped});
    }
    steps.push_back({letGo, Step::up, held});
    steps.insert(steps.end(), others.begin(), others.end());
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    return steps;
}

/// Left Shift held, the right one tapped twice, then the left let go.
std::vector<Step> gesture(double firstHold = 0.05, double gap = 0.15, double secondHold = 0.05, double letGo = 0.05,
                          Key held = L) {
    const double t1 = 0.1, r1 = t1 + firstHold, t2 = r1 + gap, r2 = t2 + secondHold;
    return holding({{t1, r1}, {t2, r2}}, r2 + letGo, {}, held);
}

TEST_F(PhraseShiftTest, HoldOneShiftTapTheOtherTwiceThenLetGo) {
    driver.run(gesture());
    EXPECT_EQ(driver.phraseShifts, 1);
    EXPECT_EQ(driver.doubleShifts, 0);
    EXPECT_EQ(detector.phraseState(), PhraseState::idle);
    EXPECT_EQ(detector.state(), State::idle);
    Lines phraseLines;
    for (const auto& line : log.take())
        if (line.find("phrase") != std::string::npos || line.find("PHRASE") != std::string::npos)
            phraseLines.push_back(line);
    EXPECT_EQ(phraseLines, (Lines{
                               "Shift: phrase first tap (shiftHeld -> firstTapPressed)",
                               "Shift: phrase first tap released after 50ms (firstTapPressed -> firstTapReleased)",
                               "Shift: phrase second tap after 150ms (firstTapReleased -> secondTapPressed)",
                               "Shift: phrase second tap released after 50ms (secondTapPressed -> secondTapReleased)",
                               "Shift: PHRASE SHIFT DETECTED! (let go after 50ms)",
                           }));
}

TEST_F(PhraseShiftTest, TimingCases) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int phrases;
        int doubles = 0;
    };
    auto then = [](std::vector<Step> steps, const std::vector<Step>& more) {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    const std::vector<Case> cases{
        {"right Shift held, left tapped", gesture(0.05, 0.15, 0.05, 0.05, R), 1},
        {"first tap held exactly the limit", gesture(0.2), 1},
        {"first tap held 1 ms too long", gesture(0.201), 0},
        {"gap of exactly the limit", gesture(0.05, 0.4), 1},
        {"gap 1 ms too long", gesture(0.05, 0.401), 0},
        {"second tap held exactly the limit", gesture(0.05, 0.15, 0.2), 1},
        {"second tap held 1 ms too long", gesture(0.05, 0.15, 0.201), 0},
        {"let go exactly at the limit", gesture(0.05, 0.15, 0.05, 0.4), 1},
        {"let go 1 ms too late", gesture(0.05, 0.15, 0.05, 0.401), 0},
        {"the held Shift down long before the taps", holding({{5.0, 5.05}, {5.2, 5.25}}, 5.3), 1},
        {"let go after one tap", holding({{0.1, 0.15}}, 0.2), 0},
        {"three taps", holding({{0.1, 0.15}, {0.3, 0.35}, {0.5, 0.55}}, 0.6), 0},
        {"four taps: the third starts the taps again",
         holding({{0.1, 0.15}, {0.3, 0.35}, {0.5, 0.55}, {0.7, 0.75}}, 0.8), 1},
        {"a late second tap is a first one, and a third completes",
         holding({{0.1, 0.15}, {0.6, 0.65}, {0.8, 0.85}}, 0.9), 1},
        {"a tap held too long waits for two new taps", holding({{0.1, 0.5}, {0.6, 0.65}, {0.8, 0.85}}, 0.9), 1},
        {"the held Shift let go during the second tap", holding({{0.1, 0.15}, {0.3, 0.35}}, 0.32), 0},
        {"a capital letter typed while holding", holding({{0.1, 0.15}, {0.3, 0.35}}, 0.4, {{0.05, Step::other}}), 0},
        {"a key between the taps", holding({{0.1, 0.15}, {0.3, 0.35}}, 0.4, {{0.2, Step::other}}), 0},
        {"the held Shift pressed while the keyboard was held does not count",
         {{0.0, Step::untimedDown, L},
          {0.1, Step::down, R},
          {0.15, Step::up, R},
          {0.3, Step::down, R},
          {0.35, Step::up, R},
          {0.4, Step::up, L}},
         0},
        {"a double Shift with one key is a word",
         {{0.0, Step::down, L}, {0.05, Step::up, L}, {0.2, Step::down, L}, {0.25, Step::up, L}},
         0,
         1},
        {"a double Shift with both keys is a word",
         {{0.0, Step::down, L}, {0.05, Step::up, L}, {0.2, Step::down, R}, {0.25, Step::up, R}},
         0,
         1},
        {"one tap right after the gesture is not a double Shift",
         then(gesture(), {{0.55, Step::down, L}, {0.6, Step::up, L}}), 1, 0},
        {"the gesture right after it converts again",
         then(gesture(),
              [] {
                  auto again = gesture();
                  for (auto& step : again) step.at += 1.0;
                  return again;
              }()),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhraseDriver fresh;
        fresh.run(c.steps);
        EXPECT_EQ(fresh.phraseShifts, c.phrases);
        EXPECT_EQ(fresh.doubleShifts, c.doubles);
        EXPECT_EQ(fresh.detector.phraseState(), PhraseState::idle) << name(fresh.detector.phraseState());
    }
}

TEST_F(PhraseShiftTest, FailuresSayWhy) {
    struct Case {
        std::vector<Step> steps;
        std::string line;
    };
    for (const auto& c : std::vector<Case>{
             {gesture(0.25), "Shift: phrase tap held too long (250ms), reset (firstTapPressed -> shiftHeld)"},
             {gesture(0.05, 0.5), "Shift: phrase gap too long, reset (firstTapReleased -> firstTapPressed)"},
             {gesture(0.05, 0.15, 0.05, 0.6), "Shift: held Shift let go too late (600ms), reset to idle"},
             {holding({{0.1, 0.15}}, 0.2), "Shift: held Shift let go after one tap, reset to idle"},
             {{{0.0, Step::down, L}, {0.1, Step::down, R}, {0.12, Step::up, L}},
              "Shift: held Shift let go during a tap, reset (firstTapPressed -> shiftHeld)"},
             {{{0.0, Step::down, L}, {0.1, Step::down, R}, {0.12, Step::other}},
              "Shift: other key pressed, reset phrase (firstTapPressed -> idle)"},
         }) {
        log.take();
        PhraseDriver fresh;
        fresh.run(c.steps);
        const auto lines = log.take();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
        EXPECT_EQ(fresh.phraseShifts, 0) << c.line;
    }
}

TEST_F(PhraseShiftTest, ACapitalLetterLogsNothingAboutPhrases) {
    driver.run({{0.0, Step::down, L}, {0.05, Step::other}, {0.1, Step::up, L}});
    for (const auto& line : log.take()) EXPECT_EQ(line.find("phrase"), std::string::npos) << line;
}

TEST_F(PhraseShiftTest, WithoutACallbackTheGestureIsStillLoggedAndReset) {
    detector.onPhraseShift = nullptr;
    driver.run(gesture());
    EXPECT_EQ(log.take().back(), "Shift: PHRASE SHIFT DETECTED! (let go after 50ms)");
    EXPECT_EQ(detector.phraseState(), PhraseState::idle);
}

}  // namespace
}  // namespace parlivox
