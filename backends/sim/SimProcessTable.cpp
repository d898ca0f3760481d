// SPDX-License-Identifier: GPL-3.0-or-later
#include "backends/sim/SimProcessTable.h"

#include <algorithm>

namespace parlivox::sim {

SimProcessTable::SimProcessTable(platform::RunningProcess current, runtime::Runtime& runtime)
    : current_(std::move(current)), runtime_(runtime), start_(runtime.now()) {}

void SimProcessTable::add(platform::RunningProcess process, std::optional<double> quitDelay) {
    entries_.push_back({std::move(process), quitDelay, std::nullopt, false});
}

std::vector<platform::RunningProcess> SimProcessTable::runningProcesses() {
    std::vector<platform::RunningProcess> running{current_};
    for (const auto& entry : entries_) {
        if (!hasEnded(entry)) running.push_back(entry.process);
    }
    std::sort(running.begin(), running.end(),
              [](const auto& a, const auto& b) { return a.processIdentifier < b.processIdentifier; });
    return running;
}

void SimProcessTable::terminate(const platform::RunningProcess& process) {
    signals_.push_back({process.processIdentifier, Signal::Kind::terminate, elapsed()});
    if (auto* entry = find(process); entry && !entry->askedAt) entry->askedAt = elapsed();
}

void SimProcessTable::kill(const platform::RunningProcess& process) {
    signals_.push_back({process.processIdentifier, Signal::Kind::kill, elapsed()});
    if (auto* entry = find(process)) entry->killed = true;
}

bool SimProcessTable::isTerminated(const platform::RunningProcess& process) {
    const auto* entry = find(process);
    return !entry || hasEnded(*entry);
}

double SimProcessTable::elapsed() const { return runtime::secondsBetween(start_, runtime_.now()); }

SimProcessTable::Entry* SimProcessTable::find(const platform::RunningProcess& process) {
    for (auto& entry : entries_) {
        if (entry.process.processIdentifier == process.processIdentifier &&
            entry.process.startTime == process.startTime)
            return &entry;
    }
    return nullptr;
}

bool SimProcessTable::hasEnded(const Entry& entry) const {
    if (entry.killed) return true;
    return entry.askedAt && entry.quitDelay && elapsed() >= *entry.askedAt + *entry.quitDelay;
}

}  // namespace parlivox::sim
