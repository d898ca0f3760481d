// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimEventSystem.h"

namespace parlivox::sim {

SimEventSystem::SimEventSystem(runtime::Runtime& runtime) : runtime_(runtime) {}

SimEventSystem::~SimEventSystem() = default;

std::shared_ptr<platform::EventTap> SimEventSystem::createTap(platform::TapPlacement placement,
                                                              platform::TapOptions options, std::uint64_t eventMask,
                                                              platform::TapCallback callback) {
    if (tapPermission_ && !tapPermission_()) return nullptr;
    return registry_.createTap(placement, options, eventMask, std::move(callback));
}

std::shared_ptr<platform::RunLoopSource> SimEventSystem::createRunLoopSource(
    const std::shared_ptr<platform::EventTap>& tap) {
    if (failsSourceCreation_) return nullptr;
    return registry_.createRunLoopSource(tap);
}

void SimEventSystem::addToMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) {
    registry_.addToMainLoop(source);
}

void SimEventSystem::removeFromMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) {
    registry_.removeFromMainLoop(source);
}

std::unique_ptr<platform::Event> SimEventSystem::createKeyboardEvent(std::uint16_t keyCode, bool keyDown) {
    if (failsKeyboardEventCreation_) return nullptr;
    return std::make_unique<platform::Event>(keyDown ? platform::keyDown : platform::keyUp, keyCode);
}

bool SimEventSystem::post(const platform::Event& event) {
    if (refusesPosts_ && refusesPosts_(event)) return false;
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back({event, runtime_.now()});
    }
    if (!losesPosts_ || !losesPosts_(event)) schedulePosted(event);
    return true;
}

void SimEventSystem::inject(const platform::Event& event) {
    userEvents_.push_back(event);
    scheduleUserEvent();
}

void SimEventSystem::injectFromAnotherProgram(platform::Event event) {
    event.setIntegerValueField(platform::eventSourceStateID, platform::EventSourceState::privateState);
    inject(event);
}

void SimEventSystem::holdUserInput(std::function<void()> whenHeld) {
    if (holdRequested_) return;
    holdRequested_ = true;
    std::weak_ptr<bool> alive = alive_;
    runtime_.asyncAfter(holdLatency_, [this, alive, whenHeld = std::move(whenHeld)] {
        if (!alive.lock() || !holdRequested_) return;
        holding_ = true;
        if (whenHeld) whenHeld();
    });
}

void SimEventSystem::releaseUserInput() {
    holdRequested_ = false;
    if (!holding_) return;
    holding_ = false;
    // Ahead of what the user typed since, if that has not arrived yet: the order typed holds.
    for (auto event = held_.rbegin(); event != held_.rend(); ++event) {
        event->setIntegerValueField(platform::eventSourceUserData, platform::heldInputTag);
        userEvents_.push_front(std::move(*event));
        scheduleUserEvent();
    }
    held_.clear();
}

void SimEventSystem::scheduleUserEvent() {
    std::weak_ptr<bool> alive = alive_;
    runtime_.async([this, alive] {
        if (!alive.lock() || userEvents_.empty()) return;
        platform::Event event = std::move(userEvents_.front());
        userEvents_.pop_front();
        deliver(std::move(event), true);
    });
}

void SimEventSystem::schedulePosted(platform::Event event) {
    std::weak_ptr<bool> alive = alive_;
    runtime_.async([this, alive, event = std::move(event)]() mutable {
        if (alive.lock()) deliver(std::move(event), false);
    });
}

void SimEventSystem::deliver(platform::Event event, bool fromUser) {
    const std::uint32_t type = event.type();
    const bool keyboard = type == platform::keyDown || type == platform::keyUp || type == platform::flagsChanged;
    const bool fromAnotherProgram =
        event.integerValueField(platform::eventSourceStateID) == platform::EventSourceState::privateState;
    if (fromUser && holding_ && keyboard && !fromAnotherProgram) {
        held_.push_back(std::move(event));
        return;
    }
    // A tap created by a callback hears only the next event.
    for (const auto& tap : registry_.attachedTaps()) {
        if (!tap->enabled || !tap->wants(type)) continue;
        if (tap->options == platform::TapOptions::listenOnly) {
            platform::Event copy = event;
            tap->callback(type, copy);
            continue;
        }
        platform::Event& returned = tap->callback(type, event);
        if (&returned != &event) event = returned;
        // Taken by the tap: the application never sees it.
        if (event.type() == platform::nullEvent) return;
    }
    delivered_.push_back({event, runtime_.now()});
    if (sink_) sink_(event);
}

std::vector<std::shared_ptr<platform::EventTap>> SimEventSystem::taps() const {
    const auto live = registry_.taps();
    return {live.begin(), live.end()};
}

std::vector<SimEventSystem::PostedEvent> SimEventSystem::postedEvents() const {
    std::lock_guard lock(postedMutex_);
    return posted_;
}

void SimEventSystem::clearLogs() {
    {
        std::lock_guard lock(postedMutex_);
        posted_.clear();
    }
    delivered_.clear();
}

}  // namespace parlivox::sim
