// SPDX-License-Identifier: GPL-3.0-or-later
#include "runtime/VirtualRuntime.h"

#include <benchmark/benchmark.h>

#include <memory>

int main(int argc, char** argv) {
    // The engine runs in virtual time here, so deferred work never runs behind a measurement.
    parlivox::runtime::Runtime::installShared(std::make_shared<parlivox::runtime::VirtualRuntime>());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
