// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5EventSystem.h"

#include "logging/Logger.h"
#include "platform/KeyCodes.h"

namespace parlivox::fcitx5 {

Fcitx5EventSystem::Fcitx5EventSystem(runtime::Runtime& runtime, Fcitx5FieldEditor& editor, Fcitx5InputHold& hold)
    : runtime_(runtime), editor_(editor), hold_(hold) {}

Fcitx5EventSystem::~Fcitx5EventSystem() = default;

std::shared_ptr<platform::EventTap> Fcitx5EventSystem::createTap(platform::TapPlacement placement,
                                                                 platform::TapOptions options, std::uint64_t eventMask,
                                                                 platform::TapCallback callback) {
    return registry_.createTap(placement, options, eventMask, std::move(callback));
}

std::shared_ptr<platform::RunLoopSource> Fcitx5EventSystem::createRunLoopSource(
    const std::shared_ptr<platform::EventTap>& tap) {
    return registry_.createRunLoopSource(tap);
}

void Fcitx5EventSystem::addToMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) {
    registry_.addToMainLoop(source);
}

void Fcitx5EventSystem::removeFromMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) {
    registry_.removeFromMainLoop(source);
}

std::unique_ptr<platform::Event> Fcitx5EventSystem::createKeyboardEvent(std::uint16_t keyCode, bool keyDown) {
    return std::make_unique<platform::Event>(keyDown ? platform::keyDown : platform::keyUp, keyCode);
}

bool Fcitx5EventSystem::post(const platform::Event& event) {
    // Key-ups carry nothing a field needs.
    if (event.type() != platform::keyDown) return true;
    if (event.flags() & platform::EventFlags::command) {
        const auto keyCode = event.integerValueField(platform::keyboardEventKeycode);
        if (keyCode == platform::KeyCodes::c)
            Logger::shared().log("Clipboard: an input method cannot copy from the field, copy skipped");
        if (keyCode != platform::KeyCodes::v || !editor_.target()) return false;
    }
    auto apply = [this, alive = std::weak_ptr<bool>(alive_), event] {
        if (alive.lock()) editor_.apply(event);
    };
    runtime_.async(std::move(apply));
    return true;
}

void Fcitx5EventSystem::holdUserInput(std::function<void()> whenHeld) {
    hold_.hold();
    editor_.beginEdits();
    if (!whenHeld) return;
    runtime_.async([alive = std::weak_ptr<bool>(alive_), whenHeld = std::move(whenHeld)] {
        if (alive.lock()) whenHeld();
    });
}

void Fcitx5EventSystem::releaseUserInput() {
    editor_.endEdits();
    hold_.release();
}

void Fcitx5EventSystem::whenDelivered(std::function<void(bool shown)> done) { editor_.afterEdits(std::move(done)); }

bool Fcitx5EventSystem::deliver(const platform::Event& event) {
    const std::uint32_t type = event.type();
    bool taken = false;
    for (const auto& tap : registry_.attachedTaps()) {
        if (!tap->enabled || !tap->wants(type)) continue;
        // Each tap hears the event as it was: an observer cannot change what the user typed, only
        // keep a key from the field.
        platform::Event copy = event;
        const auto& returned = tap->callback(type, copy);
        if (tap->options != platform::TapOptions::listenOnly && returned.type() == platform::nullEvent) taken = true;
    }
    return taken;
}

}  // namespace parlivox::fcitx5
