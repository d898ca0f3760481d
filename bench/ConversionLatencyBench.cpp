// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/ConfigHome.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"
#include "tools/xsession/XConnection.h"
#include "tools/xsession/XUser.h"

#include <xcb/xcb.h>

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace parlivox {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// Tells the moment a window's text property becomes a given text, from the property notices
/// themselves rather than by polling.
class TextWatcher {
public:
    TextWatcher(const std::string& display, xcb_window_t window)
        : connection_(display), window_(window), atom_(connection_.atom("_PARLIVOX_TEXT")) {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_.get(), window_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_.get());
    }

    /// When the text became `expected`, or none when it did not within the timeout.
    std::optional<Clock::time_point> waitFor(const std::string& expected, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            while (auto* event = xcb_poll_for_event(connection_.get())) {
                const bool ours = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                                  reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == atom_;
                std::free(event);
                if (ours && connection_.textProperty(window_, "_PARLIVOX_TEXT") == expected) return Clock::now();
            }
            pollfd fd{xcb_get_file_descriptor(connection_.get()), POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            ::poll(&fd, 1, static_cast<int>(std::max<long>(1, left.count())));
        }
        return std::nullopt;
    }

private:
    xsession::XConnection connection_;
    xcb_window_t window_;
    xcb_atom_t atom_;
};

/// The release build of Parlivox on a private X server with the tests' text window; the person's
/// keys come from a real keyboard device (a nested server) when asked, which the program holds
/// during a conversion.
struct LiveDesktop {
    explicit LiveDesktop(bool realKeyboard = false, xsession::Bus bus = xsession::Bus::none)
        : session({.realKeyboard = realKeyboard, .bus = bus}) {}

    // Settings of its own, with the welcome window off: it would take the focus from the text window.
    xsession::ConfigHome config;
    xsession::PrivateDesktop session;
    xsession::XUser user{session.keyboardDisplay()};
    xsession::XUser inside{session.display()};
    xsession::TestWindowDriver window{session, PARLIVOX_TESTWINDOW_PATH};
    xsession::Process& parlivox = session.spawn({PARLIVOX_PROGRAM_PATH, "--log"}, config.withoutWelcomeWindow());
};

/// Waits until the program has logged `count` lines that end with `line`.
void awaitLines(const LiveDesktop& live, std::string_view line, std::size_t count) {
    xsession::waitUntil(
        [&] {
            std::size_t seen = 0;
            for (const auto& logged : live.parlivox.stdoutLines()) seen += logged.ends_with(line) ? 1 : 0;
            return seen == count;
        },
        3s);
}

/// Waits until the program has started on `live`; skips the benchmark when it does not.
bool started(const LiveDesktop& live, benchmark::State& state) {
    if (live.parlivox.waitForOutput("Layout: initial layout is English", 10s)) return true;
    state.SkipWithError("parlivox did not start");
    return false;
}

/// Types `typed` into the emptied field, the English group locked, after a key that starts the word
/// and the phrase afresh; skips the benchmark unless the program logs a line ending with `heard`.
bool typeAfresh(LiveDesktop& live, benchmark::State& state, const std::string& typed, const std::string& heard) {
    live.inside.lockGroup(0);
    live.window.command("text ");
    live.user.tapKeyNamed("RTRN");
    const auto mark = live.parlivox.lineCount();
    live.user.type(typed);
    const auto heardIt = [&](const std::string& line) { return line.ends_with(heard); };
    if (live.parlivox.waitForLine(xsession::Process::Stream::output, heardIt, 5s, mark)) return true;
    state.SkipWithError("the typing did not reach the buffer");
    return false;
}

/// A double Shift as a person taps it; the instant the second Shift is let go.
Clock::time_point doubleShift(LiveDesktop& live) {
    live.user.tapShift();
    std::this_thread::sleep_for(xsession::ShiftTaps{}.gap);
    live.user.holdShift();
    std::this_thread::sleep_for(xsession::ShiftTaps{}.hold);
    const auto released = Clock::now();
    live.user.releaseShift();
    return released;
}

