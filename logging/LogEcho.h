// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "logging/Logger.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace parlivox {

/// Hands every entry the log publishes on, once, in order, as it is published: to a stream, one
/// line each, or to a function. Main thread only, like the log's entries.
class LogEcho {
public:
    using Print = std::function<void(const std::string& entry)>;

    LogEcho(Logger& logger, std::ostream& out);
    LogEcho(Logger& logger, Print print);
    ~LogEcho() = default;
    LogEcho(const LogEcho&) = delete;
    LogEcho& operator=(const LogEcho&) = delete;

    /// Hands on what was published since the last call.
    void printNewEntries();

private:
    Logger& logger_;
    Print print_;
    /// Flushed after each batch, when the entries go to a stream.
    std::ostream* stream_ = nullptr;
    platform::Subscription observer_;
    std::size_t printed_ = 0;
};

}  // namespace parlivox
