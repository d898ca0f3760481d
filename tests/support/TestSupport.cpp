// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestSupport.h"

#include "logging/Logger.h"

#include <memory>

namespace parlivox::test {

runtime::VirtualRuntime& virtualRuntime() {
    static auto runtime = [] {
        auto created = std::make_shared<runtime::VirtualRuntime>();
        runtime::Runtime::installShared(created);
        return created;
    }();
    return *runtime;
}

LogCapture::LogCapture() {
    virtualRuntime().runUntilIdle();
    Logger::shared().setEnabled(true);
    Logger::shared().clear();
    virtualRuntime().runUntilIdle();
}

LogCapture::~LogCapture() {
    Logger::shared().setEnabled(false);
    virtualRuntime().runUntilIdle();
}

std::vector<std::string> LogCapture::take() {
    virtualRuntime().runUntilIdle();
    const auto& entries = Logger::shared().entries();
    std::vector<std::string> messages;
    for (std::size_t i = std::min(seen_, entries.size()); i < entries.size(); ++i) {
        if (entries[i] == Logger::separatorLine()) continue;
        messages.push_back(messageOf(entries[i]));
    }
    seen_ = entries.size();
    return messages;
}

std::string messageOf(const std::string& entry) {
    // "[HH:mm:ss.SSS] " is 15 bytes.
    if (entry.size() >= 15 && entry[0] == '[' && entry[13] == ']' && entry[14] == ' ') return entry.substr(15);
    return entry;
}

}  // namespace parlivox::test
