#include "logging/LogEcho.h"

namespace parlivox {

LogEcho::LogEcho(Logger& logger, std::ostream& out) : logger_(logger), out_(out) {
    printed_ = logger_.entries().size();
    observer_ = logger_.addObserver([this] { printNewEntries(); });
}


void LogEcho::printNewEntries() {
    const auto& entries = logger_.entries();
    // The log drops its oldest entries past its cap (or all of them when cleared), and every
    // remaining one was printed.
    if (printed_ > entries.size()) printed_ = entries.size();
    for (; printed_ < entries.size(); ++printed_) out_ << entries[printed_] << '\n';
    out_.flush();
}

}  // namespace parlivox
