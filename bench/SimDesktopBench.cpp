// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimDesktop.h"
#include "keyboard/KeyboardMonitor.h"
#include "logging/Logger.h"
#include "platform/KeyCodes.h"

#include <benchmark/benchmark.h>

#include <string>

namespace parlivox {
namespace {

// A long session on the simulated desktop: 100 000 characters typed into one field, one key
// every 0.08 s of virtual time, then a double Shift converts the last word. Every key goes
// through the tap, the engine and the field, so the field's cost per key must not grow with it.
void BM_TypeAHundredThousandCharactersAndDoubleShift(benchmark::State& state) {
    Logger::shared().setEnabled(false);
    std::string typed;
    while (typed.size() + 7 <= 99'995) typed += "ghbdtn ";
    typed += "ntrcn";
    for (auto _ : state) {
        state.PauseTiming();
        {
            sim::SimDesktop desktop;
            auto monitor = KeyboardMonitor::create();
            monitor->start();
            state.ResumeTiming();
            desktop.user().type(typed);
            desktop.user().doubleShift();
            desktop.runtime().runUntilIdle();
            state.PauseTiming();
            const std::string text = desktop.editor().text();
            if (text.size() != typed.size() - 5 + std::string("текст").size() || !text.ends_with(" текст"))
                state.SkipWithError("the last word was not converted");
            monitor->stop();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TypeAHundredThousandCharactersAndDoubleShift)->Unit(benchmark::kMillisecond)->Iterations(1);

// One letter typed in the middle of a field of a million characters (1 MB), through the whole engine.
void BM_OneKeyIntoAMegabyteField(benchmark::State& state) {
    Logger::shared().setEnabled(false);
    sim::SimDesktop desktop;
    auto monitor = KeyboardMonitor::create();
    monitor->start();
    std::string text;
    while (text.size() < 1'000'000) text += "Lorem ipsum dolor sit amet, ";
    text.resize(1'000'000);
    desktop.editor().setText(text);
    desktop.editor().setCaret(500'000);
    const auto a = platform::KeyCodes::a;
    desktop.user().key(a);  // the caret's first move is the click's cost, not a key's
    for (auto _ : state) desktop.user().key(a);
    if (desktop.editor().caret() != 500'001 + static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("the keys did not land at the caret");
    monitor->stop();
}
BENCHMARK(BM_OneKeyIntoAMegabyteField)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace parlivox