/// A benchmark's runs on a live desktop: the window's text watched, the latency of each run kept.
struct Runs {
    Runs(LiveDesktop& live, benchmark::State& state)
        : live(live), state(state), watcher(live.session.display(), live.window.window()) {}

    /// Waits until the window shows `text` and counts the time from `since` as the run's. When it
    /// does not within `timeout`, prints the program's log and the field and skips the benchmark,
    /// saying that the converted `what` did not appear.
    bool shownAfter(Clock::time_point since, const std::string& text, std::chrono::milliseconds timeout,
                    const std::string& what) {
        const auto shown = watcher.waitFor(text, timeout);
        if (!shown) {
            for (const auto& line : live.parlivox.stdoutLines()) std::fprintf(stderr, "%s\n", line.c_str());
            std::fprintf(stderr, "field: %s\n", live.window.text().value_or("?").c_str());
            state.SkipWithError(("the converted " + what + " did not appear").c_str());
            return false;
        }
        const double seconds = std::chrono::duration<double>(*shown - since).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1000);
        return true;
    }

    /// Reports the median and the worst, in milliseconds.
    void report() {
        std::sort(latencies.begin(), latencies.end());
        state.counters["median_ms"] = median();
        state.counters["worst_ms"] = latencies.back();
    }
    /// The middle one once report() has sorted them.
    double median() const { return latencies[latencies.size() / 2]; }

    LiveDesktop& live;
    benchmark::State& state;
    TextWatcher watcher;
    std::vector<double> latencies;
};

// From the moment the second Shift is let go until the field shows the last character of the
// converted word, measured by the property notices of the window. Reports the median and the
// worst of the runs; the fixed delays of a conversion put its floor at 50 ms + 20 ms + 2 ms per
// character.
void BM_DoubleShiftToConvertedWord(benchmark::State& state) {
    static const std::vector<std::pair<std::string, std::string>> words{
        {"ghbdtn", "привет"}, {"ghbdtnvbhghbdtnvbhgh", "приветмирприветмирпр"}};
    const auto& [typed, converted] = words.at(static_cast<std::size_t>(state.range(0)));
    LiveDesktop live(state.range(1) != 0);
    if (!started(live, state)) return;
    Runs runs(live, state);
    std::size_t conversions = 0;
    for (auto _ : state) {
        if (!typeAfresh(live, state, typed, "-> \"" + typed + "\"")) return;
        if (!runs.shownAfter(doubleShift(live), converted, 3s, "word")) return;
        // The next word only once this conversion has ended: until then the program ignores the keyboard.
        awaitLines(live, "DoubleShift: buffer conversion complete", ++conversions);
    }
    runs.report();
    state.counters["floor_ms"] = 50 + 20 + 2.0 * static_cast<double>(converted.size() / 2);
    state.SetLabel(std::to_string(typed.size()) + " letters" + (state.range(1) ? ", a real keyboard held" : ""));
}
BENCHMARK(BM_DoubleShiftToConvertedWord)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// The fixed delays of a conversion that erases and types `characters`: the start delay, a pause
/// between batches of 20 BackSpaces, the pause before the typing, and 2 ms a character.
double fixedDelaysFloorMs(std::size_t characters) {
    const auto batches = (characters + 19) / 20;
    return 50 + 10.0 * static_cast<double>(batches > 0 ? batches - 1 : 0) + 20 + 2.0 * static_cast<double>(characters);
}

