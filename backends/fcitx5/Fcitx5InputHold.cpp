// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/fcitx5/Fcitx5InputHold.h"

#include "platform/EventTap.h"

namespace parlivox::fcitx5 {

Fcitx5InputHold::Fcitx5InputHold(runtime::Runtime& runtime, Replay replay)
    : runtime_(runtime), replay_(std::move(replay)) {}

Fcitx5InputHold::~Fcitx5InputHold() {
    if (limit_) limit_->invalidate();
}

void Fcitx5InputHold::hold() {
    if (holding_) return;
    holding_ = true;
    limit_ = runtime_.scheduleTimer(platform::userInputHoldLimit, false, [this] { release(); });
}

void Fcitx5InputHold::release() {
    if (!holding_) return;
    holding_ = false;
    if (limit_) limit_->invalidate();
    limit_.reset();
    if (held_.empty()) return;
    replay_(std::exchange(held_, {}));
}

}  // namespace parlivox::fcitx5
