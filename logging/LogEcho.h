#pragma once

#include "logging/Logger.h"

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace parlivox {

/// Writes every entry the log publishes to a stream, once, in order, as it is published.
/// Main thread only, like the log's entries.
class LogEcho {
public:
    LogEcho(Logger& logger, std::ostream& out);
    ~LogEcho() = default;
    LogEcho(const LogEcho&) = delete;
    LogEcho& operator=(const LogEcho&) = delete;

    /// Writes what was published since the last call.
    void printNewEntries();

private:
    Logger& logger_;
    std::ostream& out_;
    platform::Subscription observer_;
    std::size_t printed_ = 0;
};

}  // namespace parlivox
