// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/x11/X11EventSystem.h"

namespace parlivox::x11 {

X11EventSystem::X11EventSystem(std::shared_ptr<X11KeyTyper> typer, ShortcutFilter refusesShortcut,
                               runtime::Runtime& runtime)
    : typer_(std::move(typer)), refusesShortcut_(std::move(refusesShortcut)), runtime_(runtime) {}

X11EventSystem::~X11EventSystem() {
    if (holdLimit_) holdLimit_->invalidate();
}

std::shared_ptr<platform::EventTap> X11EventSystem::createTap(platform::TapPlacement placement,
                                                              platform::TapOptions options, std::uint64_t eventMask,
                                                              platform::TapCallback callback) {
    return registry_.createTap(placement, options, eventMask, std::move(callback));
}

std::shared_ptr<platform::RunLoopSource> X11EventSystem::createRunLoopSource(
    const std::shared_ptr<platform::EventTap>& tap) {
    return registry_.createRunLoopSource(tap);
}

void X11EventSystem::addToMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) {
    registry_.addToMainLoop(source);
}

void X11EventSystem::removeFromMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) {
    registry_.removeFromMainLoop(source);
}

std::unique_ptr<platform::Event> X11EventSystem::createKeyboardEvent(std::uint16_t keyCode, bool keyDown) {
    return std::make_unique<platform::Event>(keyDown ? platform::keyDown : platform::keyUp, keyCode);
}

bool X11EventSystem::post(const platform::Event& event) {
    if (!typer_) return false;
    const bool shortcut = event.type() == platform::keyDown &&
                          (event.flags() & (platform::EventFlags::command | platform::EventFlags::control));
    if (shortcut && refusesShortcut_ && refusesShortcut_(event)) return false;
    return typer_->post(event);
}

void X11EventSystem::holdUserInput(std::function<void()> whenHeld) {
    if (holding_) return;
    holding_ = true;
    whenHeld_ = std::move(whenHeld);
    ++hold_;
    if (!typer_) {
        holdTookEffect(hold_);
        return;
    }
    typer_->hold(hold_);
    holdLimit_ = runtime_.scheduleTimer(platform::userInputHoldLimit, false, [this] { releaseUserInput(); });
}

void X11EventSystem::holdTookEffect(std::uint32_t hold) {
    if (!holding_ || hold != hold_) return;
    if (auto whenHeld = std::move(whenHeld_)) whenHeld();
}

void X11EventSystem::releaseUserInput() {
    if (!holding_) return;
    holding_ = false;
    if (holdLimit_) holdLimit_->invalidate();
    holdLimit_.reset();
    if (typer_) typer_->release();
    // A hold ended before it took effect (the limit, a reader that never got there) must not
    // leave the conversion waiting for it.
    if (auto whenHeld = std::move(whenHeld_)) whenHeld();
}

void X11EventSystem::whenDelivered(std::function<void(bool shown)> done) {
    if (!typer_) {
        done(true);
        return;
    }
    typer_->whenOutputDone(std::move(done));
}

void X11EventSystem::deliver(platform::Event event) {
    const std::uint32_t type = event.type();
    for (const auto& tap : registry_.attachedTaps()) {
        if (!tap->enabled || !tap->wants(type)) continue;
        // Each tap hears the event as it was: an observer cannot change what the user typed.
        platform::Event copy = event;
        tap->callback(type, copy);
    }
}

}  // namespace parlivox::x11
