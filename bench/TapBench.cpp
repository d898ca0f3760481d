// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimDesktop.h"
#include "keyboard/KeyboardMonitor.h"
#include "platform/EventTap.h"
#include "logging/Logger.h"
#include "platform/KeyCodes.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace parlivox {
namespace {

/// A desktop with a started monitor, and the callback its tap was created with.
struct RunningMonitor {
    RunningMonitor() {
        Logger::shared().setEnabled(false);
        monitor->start();
        desktop.runtime().runUntilIdle();
        callback = desktop.events().callbackOf(monitor->eventTap());
    }

    sim::SimDesktop desktop;
    std::shared_ptr<KeyboardMonitor> monitor = KeyboardMonitor::create();
    const platform::TapCallback* callback = nullptr;
};

// A key-down that types a letter: key translation and the buffer append. Words are cut every
// sixteen characters so the buffer stays the size of a word; that clear is counted too.
void BM_TapKeyDownTypingALetter(benchmark::State& state) {
    RunningMonitor running;
    if (!running.callback) {
        state.SkipWithError("no tap");
        return;
    }
    platform::Event event(platform::keyDown, platform::KeyCodes::a);
    std::int64_t typed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&(*running.callback)(platform::keyDown, event));
        if (++typed % 16 == 0) running.monitor->keyBuffer().clear();
    }
    if (running.monitor->keyBuffer().isEmpty() && typed % 16 != 0) state.SkipWithError("nothing was buffered");
}
BENCHMARK(BM_TapKeyDownTypingALetter);

// The program's own typing: one field read and the event goes on.
void BM_TapTaggedEvent(benchmark::State& state) {
    RunningMonitor running;
    if (!running.callback) {
        state.SkipWithError("no tap");
        return;
    }
    platform::Event event(platform::keyDown, platform::KeyCodes::a);
    event.setIntegerValueField(platform::eventSourceUserData, platform::syntheticEventTag);
    for (auto _ : state) benchmark::DoNotOptimize(&(*running.callback)(platform::keyDown, event));
    if (!running.monitor->keyBuffer().isEmpty()) state.SkipWithError("a tagged event was buffered");
}
BENCHMARK(BM_TapTaggedEvent);

}  // namespace
}  // namespace parlivox
