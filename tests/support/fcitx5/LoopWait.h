// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcitx-utils/event.h>

#include <chrono>
#include <functional>

namespace parlivox::fcitx5::testing {

/// Runs fcitx5's loop until `done` holds or the deadline passes; true when it held.
bool runUntil(fcitx::EventLoop& loop, const std::function<bool()>& done,
              std::chrono::milliseconds deadline = std::chrono::seconds(5));

}  // namespace parlivox::fcitx5::testing
