// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Event.h"
#include "runtime/Runtime.h"

#include <fcitx-utils/key.h>
#include <fcitx/inputcontext.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace parlivox::fcitx5 {

/// A key the user typed while a conversion held the keyboard.
struct HeldKey {
    fcitx::TrackableObjectReference<fcitx::InputContext> ic;
    fcitx::Key key;
    bool isRelease = false;
    /// What the taps heard when it was typed, if anything.
    std::optional<platform::Event> event;
};

/// Holds the user's keys back from the fields while a conversion runs: the key handler takes them
/// from the stream and they are handed back, in the order typed, once the hold ends, after every
/// edit the conversion made. A hold that outlasts `platform::userInputHoldLimit` ends itself, so
/// the keyboard never looks dead. Main thread only.
class Fcitx5InputHold {
public:
    using Replay = std::function<void(std::vector<HeldKey>)>;

    Fcitx5InputHold(runtime::Runtime& runtime, Replay replay);
    ~Fcitx5InputHold();
    Fcitx5InputHold(const Fcitx5InputHold&) = delete;
    Fcitx5InputHold& operator=(const Fcitx5InputHold&) = delete;

    void hold();
    void release();
    bool isHolding() const { return holding_; }
    /// Keeps a key the user typed during the hold.
    void take(HeldKey key) { held_.push_back(std::move(key)); }

private:
    runtime::Runtime& runtime_;
    Replay replay_;
    bool holding_ = false;
    std::vector<HeldKey> held_;
    std::shared_ptr<runtime::Timer> limit_;
};

}  // namespace parlivox::fcitx5
