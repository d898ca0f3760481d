#include "backends/x11/InjectedEvents.h"

namespace parlivox::x11 {

void InjectedEvents::expect(std::uint8_t keycode, bool pressed, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    entries_.push_back({keycode, pressed, now + lifetime});
}

bool InjectedEvents::match(std::uint8_t keycode, bool pressed, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    while (!entries_.empty() && entries_.front().deadline < now) entries_.pop_front();
    if (entries_.empty()) return false;
    const Entry& next = entries_.front();
    if (next.keycode != keycode || next.pressed != pressed) return false;
    entries_.pop_front();
    return true;
}

std::size_t InjectedEvents::pending() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace parlivox::x11
