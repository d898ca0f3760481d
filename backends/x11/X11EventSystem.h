#pragma once

#include "backends/x11/X11InputHold.h"
#include "backends/x11/X11KeyTyper.h"
#include "platform/EventTap.h"
#include "platform/TapRegistry.h"

#include <memory>
#include <vector>

namespace parlivox::x11 {

/// Taps over the X server's input and synthetic events through XTest. X only lets a client watch
/// input, never change or hold it back, so a tap here observes: what its callback returns goes
/// nowhere.
class X11EventSystem final : public platform::EventSystem {
public:
    /// Without a typer nothing posted goes anywhere; without a hold the keyboard is never held.
    X11EventSystem(std::shared_ptr<X11KeyTyper> typer, X11InputHold* hold);
    ~X11EventSystem() override;
    X11EventSystem(const X11EventSystem&) = delete;
    X11EventSystem& operator=(const X11EventSystem&) = delete;

    std::shared_ptr<platform::EventTap> createTap(platform::EventTapLocation location, platform::TapPlacement placement,
                                                  platform::TapOptions options, std::uint64_t eventMask,
                                                  platform::TapCallback callback) override;
    std::shared_ptr<platform::RunLoopSource> createRunLoopSource(
        const std::shared_ptr<platform::EventTap>& tap) override;
    void addToMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) override;
    void removeFromMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) override;
    std::shared_ptr<platform::EventSource> createSource() override;
    std::unique_ptr<platform::Event> createKeyboardEvent(const platform::EventSource* source, std::uint16_t keyCode,
                                                         bool keyDown) override;
    void post(platform::EventTapLocation location, const platform::Event& event) override;
    void holdUserInput() override;
    void releaseUserInput() override;

    /// Main thread: one input event, through every enabled tap on the main loop that asked for its type.
    void deliver(platform::Event event);

private:
    std::shared_ptr<X11KeyTyper> typer_;
    X11InputHold* hold_;
    platform::TapRegistry registry_;
};

}  // namespace parlivox::x11
