// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/ReaderSync.h"

namespace parlivox::x11 {

std::uint32_t ReaderSync::nextMark() {
    std::lock_guard lock(mutex_);
    return ++next_;
}

void ReaderSync::acknowledge(std::uint32_t mark) {
    {
        std::lock_guard lock(mutex_);
        // Marks arrive in the order they were made; wrapping around takes years.
        if (mark > acknowledged_) acknowledged_ = mark;
    }
    arrived_.notify_all();
}

bool ReaderSync::waitFor(std::uint32_t mark, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return acknowledged_ >= mark; });
}

}  // namespace parlivox::x11
