// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ProcessTable.h"
#include "runtime/Runtime.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace parlivox::sim {

/// A process table in the runtime's time: processes that quit a while after they are asked to,
/// or never, and every signal sent to them recorded.
class SimProcessTable final : public platform::ProcessTable {
public:
    struct Signal {
        enum class Kind { terminate, kill };
        std::int32_t processIdentifier = 0;
        Kind kind = Kind::terminate;
        /// Seconds since the table was made.
        double at = 0.0;
        bool operator==(const Signal&) const = default;
    };

    SimProcessTable(platform::RunningProcess current, runtime::Runtime& runtime);

    /// A running process that quits `quitDelay` seconds after it is asked to; never with nullopt.
    void add(platform::RunningProcess process, std::optional<double> quitDelay = 0.0);

    /// Every signal sent, oldest first.
    const std::vector<Signal>& signals() const { return signals_; }

    platform::RunningProcess currentProcess() override { return current_; }
    std::vector<platform::RunningProcess> runningProcesses() override;
    void terminate(const platform::RunningProcess& process) override;
    void kill(const platform::RunningProcess& process) override;
    bool isTerminated(const platform::RunningProcess& process) override;

private:
    struct Entry {
        platform::RunningProcess process;
        std::optional<double> quitDelay;
        std::optional<double> askedAt;
        bool killed = false;
    };
    double elapsed() const;
    Entry* find(const platform::RunningProcess& process);
    bool hasEnded(const Entry& entry) const;

    platform::RunningProcess current_;
    runtime::Runtime& runtime_;
    runtime::WallTime start_;
    std::vector<Entry> entries_;
    std::vector<Signal> signals_;
};

}  // namespace parlivox::sim
