// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/VirtualRuntime.h"
#include "ui/LogWindowController.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>

namespace parlivox {
namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "parlivox_bench";
    static char* argv[] = {name, nullptr};
    static auto* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The open log window, full at 1000 entries, taking one burst of new lines: the log publishes
// them, trims the oldest, and the window brings its rows up to date and draws them. The cost of one burst on
// the main thread, which the log publishes at most every 0.05 s.
void BM_LogWindowTakesABurst(benchmark::State& state) {
    application();
    runtime::VirtualRuntime runtime;
    auto logger = Logger::create(runtime);
    logger->setEnabled(true);
    ui::LogWindowController controller(*logger);
    controller.showWindow();
    int line = 0;
    auto burst = [&](int lines) {
        for (int i = 0; i < lines; ++i)
            logger->log("Buffer: append 'x' [English] -> \"ghbdtn\" line " + std::to_string(++line));
        runtime.runUntilIdle();
        controller.content().refresh();
        // Drawn as the screen would show it: the rows laid out and the visible ones painted.
        benchmark::DoNotOptimize(controller.window().grab());
    };
    burst(1000);
    for (auto _ : state) burst(static_cast<int>(state.range(0)));
    state.counters["rows"] = static_cast<double>(controller.content().rows().count());
}
BENCHMARK(BM_LogWindowTakesABurst)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parlivox
