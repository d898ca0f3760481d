// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Event.h"

#include <algorithm>

namespace parlivox::platform {

std::int64_t Event::integerValueField(std::uint32_t field) const {
    // The two fields read on every tapped event are members; the rest are rare.
    if (field == keyboardEventKeycode) return keyCode_;
    if (field == eventSourceUserData) return userData_;
    for (const auto& [key, value] : otherFields_) {
        if (key == field) return value;
    }
    return 0;
}

void Event::setIntegerValueField(std::uint32_t field, std::int64_t value) {
    if (field == keyboardEventKeycode) {
        keyCode_ = value;
        return;
    }
    if (field == eventSourceUserData) {
        userData_ = value;
        return;
    }
    auto found = std::find_if(otherFields_.begin(), otherFields_.end(),
                              [field](const auto& entry) { return entry.first == field; });
    if (found != otherFields_.end()) {
        found->second = value;
    } else {
        otherFields_.emplace_back(field, value);
    }
}

}  // namespace parlivox::platform
