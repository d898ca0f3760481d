// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TrayHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace parlivox {
namespace {

using namespace std::chrono_literals;

/// Resident memory of a process in MiB, from /proc/PID/status.
double residentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// From the program's start until its icon sits in the tray, on a private X server with openbox and
// trayer, the welcome window off (as at every launch after the first). Then, with the tray shown
// and no window open, its resident memory once it has settled. Reports the median and worst of the
// runs.
void BM_StartToTrayShown(benchmark::State& state) {
    xsession::ConfigHome config;
    const auto environment = config.withoutWelcomeWindow();
    xsession::PrivateDesktop session;
    xsession::TrayHost tray(session);
    std::vector<double> starts;
    std::vector<double> resident;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        auto& parlivox = session.spawn({PARLIVOX_PROGRAM_PATH}, environment);
        if (!xsession::waitUntil([&] { return tray.icon("parlivox").has_value(); }, 10s, 1ms)) {
            state.SkipWithError("no tray icon");
            return;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(elapsed.count());
        starts.push_back(elapsed.count() * 1000);
        // Idle: what it holds from now on.
        std::this_thread::sleep_for(2s);
        resident.push_back(residentMegabytes(parlivox.pid()));
        parlivox.stop();
        // The tray drops the icon's window when its program has gone.
        xsession::waitUntil([&] { return !tray.icon("parlivox").has_value(); }, 5s);
    }
    std::sort(starts.begin(), starts.end());
    state.counters["start_to_tray_median_ms"] = starts[starts.size() / 2];
    state.counters["start_to_tray_worst_ms"] = starts.back();
    state.counters["resident_MiB_max"] = *std::max_element(resident.begin(), resident.end());
}
BENCHMARK(BM_StartToTrayShown)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parlivox
