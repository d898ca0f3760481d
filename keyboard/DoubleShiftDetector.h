// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Runtime.h"

#include <functional>
#include <optional>

namespace parlivox {

/// Recognises Shift tapped twice in quick succession (the word), and one Shift held while the
/// other is tapped twice (the phrase). Main thread only.
class DoubleShiftDetector {
public:
    enum class State { idle, firstShiftPressed, firstShiftReleased, secondShiftPressed };
    /// Where the phrase gesture stands: one Shift held, the other tapped twice, then let go.
    enum class PhraseState { idle, shiftHeld, firstTapPressed, firstTapReleased, secondTapPressed, secondTapReleased };
    enum class ShiftKey { left, right };

    static constexpr double maxHoldDuration = 0.2;
    static constexpr double maxGapDuration = 0.4;
    /// Longest accepted pause between the phrase's second tap and letting go of the held Shift.
    static constexpr double maxLetGoDuration = maxGapDuration;

    std::function<void()> onDoubleShift;
    std::function<void()> onPhraseShift;

    /// One Shift key changed; `shiftFlag` is the combined Shift flag after the change. Which key
    /// went down or up follows from the keys known to be down; the double Shift hears the combined
    /// flag, as `shiftPressed()` or `shiftReleased()`.
    void shiftKeyChanged(ShiftKey key, bool shiftFlag);
    /// The same change, typed while the keyboard was held: it keeps the keys known to be down
    /// right, but no gesture counts it, as the user did not time it.
    void untimedShiftKeyChanged(ShiftKey key, bool shiftFlag);

    void shiftPressed();
    void shiftReleased();
    /// Cancels both gestures.
    void otherKeyPressed();
    /// The double Shift back to idle.
    void reset();

    State state() const { return state_; }
    PhraseState phraseState() const { return phraseState_; }

private:
    /// Which key went down or up, from the keys known to be down and the combined flag.
    struct KeyChange {
        ShiftKey key;
        bool down;
    };
    std::optional<KeyChange> followKeys(ShiftKey key, bool shiftFlag);
    /// True when the change completed the phrase gesture.
    bool phraseKeyChanged(const KeyChange& change);
    void phraseTapPressed(runtime::WallTime now);
    void phraseTapReleased(runtime::WallTime now);
    void resetPhrase();

    State state_ = State::idle;
    std::optional<runtime::WallTime> firstPressTime_;
    std::optional<runtime::WallTime> firstReleaseTime_;
    std::optional<runtime::WallTime> secondPressTime_;

    bool leftDown_ = false;
    bool rightDown_ = false;
    PhraseState phraseState_ = PhraseState::idle;
    ShiftKey heldKey_ = ShiftKey::left;
    std::optional<runtime::WallTime> tapPressTime_;
    std::optional<runtime::WallTime> tapReleaseTime_;
};

const char* name(DoubleShiftDetector::State state);
const char* name(DoubleShiftDetector::PhraseState state);

}  // namespace parlivox
