// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ProcessTable.h"

#include <sys/types.h>

#include <optional>

namespace parlivox::shell {

/// The user's processes as /proc tells them. A process's session is the X display it was started
/// on. Signals go through a pidfd, and only to the very process that was listed: one that has
/// ended and whose identifier went to another process is never signalled.
class ProcProcessTable final : public platform::ProcessTable {
public:
    platform::RunningProcess currentProcess() override;
    std::vector<platform::RunningProcess> runningProcesses() override;
    void terminate(const platform::RunningProcess& process) override;
    void kill(const platform::RunningProcess& process) override;
    bool isTerminated(const platform::RunningProcess& process) override;

    /// What /proc tells of one process; nullopt when it has ended or is not the user's.
    static std::optional<platform::RunningProcess> read(pid_t pid);
    /// ":0" for ":0", ":0.1" and "unix:0"; nullopt for an empty or missing display.
    static std::optional<std::string> displayOf(const std::optional<std::string>& display);

private:
    void signal(const platform::RunningProcess& process, int number);
};

}  // namespace parlivox::shell
