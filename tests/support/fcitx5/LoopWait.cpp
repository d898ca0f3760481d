// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fcitx5/LoopWait.h"

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace parlivox::fcitx5::testing {

namespace {

/// One turn of fcitx5's loop, waiting for at most `timeoutUs`. fcitx5 runs its loop on sd-event,
/// whose handle it hands out; its own exec() cannot run again once exit() ended it.
int runOnce(fcitx::EventLoop& loop, std::uint64_t timeoutUs) {
    using EventRun = int (*)(void* event, std::uint64_t timeoutUs);
    static const auto run = reinterpret_cast<EventRun>(dlsym(RTLD_DEFAULT, "sd_event_run"));
    if (!run || std::string_view(fcitx::EventLoop::impl()) != "sd-event")
        throw std::runtime_error("fcitx5's loop does not run on sd-event");
    return run(loop.nativeHandle(), timeoutUs);
}

}  // namespace

bool runUntil(fcitx::EventLoop& loop, const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        if (runOnce(loop, 10'000) < 0) return done();
    }
    return true;
}

}  // namespace parlivox::fcitx5::testing
