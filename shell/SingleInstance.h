#pragma once

#include "platform/ProcessTable.h"
#include "runtime/Runtime.h"

#include <vector>

namespace parlivox::shell {

/// Keeps one copy of the program per user and desktop session: a new copy ends the others. Only
/// processes of the same user, running the same executable in the same session are ever touched.
class SingleInstance {
public:
    /// How long the other copies get to quit on request before they are killed.
    static constexpr double quitWait = 0.5;
    static constexpr double checkInterval = 0.01;

    SingleInstance(platform::ProcessTable& processes, runtime::Runtime& runtime);

    /// Whether `other` is another copy of the program `self` runs. A program whose executable is
    /// unknown has no copies.
    static bool isOtherCopy(const platform::RunningProcess& self, const platform::RunningProcess& other);

    /// The other copies running now, in identifier order.
    std::vector<platform::RunningProcess> otherCopies();

    /// Asks every other copy to quit, waits until they have or `quitWait` has passed (blocking),
    /// then kills those still running. Returns the copies it found; without any it does not wait.
    std::vector<platform::RunningProcess> endOtherCopies();

private:
    bool anyRunning(const std::vector<platform::RunningProcess>& copies);

    platform::ProcessTable& processes_;
    runtime::Runtime& runtime_;
};

}  // namespace parlivox::shell
