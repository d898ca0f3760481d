// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/VirtualRuntime.h"

#include <cstddef>
#include <string>
#include <vector>

namespace parlivox::test {

/// The virtual-time runtime installed as the shared runtime of the test binary.
runtime::VirtualRuntime& virtualRuntime();

/// Switches the shared log on for a test and reads back what it publishes.
class LogCapture {
public:
    /// Drains the runtime, enables logging and empties the log.
    LogCapture();
    /// Switches logging off again.
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Runs the runtime until idle, then returns the messages published since the last call
    /// (time stamps removed, separator lines left out).
    std::vector<std::string> take();

private:
    std::size_t seen_ = 0;
};

/// Strips the "[HH:mm:ss.SSS] " stamp; returns the entry unchanged when it has none.
std::string messageOf(const std::string& entry);

}  // namespace parlivox::test