// From the moment the phrase gesture's second tap is let go (the held Shift a moment later) until
// the field shows the last character of a converted phrase of 100 characters.
void BM_PhraseShiftToConvertedPhrase(benchmark::State& state) {
    std::string typed, converted;
    for (int i = 0; i < 9; ++i) {
        typed += "ghbdtn vbh ";
        converted += "привет мир ";
    }
    typed += "f";
    converted += "а";
    LiveDesktop live;
    if (!started(live, state)) return;
    Runs runs(live, state);
    std::size_t conversions = 0;
    for (auto _ : state) {
        if (!typeAfresh(live, state, typed, "append 'f' [English] -> \"f\"")) return;
        const xsession::ShiftTaps taps;
        live.user.holdShift(xsession::ShiftSide::left);
        std::this_thread::sleep_for(taps.hold);
        live.user.tapShift(xsession::ShiftSide::right, taps.hold);
        std::this_thread::sleep_for(taps.gap);
        live.user.holdShift(xsession::ShiftSide::right);
        std::this_thread::sleep_for(taps.hold);
        const auto released = Clock::now();
        live.user.releaseShift(xsession::ShiftSide::right);
        live.user.releaseShift(xsession::ShiftSide::left);
        if (!runs.shownAfter(released, converted, 5s, "phrase")) return;
        awaitLines(live, "DoubleShift: phrase conversion complete", ++conversions);
    }
    runs.report();
    const double floor = fixedDelaysFloorMs(100);
    state.counters["floor_ms"] = floor;
    state.counters["median_per_floor"] = runs.median() / floor;
    state.counters["worst_per_floor"] = runs.latencies.back() / floor;
    state.SetLabel("100 characters");
}
BENCHMARK(BM_PhraseShiftToConvertedPhrase)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// From the moment the second Shift is let go until the field shows the converted selection: the
// selection read over the accessibility bus and replaced by a paste, which counts once the window
// has taken the text. The floor: the start delay and the paste's two key pauses, 50 + 20 + 20 ms.
void BM_DoubleShiftToConvertedSelection(benchmark::State& state) {
    static const std::vector<std::pair<std::string, std::string>> texts{
        {"ghbdtn", "привет"}, {"ghbdtnvbhghbdtnvbhgh", "приветмирприветмирпр"}};
    const auto& [selected, converted] = texts.at(static_cast<std::size_t>(state.range(0)));
    LiveDesktop live(state.range(2) != 0, xsession::Bus::accessibility);
    if (!started(live, state)) return;
    Runs runs(live, state);
    std::size_t conversions = 0;
    for (auto _ : state) {
        live.inside.lockGroup(0);
        live.window.command("text " + selected);
        live.window.command("select 0 " + std::to_string(selected.size()));
        // What the user had copied before, from another program, which is put back afterwards.
        if (state.range(1) != 0) live.window.command("clipboard-set-text copied before");
        if (!runs.shownAfter(doubleShift(live), converted, 3s, "selection")) return;
        awaitLines(live, "DoubleShift: selection conversion complete", ++conversions);
    }
    runs.report();
    state.counters["floor_ms"] = 50 + 20 + 20;
    state.SetLabel(std::to_string(selected.size()) + " letters selected" +
                   (state.range(1) ? ", another program's text on the clipboard" : "") +
                   (state.range(2) ? ", a real keyboard held" : ""));
}
BENCHMARK(BM_DoubleShiftToConvertedSelection)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// Context switches and CPU time of a process and all its threads so far.
struct Activity {
    long switches = 0;
    long cpuTicks = 0;
};

Activity activityOf(pid_t pid) {
    Activity activity;
    const std::string base = "/proc/" + std::to_string(pid);
    for (const auto& task : std::filesystem::directory_iterator(base + "/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                activity.switches += std::stol(line.substr(line.find(':') + 1));
        }
    }
    std::ifstream stat(base + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    if (values.size() > 12) activity.cpuTicks = std::stol(values[11]) + std::stol(values[12]);
    return activity;
}

// A running Parlivox left alone for ten seconds: every thread's wake-ups and the CPU time it used.
void BM_IdleWakeUps(benchmark::State& state) {
    LiveDesktop live;
    if (!started(live, state)) return;
    for (auto _ : state) {
        const auto before = activityOf(live.parlivox.pid());
        std::this_thread::sleep_for(10s);
        const auto after = activityOf(live.parlivox.pid());
        state.counters["wakeups_in_10s"] = static_cast<double>(after.switches - before.switches);
        state.counters["cpu_ms_in_10s"] =
            static_cast<double>(after.cpuTicks - before.cpuTicks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
}
BENCHMARK(BM_IdleWakeUps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace parlivox
