// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/InjectedEvents.h"

namespace parlivox::x11 {

void InjectedEvents::expect(std::uint8_t keycode, bool pressed, Kind kind, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    entries_.push_back({keycode, pressed, kind, now + lifetime});
}

std::optional<InjectedEvents::Kind> InjectedEvents::match(std::uint8_t keycode, bool pressed, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    while (!entries_.empty() && entries_.front().deadline < now) entries_.pop_front();
    if (entries_.empty()) return std::nullopt;
    const Entry next = entries_.front();
    if (next.keycode != keycode || next.pressed != pressed) return std::nullopt;
    entries_.pop_front();
    return next.kind;
}

std::size_t InjectedEvents::pending() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace parlivox::x11
