// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/atspi/AtspiAccessibility.h"
#include "keyboard/SelectionReader.h"
#include "logging/Logger.h"
#include "platform/Platform.h"
#include "tools/xsession/PrivateDesktop.h"
#include "tools/xsession/TestWindowDriver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace parlivox {
namespace {

using namespace std::chrono_literals;

/// The application in front is the test window: what the window manager would say.
class FrontWindow final : public platform::Workspace {
public:
    explicit FrontWindow(std::int32_t process) : process_(process) {}
    std::optional<platform::RunningApplication> frontmostApplication() override {
        return platform::RunningApplication{"parlivox-testwindow", process_};
    }
    platform::Subscription addActivationObserver(std::function<void()>) override { return {}; }

private:
    std::int32_t process_;
};

/// A private desktop with the accessibility bus, a text window with "ghbdtn" selected, and the
/// accessibility service of this process on it (libatspi connects once per process).
struct AccessibleDesktop {
    static AccessibleDesktop& shared() {
        static AccessibleDesktop desktop;
        return desktop;
    }

    AccessibleDesktop()
        : session({.bus = xsession::Bus::accessibility}),
          window(session, PARLIVOX_TESTWINDOW_PATH, {.text = "Dear ghbdtn!"}) {
        setenv("DBUS_SESSION_BUS_ADDRESS", session.sessionBusAddress().c_str(), 1);
        setenv("DISPLAY", session.display().c_str(), 1);
        unsetenv("AT_SPI_BUS_ADDRESS");
        service = std::make_unique<atspi::AtspiAccessibility>(
            atspi::AtspiAccessibility::Options{.trusted = [] { return true; }});
        window.command("select 5 6");
        service->findFocus(window.process().pid());
    }

    xsession::PrivateDesktop session;
    xsession::TestWindowDriver window;
    std::unique_ptr<atspi::AtspiAccessibility> service;
};

// A double Shift's question "what is selected?", answered through AT-SPI by a Qt window whose
// focused field is known.
void BM_SelectionRead(benchmark::State& state) {
    auto& desktop = AccessibleDesktop::shared();
    Logger::shared().setEnabled(false);
    FrontWindow front(desktop.window.process().pid());
    platform::Services services;
    services.workspace = &front;
    services.accessibility = desktop.service.get();
    platform::ScopedServices installed(services);
    if (SelectionReader::getSelectedText() != "ghbdtn") {
        state.SkipWithError("the selection was not read");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(SelectionReader::getSelectedText());
}
BENCHMARK(BM_SelectionRead)->Unit(benchmark::kMicrosecond);

// The same question to a window that stopped answering: how long the first request waits.
void BM_SelectionReadOfAStuckWindow(benchmark::State& state) {
    auto& desktop = AccessibleDesktop::shared();
    xsession::TestWindowDriver stuck(desktop.session, PARLIVOX_TESTWINDOW_PATH, {.title = "Stuck", .text = "ghbdtn"});
    stuck.command("select 0 6");
    desktop.service->findFocus(stuck.process().pid());
    FrontWindow front(stuck.process().pid());
    platform::Services services;
    services.workspace = &front;
    services.accessibility = desktop.service.get();
    platform::ScopedServices installed(services);
    for (auto _ : state) {
        stuck.command("freeze 1000");
        const auto started = std::chrono::steady_clock::now();
        const auto read = SelectionReader::getSelectedText();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(seconds);
        state.counters["gave_up_after_ms"] = seconds * 1000;
        if (read) state.SkipWithError("a stuck window answered");
    }
}
BENCHMARK(BM_SelectionReadOfAStuckWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parlivox
