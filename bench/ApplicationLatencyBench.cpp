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
    /// Keys are heard: a busy application's focus may be unknown a moment after it changed, and its
    /// keys secret until then. A Shift held too long for a tap types nothing.
    bool keysHeard() {
        return xsession::waitUntil(
            [&] {
                const auto from = parlivox.lineCount();
                user.holdShift();
                std::this_thread::sleep_for(250ms);
                user.releaseShift();
                return logged("Shift: held too long", from, 500ms);
            },
            20s);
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
    if (!live->logged("Layout: initial layout is", 0, 30s)) {
        state.SkipWithError("parlivox did not start");
        return;
    }
    std::unique_ptr<xsession::DesktopApplication> field;
    try {
        field = std::make_unique<xsession::DesktopApplication>(live->desktop, application);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    std::vector<double> latencies;
    for (auto _ : state) {
        live->user.lockGroup(0);
        field->startCase(live->user);
        if (!live->keysHeard()) {
            state.SkipWithError("parlivox does not hear the keys");
            return;
        }
        const auto from = live->parlivox.lineCount();
        live->user.type("ghbdtn", 5ms);
        if (!live->logged("-> \"ghbdtn\"", from, 10s) || !field->waitForText("ghbdtn", 10s)) {
            state.SkipWithError("the typing did not reach the field and the buffer");
            return;
        }
        const xsession::ShiftTaps taps;
        live->user.tapShift();
        std::this_thread::sleep_for(taps.gap);
        live->user.holdShift();
        std::this_thread::sleep_for(taps.hold);
        const auto released = std::chrono::system_clock::now();
        live->user.releaseShift();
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

}  // namespace
}  // namespace parlivox
