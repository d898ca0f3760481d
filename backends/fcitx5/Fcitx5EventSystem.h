// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backends/fcitx5/Fcitx5FieldEditor.h"
#include "backends/fcitx5/Fcitx5InputHold.h"
#include "platform/EventTap.h"
#include "platform/TapRegistry.h"
#include "runtime/Runtime.h"

#include <functional>
#include <memory>

namespace parlivox::fcitx5 {

/// Taps over the keys of every input context, and synthetic events that become edits of the
/// focused field. Posting may come from any thread (the key simulator's queue): the edit is handed
/// to the main thread, behind everything the main queue holds already, so edits keep the order
/// they were posted in and come after the key handler has returned. The input method takes keys
/// from the stream the moment it sees them, so a hold is in effect at once.
class Fcitx5EventSystem final : public platform::EventSystem {
public:
    Fcitx5EventSystem(runtime::Runtime& runtime, Fcitx5FieldEditor& editor, Fcitx5InputHold& hold);
    ~Fcitx5EventSystem() override;
    Fcitx5EventSystem(const Fcitx5EventSystem&) = delete;
    Fcitx5EventSystem& operator=(const Fcitx5EventSystem&) = delete;

    std::shared_ptr<platform::EventTap> createTap(platform::TapPlacement placement, platform::TapOptions options,
                                                  std::uint64_t eventMask, platform::TapCallback callback) override;
    std::shared_ptr<platform::RunLoopSource> createRunLoopSource(
        const std::shared_ptr<platform::EventTap>& tap) override;
    void addToMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) override;
    void removeFromMainLoop(const std::shared_ptr<platform::RunLoopSource>& source) override;
    std::unique_ptr<platform::Event> createKeyboardEvent(std::uint16_t keyCode, bool keyDown) override;
    /// Refuses a copy (an input method cannot make one) and a paste with no field to take it; the
    /// clipboard's shortcuts come from the main thread.
    bool post(const platform::Event& event) override;
    void holdUserInput(std::function<void()> whenHeld) override;
    void releaseUserInput() override;
    /// Once the field has taken every edit so far, as its reports show where it reports its text.
    void whenDelivered(std::function<void(bool shown)> done) override;
    bool keepsTakenKeys() const override { return true; }
    /// Commits carry their text: the layout is switched once the field shows the word.
    bool typesThroughLayout() const override { return false; }

    /// Main thread: one input event, through every enabled tap on the main loop that asked for its
    /// type. True when a tap took it (returned it as a null event): the field must not get it.
    bool deliver(const platform::Event& event);

private:
    runtime::Runtime& runtime_;
    Fcitx5FieldEditor& editor_;
    Fcitx5InputHold& hold_;
    platform::TapRegistry registry_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace parlivox::fcitx5
