// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/x11/X11KeyTyper.h"
#include "platform/EventTap.h"
#include "platform/TapRegistry.h"
#include "runtime/Runtime.h"

#include <functional>
#include <memory>
#include <vector>

namespace parlivox::x11 {

/// Taps over the X server's input and synthetic events through XTest. X only lets a client watch
/// input, never change it, so a tap here observes: what its callback returns goes nowhere. The
/// typing and the hold are the typer's. Main thread, but for `post`.
class X11EventSystem final : public platform::EventSystem {
public:
    /// Answers true for a shortcut that must not reach the application in front (a terminal).
    using ShortcutFilter = std::function<bool(const platform::Event& event)>;

    /// Without a typer nothing posted goes anywhere and the keyboard is never held.
    X11EventSystem(std::shared_ptr<X11KeyTyper> typer, ShortcutFilter refusesShortcut, runtime::Runtime& runtime);
    ~X11EventSystem() override;
    X11EventSystem(const X11EventSystem&) = delete;
    X11EventSystem& operator=(const X11EventSystem&) = delete;

    std::shared_ptr<platform::EventTap> createTap(platform::TapPlacement placement, platform::TapOptions options,
                                                  std::uint64_t eventMask, platform::TapCallback callback) override;
    std::shared_ptr<platform::RunLoopSource> createRunLoopSource(
        const std::shared_ptr<platform::EventTap>& tap) override;
    void addToMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) override;
    void removeFromMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) override;
    std::unique_ptr<platform::Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) override;
    /// Any thread.
    bool post(const platform::Event& event) override;
    void holdUserInput(std::function<void()> whenHeld) override;
    void releaseUserInput() override;
    /// False when the typer stopped the output (the caret or the focus moved).
    void whenDelivered(std::function<void(bool shown)> done) override;

    /// One input event, through every enabled tap on the main loop that asked for its type.
    void deliver(platform::Event event);
    /// The reader got to the moment the hold of that number took effect.
    void holdTookEffect(std::uint32_t hold);

private:
    std::shared_ptr<X11KeyTyper> typer_;
    ShortcutFilter refusesShortcut_;
    runtime::Runtime& runtime_;
    platform::TapRegistry registry_;
    bool holding_ = false;
    /// Each hold's number: the notice of one that ended must not stand for the next.
    std::uint32_t hold_ = 0;
    std::function<void()> whenHeld_;
    std::shared_ptr<runtime::Timer> holdLimit_;  // ends a hold that lasts too long
};

}  // namespace parlivox::x11
