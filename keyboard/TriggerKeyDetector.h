// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Runtime.h"
#include "settings/ConversionKey.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace parlivox {

/// Recognises the conversion key the user chose instead of the double Shift: Pause or Scroll Lock
/// pressed and let go, Right Ctrl tapped, or Right Ctrl tapped twice (each tap and the gap within
/// the double Shift's limits). Alone it converts the word; with Shift held, the phrase. Nothing
/// else may come between a key's press and its release, or the taps: a key, a click, another
/// modifier. With the double Shift chosen it recognises nothing. Main thread only.
class TriggerKeyDetector {
public:
    enum class State { idle, pressed, released, secondPressed };

    std::function<void()> onWord;
    std::function<void()> onPhrase;

    /// Starts again from idle.
    void setKey(ConversionKey key);
    ConversionKey key() const { return key_; }

    /// A key went down (`keyDown`) or up; true when it is the chosen key, which is then the
    /// program's, not the field's: Pause and Scroll Lock, unless a shortcut's modifier is held.
    bool keyPressed(std::int64_t keyCode, std::uint64_t flags);
    bool keyReleased(std::int64_t keyCode);
    /// A modifier key changed; `flags` are those after the change.
    void modifierChanged(std::int64_t keyCode, std::uint64_t flags);
    /// A click, or anything else that ends a tap.
    void otherInput();

    State state() const { return state_; }

private:
    bool isSingleKey() const { return key_ == ConversionKey::pause || key_ == ConversionKey::scrollLock; }
    bool isRightControl() const {
        return key_ == ConversionKey::rightControl || key_ == ConversionKey::doubleRightControl;
    }
    void rightControlPressed(runtime::WallTime now);
    void rightControlReleased(runtime::WallTime now, bool shiftHeld);
    void recognised(bool shiftHeld);
    void reset(const char* why = nullptr);

    ConversionKey key_ = ConversionKey::doubleShift;
    State state_ = State::idle;
    /// The chosen single key is down and was taken from the field.
    bool taken_ = false;
    bool shiftAtPress_ = false;
    bool rightControlDown_ = false;
    bool leftControlDown_ = false;
    std::optional<runtime::WallTime> pressTime_;
    std::optional<runtime::WallTime> releaseTime_;
};

const char* name(TriggerKeyDetector::State state);

}  // namespace parlivox
