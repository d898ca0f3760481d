// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/SeenProcess.h"

#include "shell/ProcStat.h"

#include <dirent.h>
#include <signal.h>

#include <fstream>

namespace parlivox::xsession {

std::optional<SeenProcess> SeenProcess::find(pid_t pid) {
    auto stat = shell::ProcStat::read(pid);
    if (!stat) return std::nullopt;
    return SeenProcess{pid, std::move(stat->name), stat->startTime};
}

bool SeenProcess::isRunning() const {
    const auto stat = shell::ProcStat::read(pid);
    return stat && stat->startTime == startTime && !stat->hasEnded();
}

bool SeenProcess::signal(int number) const {
    // The PID could be reused between this check and the kill only if the process ended and
    // another took its number within that instant.
    return isRunning() && kill(pid, number) == 0;
}

std::vector<SeenProcess> childrenOf(pid_t pid) {
    std::vector<SeenProcess> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = opendir(tasks.c_str());
    if (!directory) return children;
    // Each thread lists the children it forked.
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream list(tasks + "/" + entry->d_name + "/children");
        for (pid_t child; list >> child;) {
            if (auto process = SeenProcess::find(child)) children.push_back(std::move(*process));
        }
    }
    closedir(directory);
    return children;
}

}  // namespace parlivox::xsession
