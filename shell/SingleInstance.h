// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ProcessTable.h"
#include "runtime/Runtime.h"

#include <vector>

namespace parlivox::shell {

/// Keeps one copy of the program per user and desktop session: a new copy ends the older ones, so
/// that of copies launched at the same moment exactly one, the newest, stays. Only processes of
/// the same user, running the same executable in the same session are ever touched.
class SingleInstance {
public:
    /// How long the other copies get to quit on request before they are killed.
    static constexpr double quitWait = 0.5;
    static constexpr double checkInterval = 0.01;

    SingleInstance(platform::ProcessTable& processes, runtime::Runtime& runtime);

    /// Whether `other` is another copy of the program `self` runs. A program whose executable is
    /// unknown has no copies.
    static bool isOtherCopy(const platform::RunningProcess& self, const platform::RunningProcess& other);

    /// Whether `process` started before `than`: by start time, and among those started in the same
    /// tick of the clock by identifier, which the system hands out in order.
    static bool isOlder(const platform::RunningProcess& process, const platform::RunningProcess& than);

    /// The other copies running now that started before this one, in identifier order.
    std::vector<platform::RunningProcess> olderCopies();

    /// Asks every older copy to quit, waits until they have or `quitWait` has passed (blocking),
    /// then kills those still running. Returns the copies it found; without any it does not wait.
    /// A newer copy is left alone: it ends this one.
    std::vector<platform::RunningProcess> endOtherCopies();

private:
    bool anyRunning(const std::vector<platform::RunningProcess>& copies);

    platform::ProcessTable& processes_;
    runtime::Runtime& runtime_;
};

}  // namespace parlivox::shell
