// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/HeldKeyReplay.h"

#include <algorithm>

namespace parlivox::x11 {

HeldKeyReplay::HeldKeyReplay(const KeyRepeat::Controls& controls, const std::bitset<256>& repeating,
                             const std::vector<PressedBefore>& pressedBefore) {
    auto model = controls;
    model.perKey &= repeating;
    model_.setControls(model);
    // The server repeats the last repeating key pressed: of those pressed before, the newest.
    const PressedBefore* newest = nullptr;
    for (const auto& key : pressedBefore) {
        if (!model.perKey.test(key.keycode)) continue;
        if (!newest || static_cast<std::int32_t>(key.pressTime - newest->pressTime) > 0) newest = &key;
    }
    if (newest) {
        model_.key(newest->keycode, true, newest->pressTime);
        repeatedBefore_ = newest->keycode;
        repeatsGot_ = newest->repeatsGot;
    }
}

void HeldKeyReplay::repeat(std::uint8_t keycode, std::uint32_t count, std::vector<Stroke>& strokes) {
    for (std::uint32_t i = 0; i < count; ++i) {
        // A key down is pressed again after a release, as the master keyboard takes no second press.
        if (down_.test(keycode)) {
            strokes.push_back({keycode, false});
            strokes.push_back({keycode, true});
        } else {
            strokes.push_back({keycode, true});
            strokes.push_back({keycode, false});
        }
    }
}

std::vector<HeldKeyReplay::Stroke> HeldKeyReplay::replay(const std::vector<HeldInput::Key>& keys) {
    std::vector<Stroke> strokes;
    for (const auto& key : keys) {
        const auto due = model_.before(key.time);
        std::uint32_t count = due.count;
        if (count > 0 && repeatedBefore_ == due.keycode) {
            const std::uint32_t got = std::min(count, repeatsGot_);
            count -= got;
            repeatsGot_ -= got;
        }
        repeat(due.keycode, count, strokes);
        strokes.push_back({key.keycode, key.pressed});
        down_.set(key.keycode, key.pressed);
        model_.key(key.keycode, key.pressed, key.time);
        if (!key.pressed && repeatedBefore_ == key.keycode) repeatedBefore_.reset();
    }
    return strokes;
}

std::vector<HeldKeyReplay::Stroke> HeldKeyReplay::finish() {
    std::vector<Stroke> strokes;
    for (unsigned key = 0; key < down_.size(); ++key)
        if (down_.test(key)) strokes.push_back({static_cast<std::uint8_t>(key), false});
    down_.reset();
    return strokes;
}

}  // namespace parlivox::x11
