#include "tools/xsession/SeenProcess.h"

#include <dirent.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace parlivox::xsession {

namespace {

struct Status {
    SeenProcess process;
    char state = '?';
};

std::optional<Status> statusOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses itself.
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    Status status;
    status.process.pid = pid;
    status.process.name = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 1));
    fields >> status.state;
    // The start time is field 22; the state was field 3.
    std::string skipped;
    for (int field = 4; field < 22; ++field) fields >> skipped;
    if (!(fields >> status.process.startTime)) return std::nullopt;
    return status;
}

}  // namespace

std::optional<SeenProcess> SeenProcess::find(pid_t pid) {
    auto status = statusOf(pid);
    if (!status) return std::nullopt;
    return status->process;
}

bool SeenProcess::isRunning() const {
    const auto status = statusOf(pid);
    return status && status->process.startTime == startTime && status->state != 'Z' && status->state != 'X';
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
