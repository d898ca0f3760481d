// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimDesktop.h"
#include "keyboard/KeyboardMonitor.h"
#include "logging/Logger.h"

#include <benchmark/benchmark.h>

namespace parlivox {
namespace {

// From the second Shift release to the last synthetic event of a 10-character word. Virtual
// time skips the fixed delays and pauses, so what is measured is the engine's own work (and
// the simulated desktop's delivery of the events, which only makes the figure larger).
void BM_DoubleShiftConvertsATenCharacterWord(benchmark::State& state) {
    Logger::shared().setEnabled(false);
    sim::SimDesktop desktop;
    auto monitor = KeyboardMonitor::create();
    monitor->start();
    auto& user = desktop.user();
    user.type("ghbdtnghbd");
    for (auto _ : state) {
        state.PauseTiming();
        desktop.sounds().clearPlayed();
        desktop.events().clearLogs();
        user.tapShift(sim::ShiftKey::left, 0.05);
        user.wait(0.1);
        user.pressShift(sim::ShiftKey::left);
        user.wait(0.05);
        state.ResumeTiming();
        // Each round converts the word back again, so every round does the same work.
        user.releaseShift(sim::ShiftKey::left);
        desktop.runtime().runUntilIdle();
    }
    const std::string text = desktop.editor().text();
    if (text != "ghbdtnghbd" && text != "приветприв") state.SkipWithError(("the word became " + text).c_str());
    monitor->stop();
}
BENCHMARK(BM_DoubleShiftConvertsATenCharacterWord)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace parlivox
