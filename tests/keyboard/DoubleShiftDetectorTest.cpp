#include "keyboard/DoubleShiftDetector.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace parlivox
