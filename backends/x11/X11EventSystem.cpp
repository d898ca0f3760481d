#include "backends/x11/X11EventSystem.h"

namespace parlivox::x11 {

namespace {
class X11EventSource final : public platform::EventSource {};
}  // namespace

X11EventSystem::X11EventSystem(std::shared_ptr<X11KeyTyper> typer, X11InputHold* hold)
    : typer_(std::move(typer)), hold_(hold) {}

X11EventSystem::~X11EventSystem() = default;

std::shared_ptr<platform::EventTap> X11EventSystem::createTap(platform::EventTapLocation,
                                                              platform::TapPlacement placement,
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

std::shared_ptr<platform::EventSource> X11EventSystem::createSource() { return std::make_shared<X11EventSource>(); }

std::unique_ptr<platform::Event> X11EventSystem::createKeyboardEvent(const platform::EventSource*,
                                                                     std::uint16_t keyCode, bool keyDown) {
    return std::make_unique<platform::Event>(keyDown ? platform::keyDown : platform::keyUp, keyCode);
}

void X11EventSystem::post(platform::EventTapLocation, const platform::Event& event) {
    if (typer_) typer_->post(event);
}

void X11EventSystem::holdUserInput() {
    if (hold_) hold_->hold();
}

void X11EventSystem::releaseUserInput() {
    if (hold_) hold_->release();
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
