// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/DesktopApplication.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/XUser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace parlivox {
namespace {

using namespace std::chrono_literals;
using xsession::Application;

/// A private desktop with the accessibility bus and the release build of Parlivox, which every
/// application's benchmark uses in turn: this process reads one accessibility bus.
struct ApplicationDesktop {
    static ApplicationDesktop& shared() {
        static ApplicationDesktop desktop;
        return desktop;
    }

    xsession::ConfigHome config;
    xsession::PrivateDesktop desktop{{.bus = xsession::Bus::accessibility}};
    xsession::XUser user{desktop.display()};
    xsession::Process& parlivox = desktop.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, config.withoutWelcomeWindow());

    bool logged(std::string_view text, std::size_t from, std::chrono::milliseconds timeout) {
        return parlivox
            .waitForLine(
                xsession::Process::Stream::output,
                [&](const std::string& line) { return line.find(text) != std::string::npos; }, timeout, from)
            .has_value();
    }
    /// The application on this desktop, or none with the benchmark skipped.
    std::unique_ptr<xsession::DesktopApplication> open(benchmark::State& state, Application application) {
        if (!logged("Layout: initial layout is", 0, 30s)) {
            state.SkipWithError("parlivox did not start");
            return nullptr;
        }
        try {
            return std::make_unique<xsession::DesktopApplication>(desktop, application);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return nullptr;
        }
    }
    /// Keys are heard: a busy application's focus may be unknown a moment after it changed, and its
    /// keys secret until then (a starting LibreOffice says where its focus is late). A Shift held
    /// too long for a tap types nothing. Else the benchmark is skipped, Parlivox's last words shown.
    bool keysHeard(benchmark::State& state, std::chrono::milliseconds timeout) {
        const bool heard = xsession::waitUntil(
            [&] {
                const auto from = parlivox.lineCount();
                user.holdShift();
                std::this_thread::sleep_for(250ms);
                user.releaseShift();
                return logged("Shift: held too long", from, 500ms);
            },
            timeout);
        if (heard) return true;
        const auto lines = parlivox.stdoutLines();
        for (auto i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i)
            std::fprintf(stderr, "%s\n", lines[i].c_str());
        for (const auto& line : parlivox.stderrLines()) std::fprintf(stderr, "parlivox: %s\n", line.c_str());
        state.SkipWithError("parlivox does not hear the keys");
        return false;
    }
    /// A double Shift as a person taps it; the moment the second Shift is let go.
    std::chrono::system_clock::time_point doubleShift() {
        const xsession::ShiftTaps taps;
        user.tapShift();
        std::this_thread::sleep_for(taps.gap);
        user.holdShift();
        std::this_thread::sleep_for(taps.hold);
        const auto released = std::chrono::system_clock::now();
        user.releaseShift();
        return released;
    }
};

// From the moment the second Shift is let go until the application's field shows the converted
// word "привет", per application: median and worst of 20 runs. The fixed delays of the conversion
// put its floor at 50 + 20 + 2 x 6 ms. Browsers tell the moment by their page's clock, editors
// are read over the accessibility bus and terminals through the recording they run, each 1 ms
// apart.
void BM_ApplicationDoubleShiftToConvertedWord(benchmark::State& state) {
    const auto application = xsession::allApplications().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(std::string(xsession::displayName(application)));
    auto* live = &ApplicationDesktop::shared();
    auto field = live->open(state, application);
    if (!field) return;
    std::vector<double> latencies;
    for (auto _ : state) {
        live->user.lockGroup(0);
        field->startCase(live->user);
        if (!live->keysHeard(state, latencies.empty() ? 60s : 20s)) return;
        const auto from = live->parlivox.lineCount();
        live->user.type("ghbdtn", 5ms);
        if (!live->logged("-> \"ghbdtn\"", from, 10s) || !field->waitForText("ghbdtn", 10s)) {
            state.SkipWithError("the typing did not reach the field and the buffer");
            return;
        }
        const auto released = live->doubleShift();
        const auto shown = field->waitForTextShown("привет", 5s);
        if (!shown) {
            std::fprintf(stderr, "%s: %s\n", field->name().data(), field->text().value_or("?").c_str());
            state.SkipWithError("the converted word did not appear");
            return;
        }
        const double seconds = std::chrono::duration<double>(*shown - released).count();
        state.SetIterationTime(std::max(seconds, 0.0));
        latencies.push_back(seconds * 1000);
        if (!live->logged("conversion complete", from, 5s)) {
            state.SkipWithError("the conversion did not end");
            return;
        }
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["worst_ms"] = latencies.back();
    state.counters["floor_ms"] = 50 + 20 + 2 * 6;
}
BENCHMARK(BM_ApplicationDoubleShiftToConvertedWord)
    ->DenseRange(0, static_cast<int>(xsession::allApplications().size()) - 1)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From the moment the second Shift is let go until the application's field shows the converted
// selection "привет мир", read over the accessibility bus and pasted, per application that has
// a selection of its own text: median and worst of 20 runs. The floor: the start delay and the
// paste's two key pauses, 50 + 20 + 20 ms.
void BM_ApplicationDoubleShiftToConvertedSelection(benchmark::State& state) {
    const auto application = xsession::allApplications().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(std::string(xsession::displayName(application)));
    if (xsession::isTerminal(application)) {
        state.SkipWithError("a terminal's selection is of its screen, not of what is typed");
        return;
    }
    auto* live = &ApplicationDesktop::shared();
    auto field = live->open(state, application);
    if (!field) return;
    std::vector<double> latencies;
    for (auto _ : state) {
        live->user.lockGroup(0);
        field->startCase(live->user);
        if (!live->keysHeard(state, latencies.empty() ? 60s : 20s)) return;
        const auto from = live->parlivox.lineCount();
        live->user.type("ghbdtn vbh", 5ms);
        if (!field->waitForText("ghbdtn vbh", 10s)) {
            state.SkipWithError("the typing did not reach the field");
            return;
        }
        field->selectAll(live->user);
        if (!live->keysHeard(state, 20s)) return;
        const auto released = live->doubleShift();
        const auto shown = field->waitForTextShown("привет мир", 5s);
        if (!shown) {
            std::fprintf(stderr, "%s: %s\n", field->name().data(), field->text().value_or("?").c_str());
            state.SkipWithError("the converted selection did not appear");
            return;
        }
        const double seconds = std::chrono::duration<double>(*shown - released).count();
        state.SetIterationTime(std::max(seconds, 0.0));
        latencies.push_back(seconds * 1000);
        if (!live->logged("selection conversion complete", from, 5s)) {
            state.SkipWithError("the conversion did not end");
            return;
        }
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["worst_ms"] = latencies.back();
    state.counters["floor_ms"] = 50 + 20 + 20;
}
BENCHMARK(BM_ApplicationDoubleShiftToConvertedSelection)
    ->DenseRange(0, static_cast<int>(xsession::allApplications().size()) - 1)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parlivox
