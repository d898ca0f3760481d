// SPDX-License-Identifier: GPL-3.0-or-later
// From the moment the second Shift is let go until the field shows the converted word, with the
// addon in a real fcitx5, per desktop (X11, headless sway, headless KWin) and toolkit. The fixed
// delays of a conversion put its floor at 50 ms + 20 ms.

#include "support/fcitx5/FcitxSession.h"
#include "text/Character.h"
#include "tools/xsession/Wait.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace parlivox::fcitx5::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Word {
    const char* typed;
    const char* converted;
};
constexpr Word words[] = {{"ghbdtn", "привет"}, {"ghbdtnrfrltkfcjdctvb", "приветкакделасовсеми"}};

void BM_Fcitx5DoubleShiftToConvertedWord(benchmark::State& state) {
    const auto server = static_cast<DisplayServer>(state.range(0));
    const auto toolkit = static_cast<Toolkit>(state.range(1));
    const auto& word = words[state.range(2)];
    FcitxSession session({.server = server});
    auto window = session.openWindow(toolkit);
    auto& keyboard = session.keyboard();
    std::vector<double> latencies;
    for (auto _ : state) {
        window->command("text ");
        session.selectInputMethod("keyboard-us");
        keyboard.type(word.typed);
        if (!window->waitForText(word.typed)) {
            state.SkipWithError("the typing did not reach the field");
            return;
        }
        keyboard.tap(TestKeyboard::leftShift(), 40ms);
        std::this_thread::sleep_for(60ms);
        keyboard.press(TestKeyboard::leftShift());
        std::this_thread::sleep_for(40ms);
        keyboard.release(TestKeyboard::leftShift());
        const auto released = Clock::now();
        if (!xsession::waitUntil([&] { return window->text() == word.converted; }, 10s, 1ms)) {
            state.SkipWithError("the converted word did not appear");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - released).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1000);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["worst_ms"] = latencies.back();
    state.SetLabel(std::string(nameOf(server)) + " " + nameOf(toolkit) + ", " +
                   std::to_string(text::characterCount(word.typed)) + " letters");
}

void desktopsAndToolkits(benchmark::internal::Benchmark* benchmark) {
    constexpr std::pair<DisplayServer, Toolkit> pairs[] = {
        {DisplayServer::x11, Toolkit::qt},    {DisplayServer::x11, Toolkit::gtk3},  {DisplayServer::sway, Toolkit::qt},
        {DisplayServer::sway, Toolkit::gtk3}, {DisplayServer::sway, Toolkit::gtk4}, {DisplayServer::kwin, Toolkit::qt},
        {DisplayServer::kwin, Toolkit::gtk3}, {DisplayServer::kwin, Toolkit::gtk4},
    };
    for (const auto& [server, toolkit] : pairs)
        for (std::int64_t word = 0; word < static_cast<std::int64_t>(std::size(words)); ++word)
            benchmark->Args({static_cast<std::int64_t>(server), static_cast<std::int64_t>(toolkit), word});
}
BENCHMARK(BM_Fcitx5DoubleShiftToConvertedWord)
    ->Apply(desktopsAndToolkits)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parlivox::fcitx5::testing
