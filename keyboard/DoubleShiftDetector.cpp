#include "keyboard/DoubleShiftDetector.h"

#include <cstdio>
#include <string>

#include "logging/Logger.h"

namespace parlivox {

namespace {

std::string milliseconds(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", seconds * 1000.0);
    return buffer;
}

/// Duration since `since` when it was recorded; absent otherwise.
std::optional<double> since(const std::optional<runtime::WallTime>& since, runtime::WallTime now) {
    if (!since) return std::nullopt;
    return runtime::secondsBetween(*since, now);
}

/// Builds the line only when logging is on: a transition runs on every Shift change.
template <typename Build>
void log(Build&& build) {
    auto& logger = Logger::shared();
    if (logger.isEnabled()) logger.log(build());
}

}  // namespace

const char* name(DoubleShiftDetector::State state) {
    switch (state) {
        case DoubleShiftDetector::State::idle:
            return "idle";
        case DoubleShiftDetector::State::firstShiftPressed:
            return "firstShiftPressed";
        case DoubleShiftDetector::State::firstShiftReleased:
            return "firstShiftReleased";
        case DoubleShiftDetector::State::secondShiftPressed:
            return "secondShiftPressed";
    }
    return "idle";
}

void DoubleShiftDetector::reset() {
    state_ = State::idle;
    firstPressTime_.reset();
    firstReleaseTime_.reset();
    secondPressTime_.reset();
}

void DoubleShiftDetector::shiftPressed() {
    const auto now = runtime::Runtime::shared().now();
    switch (state_) {
        case State::idle:
            firstPressTime_ = now;
            state_ = State::firstShiftPressed;
            log([&] { return "Shift: first press (idle -> firstShiftPressed)"; });
            return;
        case State::firstShiftReleased: {
            const auto gap = since(firstReleaseTime_, now);
            if (gap && *gap <= maxGapDuration) {
                secondPressTime_ = now;
                state_ = State::secondShiftPressed;
                log([&] {
                    return "Shift: second press after " + milliseconds(*gap) +
                           "ms (firstShiftReleased -> secondShiftPressed)";
                });
            } else {
                // A late press starts the next gesture instead of being thrown away.
                firstPressTime_ = now;
                state_ = State::firstShiftPressed;
                log([&] { return "Shift: gap too long, reset (firstShiftReleased -> firstShiftPressed)"; });
            }
            return;
        }
        case State::firstShiftPressed:
        case State::secondShiftPressed: {
            const State before = state_;
            firstPressTime_ = now;
            state_ = State::firstShiftPressed;
            log([&] {
                return std::string("Shift: unexpected state, reset (") + name(before) + " -> firstShiftPressed)";
            });
            return;
        }
    }
}

void DoubleShiftDetector::shiftReleased() {
    const auto now = runtime::Runtime::shared().now();
    switch (state_) {
        case State::firstShiftPressed: {
            const auto hold = since(firstPressTime_, now);
            if (hold && *hold <= maxHoldDuration) {
                firstReleaseTime_ = now;
                state_ = State::firstShiftReleased;
                log([&] {
                    return "Shift: first release after " + milliseconds(*hold) +
                           "ms (firstShiftPressed -> firstShiftReleased)";
                });
            } else {
                reset();
                log([&] {
                    return "Shift: held too long (" + (hold ? milliseconds(*hold) : "?") + "ms), reset to idle";
                });
            }
            return;
        }
        case State::secondShiftPressed: {
            const auto hold = since(secondPressTime_, now);
            if (hold && *hold <= maxHoldDuration) {
                log([&] { return "Shift: DOUBLE SHIFT DETECTED! (second hold: " + milliseconds(*hold) + "ms)"; });
                if (onDoubleShift) onDoubleShift();
                reset();
            } else {
                reset();
                log([&] {
                    return "Shift: second held too long (" + (hold ? milliseconds(*hold) : "?") + "ms), reset to idle";
                });
            }
            return;
        }
        case State::idle:
        case State::firstShiftReleased: {
            const State before = state_;
            reset();
            log([&] {
                return std::string("Shift: release in unexpected state (") + name(before) + "), reset to idle";
            });
            return;
        }
    }
}

void DoubleShiftDetector::otherKeyPressed() {
    if (state_ != State::idle) {
        log([&] { return std::string("Shift: other key pressed, reset (") + name(state_) + " -> idle)"; });
    }
    reset();
}

}  // namespace parlivox
