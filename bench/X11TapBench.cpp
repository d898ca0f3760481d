// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimDesktop.h"
#include "backends/x11/InjectedEvents.h"
#include "backends/x11/X11EventSystem.h"
#include "backends/x11/X11EventTranslator.h"
#include "backends/xkb/XkbHandles.h"
#include "keyboard/KeyboardMonitor.h"
#include "logging/Logger.h"

#include <xkbcommon/xkbcommon.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

namespace parlivox {
namespace {

/// The server's keymap of a PC keyboard with us and ru, as an X server builds it.
std::shared_ptr<const x11::X11Keymap> serverKeymap() {
    xkb::ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    const xkb_rule_names names{"evdev", "pc105", "us,ru", ",", ""};
    xkb::KeymapPtr keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    const std::string property = std::string("evdev\0pc105\0us,ru\0,\0\0", 21);
    return x11::X11Keymap::fromKeymap(keymap.get(), x11::RulesNames::parse(property));
}

/// Raw key events as the server sent them for "Ghbdtn " typed by a person: X key code, pressed.
const std::vector<std::pair<std::uint8_t, bool>>& recordedTyping() {
    static const std::vector<std::pair<std::uint8_t, bool>> events{
        {50, true}, {42, true},  {42, false}, {50, false}, {43, true}, {43, false}, {56, true}, {56, false},
        {40, true}, {40, false}, {28, true},  {28, false}, {57, true}, {57, false}, {65, true}, {65, false}};
    return events;
}

// What the program does with one raw key event on its way to the engine: the own-event check,
// the translation into the engine's event, and the tap with the keyboard monitor behind it. The
// hop from the reader thread to the main queue is Qt's and not counted.
void BM_RawKeyEventThroughTheTap(benchmark::State& state) {
    Logger::shared().setEnabled(false);
    sim::SimDesktop desktop;
    x11::X11EventSystem events(nullptr, nullptr, desktop.runtime());
    platform::Services services = desktop.services();
    services.events = &events;
    platform::ScopedServices installed(services);
    auto monitor = KeyboardMonitor::create();
    monitor->start();
    desktop.runtime().runUntilIdle();

    x11::X11EventTranslator translator(serverKeymap());
    x11::InjectedEvents injected;
    auto feed = [&](const std::pair<std::uint8_t, bool>& raw) {
        const bool ours = injected.match(raw.first, raw.second) == x11::InjectedEvents::Kind::own;
        if (auto event = translator.key(raw.first, raw.second, ours)) events.deliver(std::move(*event));
    };
    const auto& typing = recordedTyping();
    for (const auto& raw : typing) feed(raw);
    if (monitor->keyBuffer().currentWord() != "Ghbdtn ") {
        state.SkipWithError("the typing did not reach the buffer");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        feed(typing[next]);
        next = (next + 1) % typing.size();
    }
    monitor->stop();
}
BENCHMARK(BM_RawKeyEventThroughTheTap);

}  // namespace
}  // namespace parlivox
