#pragma once

#include "runtime/Runtime.h"

#include <functional>
#include <optional>

namespace parlivox {

/// Recognises Shift tapped twice in quick succession. Main thread only.
class DoubleShiftDetector {
public:
    enum class State { idle, firstShiftPressed, firstShiftReleased, secondShiftPressed };

    static constexpr double maxHoldDuration = 0.2;
    static constexpr double maxGapDuration = 0.4;

    std::function<void()> onDoubleShift;

    void shiftPressed();
    void shiftReleased();
    void otherKeyPressed();
    void reset();

    State state() const { return state_; }

private:
    State state_ = State::idle;
    std::optional<runtime::WallTime> firstPressTime_;
    std::optional<runtime::WallTime> firstReleaseTime_;
    std::optional<runtime::WallTime> secondPressTime_;
};

const char* name(DoubleShiftDetector::State state);

}  // namespace parlivox
