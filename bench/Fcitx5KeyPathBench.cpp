// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5EventSystem.h"
#include "backends/fcitx5/Fcitx5KeyTranslator.h"
#include "backends/fcitx5/Fcitx5Pasteboard.h"
#include "backends/sim/SimDesktop.h"
#include "keyboard/KeyboardMonitor.h"
#include "logging/Logger.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace parlivox {
namespace {

/// The addon's key path without fcitx5 around it: a key as fcitx5 reports it, translated into
/// the engine's event and handed to the tap of a started monitor. The simulated desktop gives the
/// layouts; the events are the addon's.
struct AddonKeyPath {
    AddonKeyPath() {
        Logger::shared().setEnabled(false);
        auto services = desktop.services();
        services.events = &events;
        installed = std::make_unique<platform::ScopedServices>(services);
        monitor = KeyboardMonitor::create();
        monitor->start();
        desktop.runtime().runUntilIdle();
    }

    sim::SimDesktop desktop;
    fcitx5::Fcitx5Pasteboard pasteboard;
    fcitx5::Fcitx5FieldText field;
    fcitx5::Fcitx5FieldEditor editor{desktop.runtime(), pasteboard, field};
    fcitx5::Fcitx5InputHold hold{desktop.runtime(), [](std::vector<fcitx5::HeldKey>) {}};
    fcitx5::Fcitx5EventSystem events{desktop.runtime(), editor, hold};
    std::unique_ptr<platform::ScopedServices> installed;
    std::shared_ptr<KeyboardMonitor> monitor;
    fcitx5::Fcitx5KeyTranslator translator;
};

// One letter typed: its press (translation, the buffer append) and its release. Words are cut
// every sixteen letters so the buffer stays the size of a word.
void BM_Fcitx5KeyPressAndRelease(benchmark::State& state) {
    AddonKeyPath path;
    const fcitx::Key letter(FcitxKey_g, fcitx::KeyStates(), 42);
    std::int64_t typed = 0;
    for (auto _ : state) {
        for (const bool release : {false, true}) {
            if (auto event = path.translator.key(letter, release)) path.events.deliver(*event);
        }
        if (++typed % 16 == 0) path.monitor->keyBuffer().clear();
    }
    if (path.monitor->keyBuffer().isEmpty() && typed % 16 != 0) state.SkipWithError("nothing was buffered");
}
BENCHMARK(BM_Fcitx5KeyPressAndRelease);

// A Shift tap: two flag changes through the double-Shift detector.
void BM_Fcitx5ShiftTap(benchmark::State& state) {
    AddonKeyPath path;
    const fcitx::Key shift(FcitxKey_Shift_L, fcitx::KeyStates(), 50);
    const fcitx::Key shifted(FcitxKey_Shift_L, fcitx::KeyState::Shift, 50);
    for (auto _ : state) {
        if (auto event = path.translator.key(shift, false)) path.events.deliver(*event);
        if (auto event = path.translator.key(shifted, true)) path.events.deliver(*event);
        // A letter between taps keeps them from making a double Shift.
        path.monitor->detector().otherKeyPressed();
    }
}
BENCHMARK(BM_Fcitx5ShiftTap);

}  // namespace
}  // namespace parlivox
