// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

namespace parlivox::test {

/// Runs the Qt event loop of this thread until `condition` holds or `timeout` passes; true when it held.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace parlivox::test
