// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/SingleInstance.h"

#include <algorithm>
#include <cmath>

namespace parlivox::shell {

SingleInstance::SingleInstance(platform::ProcessTable& processes, runtime::Runtime& runtime)
    : processes_(processes), runtime_(runtime) {}

bool SingleInstance::isOtherCopy(const platform::RunningProcess& self, const platform::RunningProcess& other) {
    return other.processIdentifier != self.processIdentifier && self.executable &&
           other.executable == self.executable && other.userIdentifier == self.userIdentifier &&
           other.session == self.session;
}

bool SingleInstance::isOlder(const platform::RunningProcess& process, const platform::RunningProcess& than) {
    if (process.startTime != than.startTime) return process.startTime < than.startTime;
    return process.processIdentifier < than.processIdentifier;
}

std::vector<platform::RunningProcess> SingleInstance::olderCopies() {
    const auto self = processes_.currentProcess();
    std::vector<platform::RunningProcess> copies;
    for (auto& process : processes_.runningProcesses()) {
        // Two copies launched together each see the other: only the newer acts, or neither stays.
        if (isOtherCopy(self, process) && isOlder(process, self)) copies.push_back(std::move(process));
    }
    return copies;
}

std::vector<platform::RunningProcess> SingleInstance::endOtherCopies() {
    auto copies = olderCopies();
    if (copies.empty()) return copies;
    for (const auto& copy : copies) processes_.terminate(copy);
    // A copy that quits on request can put its things away; no need to wait longer than it takes.
    const auto checks = static_cast<int>(std::lround(quitWait / checkInterval));
    for (int check = 0; check < checks && anyRunning(copies); ++check) runtime_.pause(checkInterval);
    for (const auto& copy : copies) {
        if (!processes_.isTerminated(copy)) processes_.kill(copy);
    }
    return copies;
}

bool SingleInstance::anyRunning(const std::vector<platform::RunningProcess>& copies) {
    return std::any_of(copies.begin(), copies.end(),
                       [this](const auto& copy) { return !processes_.isTerminated(copy); });
}

}  // namespace parlivox::shell
