// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/MasterKeyboard.h"

namespace parlivox::x11 {

void MasterKeyboard::setInitialKeys(const Keys& down) {
    rawDown_ = down;
    recordedDown_ = down;
}

bool MasterKeyboard::rawKey(std::uint8_t keycode, bool pressed) {
    if (rawDown_.test(keycode) == pressed) return false;
    rawDown_.set(keycode, pressed);
    return true;
}

void MasterKeyboard::recorded(bool key, bool pressed, std::uint8_t detail, std::uint32_t time) {
    // The record holds only what the master processed: a press of a key it already has down is
    // one of the server's repeats, everything else the copy of a raw event. A busy server's record
    // can miss a stretch, a key's release among it: a press sooner than the server repeats is the
    // key's next press. Half the delay, as a nested server may stamp the outer one's press late.
    const bool repeat =
        key && pressed && recordedDown_.test(detail) && time - recordedPressAt_[detail] >= repeatDelay_ / 2;
    if (key && pressed && !repeat) recordedPressAt_[detail] = time;
    if (key) recordedDown_.set(detail, pressed);
    if (!repeat) ++copies_;
    pending_.push_back({repeat, detail});
}

std::vector<std::uint8_t> MasterKeyboard::takeRepeats() {
    std::vector<std::uint8_t> repeats;
    while (!pending_.empty()) {
        const Recorded next = pending_.front();
        if (!next.repeat) {
            // The copy of a raw event not handed on yet: what follows it comes after that event.
            if (matched_ >= handedOn_) break;
            ++matched_;
        } else {
            repeats.push_back(next.keycode);
        }
        pending_.pop_front();
    }
    return repeats;
}

}  // namespace parlivox::x11
