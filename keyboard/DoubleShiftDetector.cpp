// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/DoubleShiftDetector.h"

#include <string>
#include <utility>

#include "logging/Logger.h"

namespace parlivox {

namespace {

/// Duration since `since` when it was recorded; absent otherwise.
std::optional<double> since(const std::optional<runtime::WallTime>& since, runtime::WallTime now) {
    if (!since) return std::nullopt;
    return runtime::secondsBetween(*since, now);
}

/// The line is built only when logging is on: a transition runs on every Shift change.
template <typename Build>
void log(Build&& build) {
    Logger::shared().logBuilt(std::forward<Build>(build));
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

const char* name(DoubleShiftDetector::PhraseState state) {
    using S = DoubleShiftDetector::PhraseState;
    switch (state) {
        case S::idle:
            return "idle";
        case S::shiftHeld:
            return "shiftHeld";
        case S::firstTapPressed:
            return "firstTapPressed";
        case S::firstTapReleased:
            return "firstTapReleased";
        case S::secondTapPressed:
            return "secondTapPressed";
        case S::secondTapReleased:
            return "secondTapReleased";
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
                resetPhrase();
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
    // A Shift held for a capital letter is not the start of a phrase gesture.
    if (phraseState_ != PhraseState::idle && phraseState_ != PhraseState::shiftHeld) {
        log([&] { return std::string("Shift: other key pressed, reset phrase (") + name(phraseState_) + " -> idle)"; });
    }
    resetPhrase();
}

void DoubleShiftDetector::shiftKeyChanged(ShiftKey key, bool shiftFlag) {
    const auto change = followKeys(key, shiftFlag);
    if (change && phraseKeyChanged(*change)) return;
    if (shiftFlag) {
        shiftPressed();
    } else {
        shiftReleased();
    }
}

void DoubleShiftDetector::untimedShiftKeyChanged(ShiftKey key, bool shiftFlag) {
    followKeys(key, shiftFlag);
    resetPhrase();
}

std::optional<DoubleShiftDetector::KeyChange> DoubleShiftDetector::followKeys(ShiftKey key, bool shiftFlag) {
    bool& self = key == ShiftKey::left ? leftDown_ : rightDown_;
    bool& other = key == ShiftKey::left ? rightDown_ : leftDown_;
    if (!shiftFlag) {
        // Nothing holds Shift any more. A key let go unseen leaves the phrase gesture unsure.
        const bool wasDown = std::exchange(self, false);
        if (std::exchange(other, false)) resetPhrase();
        return wasDown ? std::optional<KeyChange>({key, false}) : std::nullopt;
    }
    if (!self) {
        self = true;
        return KeyChange{key, true};
    }
    // Let go of while Shift stays: the other key is down, even if its press went unseen.
    if (!std::exchange(other, true)) resetPhrase();
    self = false;
    return KeyChange{key, false};
}

bool DoubleShiftDetector::phraseKeyChanged(const KeyChange& change) {
    const auto now = runtime::Runtime::shared().now();
    const bool held = change.key == heldKey_;
    switch (phraseState_) {
        case PhraseState::idle:
            if (change.down) {
                heldKey_ = change.key;
                phraseState_ = PhraseState::shiftHeld;
            }
            return false;
        case PhraseState::shiftHeld:
            if (held && !change.down) {
                resetPhrase();
            } else if (!held && change.down) {
                tapPressTime_ = now;
                phraseState_ = PhraseState::firstTapPressed;
                log([] { return "Shift: phrase first tap (shiftHeld -> firstTapPressed)"; });
            }
            return false;
        case PhraseState::firstTapPressed:
        case PhraseState::secondTapPressed:
            if (change.down) return false;
            if (held) {
                // The tapping key is the one held now.
                const auto before = phraseState_;
                heldKey_ = heldKey_ == ShiftKey::left ? ShiftKey::right : ShiftKey::left;
                phraseState_ = PhraseState::shiftHeld;
                log([&] {
                    return std::string("Shift: held Shift let go during a tap, reset (") + name(before) +
                           " -> shiftHeld)";
                });
                return false;
            }
            phraseTapReleased(now);
            return false;
        case PhraseState::firstTapReleased:
            if (held && !change.down) {
                resetPhrase();
                log([] { return "Shift: held Shift let go after one tap, reset to idle"; });
            } else if (!held && change.down) {
                phraseTapPressed(now);
            }
            return false;
        case PhraseState::secondTapReleased:
            if (!held && change.down) {
                // A third tap: the taps start again from it.
                tapPressTime_ = now;
                phraseState_ = PhraseState::firstTapPressed;
                log([] { return "Shift: phrase third tap, reset (secondTapReleased -> firstTapPressed)"; });
                return false;
            }
            if (!held || change.down) return false;
            if (const auto letGo = since(tapReleaseTime_, now); letGo && *letGo <= maxLetGoDuration) {
                log([&] { return "Shift: PHRASE SHIFT DETECTED! (let go after " + milliseconds(*letGo) + "ms)"; });
                if (onPhraseShift) onPhraseShift();
                reset();
                resetPhrase();
                return true;
            } else {
                resetPhrase();
                log([&] {
                    return "Shift: held Shift let go too late (" + (letGo ? milliseconds(*letGo) : "?") +
                           "ms), reset to idle";
                });
            }
            return false;
    }
    return false;
}

void DoubleShiftDetector::phraseTapPressed(runtime::WallTime now) {
    const auto gap = since(tapReleaseTime_, now);
    tapPressTime_ = now;
    if (gap && *gap <= maxGapDuration) {
        phraseState_ = PhraseState::secondTapPressed;
        log([&] {
            return "Shift: phrase second tap after " + milliseconds(*gap) + "ms (firstTapReleased -> secondTapPressed)";
        });
    } else {
        phraseState_ = PhraseState::firstTapPressed;
        log([] { return "Shift: phrase gap too long, reset (firstTapReleased -> firstTapPressed)"; });
    }
}

void DoubleShiftDetector::phraseTapReleased(runtime::WallTime now) {
    const auto before = phraseState_;
    const auto hold = since(tapPressTime_, now);
    if (!hold || *hold > maxHoldDuration) {
        phraseState_ = PhraseState::shiftHeld;
        log([&] {
            return "Shift: phrase tap held too long (" + (hold ? milliseconds(*hold) : "?") + "ms), reset (" +
                   name(before) + " -> shiftHeld)";
        });
        return;
    }
    tapReleaseTime_ = now;
    phraseState_ =
        before == PhraseState::firstTapPressed ? PhraseState::firstTapReleased : PhraseState::secondTapReleased;
    log([&] {
        return std::string("Shift: phrase ") + (before == PhraseState::firstTapPressed ? "first" : "second") +
               " tap released after " + milliseconds(*hold) + "ms (" + name(before) + " -> " + name(phraseState_) + ")";
    });
}

void DoubleShiftDetector::resetPhrase() {
    phraseState_ = PhraseState::idle;
    tapPressTime_.reset();
    tapReleaseTime_.reset();
}

}  // namespace parlivox
