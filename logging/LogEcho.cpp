// SPDX-License-Identifier: GPL-3.0-or-later
#include "logging/LogEcho.h"

namespace parlivox {

LogEcho::LogEcho(Logger& logger, std::ostream& out)
    : LogEcho(logger, [&out](const std::string& entry) { out << entry << '\n'; }) {
    stream_ = &out;
}

LogEcho::LogEcho(Logger& logger, Print print) : logger_(logger), print_(std::move(print)) {
    printed_ = logger_.entries().size();
    observer_ = logger_.addObserver([this] { printNewEntries(); });
}

void LogEcho::printNewEntries() {
    const auto& entries = logger_.entries();
    // The log drops its oldest entries past its cap (or all of them when cleared), and every
    // remaining one was printed.
    if (printed_ > entries.size()) printed_ = entries.size();
    while (printed_ < entries.size()) print_(entries[printed_++]);
    if (stream_) stream_->flush();
}

}  // namespace parlivox
