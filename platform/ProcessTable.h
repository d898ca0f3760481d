// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::platform {

/// One running process as the system lists it.
struct RunningProcess {
    std::int32_t processIdentifier = 0;
    /// Tells this process from a later one that is given the same identifier.
    std::uint64_t startTime = 0;
    std::uint32_t userIdentifier = 0;
    /// The program it runs; nullopt when that cannot be read.
    std::optional<std::string> executable;
    /// The desktop session it was started in (on X11 its display); nullopt when none.
    std::optional<std::string> session;

    bool operator==(const RunningProcess&) const = default;
};

/// The running processes of the user, and the two requests that end one.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    virtual RunningProcess currentProcess() = 0;
    /// The processes of the current user, in identifier order; this one among them.
    virtual std::vector<RunningProcess> runningProcesses() = 0;
    /// Asks the process to quit (it may clean up first); does nothing once it has ended.
    virtual void terminate(const RunningProcess& process) = 0;
    /// Ends the process at once; does nothing once it has ended.
    virtual void kill(const RunningProcess& process) = 0;
    virtual bool isTerminated(const RunningProcess& process) = 0;
};

}  // namespace parlivox::platform
