// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

namespace parlivox::xsession {

using namespace std::chrono_literals;

/// Checks `condition` every `interval` until it holds or `timeout` has passed; true when it held.
/// The condition is always checked once more at the deadline, so a slow machine loses no answer.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = 2ms);

}  // namespace parlivox::xsession
