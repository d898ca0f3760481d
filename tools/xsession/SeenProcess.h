// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace parlivox::xsession {

/// A process found in /proc that this program did not start itself, such as one a child started.
/// Its start time tells it apart from a later process that gets the same PID.
struct SeenProcess {
    pid_t pid = 0;
    /// As /proc/PID/comm has it: at most 15 characters.
    std::string name;
    /// Clock ticks after boot.
    unsigned long long startTime = 0;

    /// The process with this PID as it is now; nullopt when there is none.
    static std::optional<SeenProcess> find(pid_t pid);
    /// True while this very process exists and has not ended (a zombie has ended).
    bool isRunning() const;
    /// Sends the signal only while this very process runs; false when it did not.
    bool signal(int number) const;

    bool operator==(const SeenProcess&) const = default;
};

/// The processes `pid` started that are still its children.
std::vector<SeenProcess> childrenOf(pid_t pid);

}  // namespace parlivox::xsession
