// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyboard/DoubleShiftDetector.h"
#include "keyboard/KeyBuffer.h"
#include "logging/Logger.h"

#include <benchmark/benchmark.h>

namespace parlivox {
namespace {

void BM_LogWhileOff(benchmark::State& state) {
    auto& logger = Logger::shared();
    logger.setEnabled(false);
    for (auto _ : state) logger.log("Buffer: append 'a' [English] -> \"a\"");
}
BENCHMARK(BM_LogWhileOff);

// Types a 10-character word and clears it; the figure per item is one append (the clear included).
void BM_KeyBufferAppendTenCharacterWord(benchmark::State& state) {
    Logger::shared().setEnabled(false);
    const text::Character letter("\u0440");
    KeyBuffer buffer;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) buffer.append(letter, CurrentLayout::russian);
        buffer.clear();
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_KeyBufferAppendTenCharacterWord);

// One press and one release per iteration: two transitions.
void BM_DetectorPressAndRelease(benchmark::State& state) {
    Logger::shared().setEnabled(false);
    DoubleShiftDetector detector;
    for (auto _ : state) {
        detector.shiftPressed();
        detector.shiftReleased();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_DetectorPressAndRelease);

}  // namespace
}  // namespace parlivox
