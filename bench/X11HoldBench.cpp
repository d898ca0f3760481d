// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QtRuntime.h"
#include "backends/x11/X11Desktop.h"
#include "platform/EventTap.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/XUser.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace parlivox {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What holding a real keyboard costs a conversion, on a nested X server whose keyboard is a real
// device: from the request to the moment every key that got past is known (the grab, and the
// reader's mark behind it), and from the release to a key typed meanwhile reaching the taps again.
void BM_KeyboardHoldOfARealKeyboard(benchmark::State& state) {
    int argc = 1;
    char name[] = "parlivox_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    xsession::PrivateDesktop session({.windowManager = false, .realKeyboard = true});
    xsession::XUser keyboard(session.keyboardDisplay());
    app::QtRuntime runtime;
    x11::X11Desktop::Options options;
    options.display = session.display();
    x11::X11Desktop desktop(std::move(options), runtime);
    int replayed = 0;
    auto tap = desktop.events().createTap(
        platform::TapPlacement::headInsert, platform::TapOptions::listenOnly,
        platform::eventMaskBit(platform::keyDown), [&](std::uint32_t, platform::Event& event) -> platform::Event& {
            if (event.integerValueField(platform::eventSourceUserData) == platform::heldInputTag) ++replayed;
            return event;
        });
    auto source = desktop.events().createRunLoopSource(tap);
    desktop.events().addToMainLoop(source);
    tap->enable(true);

    std::vector<double> holds, replays;
    for (auto _ : state) {
        bool held = false;
        const auto asked = Clock::now();
        desktop.events().holdUserInput([&] { held = true; });
        if (!spinUntil([&] { return held; }, 5s)) {
            state.SkipWithError("the hold never took effect");
            return;
        }
        holds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        keyboard.tapKeyNamed("AC01");
        // The key goes from the outer server through Xnest's window: held once it gets in.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(50ms);
        const int before = replayed;
        const auto released = Clock::now();
        desktop.events().releaseUserInput();
        if (!spinUntil([&] { return replayed > before; }, 5s)) {
            state.SkipWithError("the held key never came back");
            return;
        }
        replays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - released).count());
    }
    state.counters["hold_median_ms"] = median(holds);
    state.counters["hold_worst_ms"] = *std::max_element(holds.begin(), holds.end());
    state.counters["replay_median_ms"] = median(replays);
    state.counters["replay_worst_ms"] = *std::max_element(replays.begin(), replays.end());
}
BENCHMARK(BM_KeyboardHoldOfARealKeyboard)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parlivox
