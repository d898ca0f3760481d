// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/TriggerKeyDetector.h"

#include "keyboard/DoubleShiftDetector.h"
#include "logging/Logger.h"
#include "platform/Event.h"
#include "platform/KeyCodes.h"

#include <string>

namespace parlivox {

namespace {

namespace K = platform::KeyCodes;
namespace F = platform::EventFlags;

/// The line is built only when logging is on: this runs for keys.
template <typename Build>
void log(Build&& build) {
    Logger::shared().logBuilt(std::forward<Build>(build));
}

std::int64_t keyCodeOf(ConversionKey key) {
    switch (key) {
        case ConversionKey::pause:
            return K::pause;
        case ConversionKey::scrollLock:
            return K::scrollLock;
        case ConversionKey::rightControl:
        case ConversionKey::doubleRightControl:
            return K::rightControl;
        case ConversionKey::doubleShift:
            break;
    }
    return -1;
}

}  // namespace

const char* name(TriggerKeyDetector::State state) {
    switch (state) {
        case TriggerKeyDetector::State::idle:
            return "idle";
        case TriggerKeyDetector::State::pressed:
            return "pressed";
        case TriggerKeyDetector::State::released:
            return "released";
        case TriggerKeyDetector::State::secondPressed:
            return "secondPressed";
    }
    return "idle";
}

void TriggerKeyDetector::setKey(ConversionKey key) {
    key_ = key;
    taken_ = false;
    rightControlDown_ = false;
    leftControlDown_ = false;
    reset();
}

void TriggerKeyDetector::reset(const char* why) {
    if (why) log([&] { return std::string("Key: ") + why + " (" + name(state_) + " -> idle)"; });
    state_ = State::idle;
    pressTime_.reset();
    releaseTime_.reset();
}

bool TriggerKeyDetector::keyPressed(std::int64_t keyCode, std::uint64_t flags) {
    if (!isSingleKey() || keyCode != keyCodeOf(key_)) {
        otherInput();
        return false;
    }
    // Held down, the key repeats: still the one press.
    if (taken_) return true;
    // Ctrl+Pause is Break, a shortcut of the field's.
    if (flags & (F::command | F::control | F::option)) return false;
    taken_ = true;
    shiftAtPress_ = (flags & F::shift) != 0;
    state_ = State::pressed;
    return true;
}

bool TriggerKeyDetector::keyReleased(std::int64_t keyCode) {
    if (!isSingleKey() || keyCode != keyCodeOf(key_) || !taken_) return false;
    taken_ = false;
    if (state_ == State::pressed) {
        state_ = State::idle;
        recognised(shiftAtPress_);
    }
    return true;
}

void TriggerKeyDetector::modifierChanged(std::int64_t keyCode, std::uint64_t flags) {
    if (!isRightControl()) return;  // with Pause or Scroll Lock, Shift may change while it is down
    // Let go of while the other Ctrl is held, a Ctrl keeps the flag.
    auto follow = [&](bool& down) { return down = (flags & F::control) && !down; };
    if (keyCode == K::control) follow(leftControlDown_);
    if (keyCode != K::rightControl) {
        // Ctrl with another modifier is a shortcut in the making.
        otherInput();
        return;
    }
    const auto now = runtime::Runtime::shared().now();
    if (!follow(rightControlDown_)) {
        rightControlReleased(now, (flags & F::shift) != 0);
    } else if (leftControlDown_ || (flags & (F::command | F::option))) {
        otherInput();
    } else {
        rightControlPressed(now);
    }
}

void TriggerKeyDetector::otherInput() {
    if (state_ != State::idle) reset("other input, reset");
}

void TriggerKeyDetector::rightControlPressed(runtime::WallTime now) {
    if (state_ == State::released) {
        const double gap = runtime::secondsBetween(*releaseTime_, now);
        pressTime_ = now;
        if (gap <= DoubleShiftDetector::maxGapDuration) {
            state_ = State::secondPressed;
            log([&] {
                return "Key: Right Ctrl second press after " + milliseconds(gap) + "ms (released -> secondPressed)";
            });
        } else {
            // A late press starts the next double tap.
            state_ = State::pressed;
            log([] { return "Key: Right Ctrl gap too long, reset (released -> pressed)"; });
        }
        return;
    }
    state_ = State::pressed;
    pressTime_ = now;
}

void TriggerKeyDetector::rightControlReleased(runtime::WallTime now, bool shiftHeld) {
    if (state_ != State::pressed && state_ != State::secondPressed) {
        reset();
        return;
    }
    const double hold = runtime::secondsBetween(*pressTime_, now);
    if (hold > DoubleShiftDetector::maxHoldDuration) {
        log([&] { return "Key: Right Ctrl held too long (" + milliseconds(hold) + "ms), reset to idle"; });
        reset();
        return;
    }
    if (state_ == State::pressed && key_ == ConversionKey::doubleRightControl) {
        state_ = State::released;
        releaseTime_ = now;
        log([&] { return "Key: Right Ctrl first tap after " + milliseconds(hold) + "ms (pressed -> released)"; });
        return;
    }
    reset();
    recognised(shiftHeld);
}

void TriggerKeyDetector::recognised(bool shiftHeld) {
    log([&] {
        return "Key: CONVERSION KEY DETECTED! (" + std::string(shiftHeld ? "Shift+" : "") +
               std::string(displayName(key_)) + (shiftHeld ? ", phrase)" : ")");
    });
    const auto& callback = shiftHeld ? onPhrase : onWord;
    if (callback) callback();
}

}  // namespace parlivox
