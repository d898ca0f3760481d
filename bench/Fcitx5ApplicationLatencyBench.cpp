// SPDX-License-Identifier: GPL-3.0-or-later
// From the moment the second Shift is let go until the field shows the converted word, with the
// addon in a real fcitx5 and Debian's applications on headless sway and KWin, set up as a user's
// login after `parlivox --setup` (the end-to-end suites' harness, Fcitx5Applications.*). Each
// application once per desktop, 20 conversions of a 6-letter word in it; it asserts nothing. The
// fixed delays of a conversion put its floor at 90 ms for 6 letters. A browser's field is read
// back by its page (a report to a local HTTP server on every change), an editor's document over
// the accessibility bus, both polled every millisecond. Terminals are left out: what they show is
// read back only once a line is entered.

#include "support/fcitx5/Browser.h"
#include "support/fcitx5/Editor.h"
#include "support/fcitx5/FcitxSession.h"
#include "support/fcitx5/FieldPage.h"
#include "tools/xsession/Wait.h"

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace parlivox::fcitx5::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* typed = "ghbdtn";
constexpr const char* converted = "привет";
constexpr std::uint8_t escapeKey = 9;  // its X keycode: Escape ends the engine's word, a field ignores it

enum Application : std::int64_t { firefox, chromium, chromiumTextInputV3, gedit, gnomeTextEditor };

const char* nameOf(Application application) {
    switch (application) {
        case firefox:
            return "Firefox";
        case chromium:
            return "Chromium";
        case chromiumTextInputV3:
            return "Chromium (text-input v3)";
        case gedit:
            return "gedit";
        case gnomeTextEditor:
            return "GNOME Text Editor";
    }
    return "?";
}

/// The application on the desktop: how its field is emptied and read.
struct Field {
    std::function<void()> clear;
    std::function<std::string()> text;
};

/// What one desktop and application gave: the latencies in milliseconds, or why there are none.
struct Outcome {
    std::vector<double> latencies;
    std::string error;
};

/// The conversions, `iterations` of them, in the application on the desktop. On a failure the
/// conversion's log goes to the file PARLIVOX_BENCH_LOG names, if set.
Outcome measure(DisplayServer server, Application application, int iterations) {
    Outcome outcome;
    std::unique_ptr<FcitxSession> session;
    std::unique_ptr<FieldPage> page;
    std::unique_ptr<Browser> browser;
    std::unique_ptr<Editor> editor;
    Field field;
    try {
        session = std::make_unique<FcitxSession>(FcitxSession::Options{.server = server, .userSession = true});
        if (application <= chromiumTextInputV3) {
            page = std::make_unique<FieldPage>();
            const auto kind = application == firefox    ? BrowserKind::firefox
                              : application == chromium ? BrowserKind::chromium
                                                        : BrowserKind::chromiumTextInputV3;
            browser = std::make_unique<Browser>(kind, *session, *page);
            field = {[&] { page->setText(PageField::textarea, ""); }, [&] { return page->value(PageField::textarea); }};
        } else {
            editor = std::make_unique<Editor>(application == gedit ? EditorKind::gedit : EditorKind::gnomeTextEditor,
                                              *session);
            field = {[&] { editor->clear(); }, [&] { return editor->text(); }};
        }
    } catch (const std::exception& error) {
        outcome.error = error.what();
        return outcome;
    }
    auto& keyboard = session->keyboard();
    const auto fail = [&](std::string error, std::size_t from) {
        outcome.error = std::move(error);
        if (const char* path = std::getenv("PARLIVOX_BENCH_LOG")) {
            std::ofstream out(path, std::ios::app);
            const auto lines = session->log();
            for (auto i = from; i < lines.size(); ++i) out << lines[i] << "\n";
        }
        return outcome;
    };
    for (int iteration = 0; iteration < iterations; ++iteration) {
        const auto from = session->logLineCount();
        field.clear();
        session->selectInputMethod("keyboard-us");
        keyboard.tap(escapeKey);
        keyboard.type(typed);
        if (!xsession::waitUntil([&] { return field.text() == typed; }, 10s, 5ms))
            return fail("the typing did not reach the field: it shows \"" + field.text() + '"', from);
        keyboard.tap(TestKeyboard::leftShift(), 40ms);
        std::this_thread::sleep_for(60ms);
        keyboard.press(TestKeyboard::leftShift());
        std::this_thread::sleep_for(40ms);
        keyboard.release(TestKeyboard::leftShift());
        const auto released = Clock::now();
        if (!xsession::waitUntil([&] { return field.text() == converted; }, 10s, 1ms))
            return fail("the converted word did not appear: the field shows \"" + field.text() + '"', from);
        outcome.latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - released).count());
    }
    return outcome;
}

/// `measure` in a process of its own: libatspi keeps the first session's accessibility bus for
/// good, and a browser's or editor's helpers are best left with the process that started them.
Outcome measureApart(DisplayServer server, Application application, int iterations) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {{}, "no pipe"};
    const pid_t child = ::fork();
    if (child < 0) return {{}, "no fork"};
    if (child == 0) {
        ::close(pipe[0]);
        const auto outcome = measure(server, application, iterations);
        std::string message = outcome.error + "\n";
        for (const double latency : outcome.latencies) message += std::to_string(latency) + "\n";
        for (std::size_t written = 0; written < message.size();) {
            const auto count = ::write(pipe[1], message.data() + written, message.size() - written);
            if (count <= 0) break;
            written += static_cast<std::size_t>(count);
        }
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t count; (count = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(count));
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    Outcome outcome;
    std::istringstream lines(message);
    if (!std::getline(lines, outcome.error)) outcome.error = "the measuring process ended with nothing said";
    for (std::string line; std::getline(lines, line);) outcome.latencies.push_back(std::stod(line));
    return outcome;
}

void BM_Fcitx5ApplicationDoubleShiftToConvertedWord(benchmark::State& state) {
    const auto server = static_cast<DisplayServer>(state.range(0));
    const auto application = static_cast<Application>(state.range(1));
    auto outcome = measureApart(server, application, static_cast<int>(state.max_iterations));
    if (!outcome.error.empty()) {
        state.SkipWithError(outcome.error.c_str());
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) state.SetIterationTime(outcome.latencies.at(next++) / 1000);
    std::sort(outcome.latencies.begin(), outcome.latencies.end());
    state.counters["median_ms"] = outcome.latencies[outcome.latencies.size() / 2];
    state.counters["worst_ms"] = outcome.latencies.back();
    state.counters["floor_ms"] = 90;
    state.SetLabel(std::string(nameOf(server)) + " " + nameOf(application) + ", 6 letters");
}

void desktopsAndApplications(benchmark::internal::Benchmark* benchmark) {
    for (const auto server : {DisplayServer::sway, DisplayServer::kwin})
        for (const auto application : {firefox, chromium, chromiumTextInputV3, gedit, gnomeTextEditor}) {
            // sway has no text-input v1: Chromium speaks v3 there whatever it is told.
            if (server == DisplayServer::sway && application == chromiumTextInputV3) continue;
            benchmark->Args({static_cast<std::int64_t>(server), application});
        }
}
BENCHMARK(BM_Fcitx5ApplicationDoubleShiftToConvertedWord)
    ->Apply(desktopsAndApplications)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parlivox::fcitx5::testing
