// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ProcProcessTable.h"

#include "shell/ProcStat.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

namespace parlivox::shell {

namespace {

namespace fs = std::filesystem;

/// The real user identifier from /proc/PID/status.
std::optional<uid_t> readUser(pid_t pid) {
    const auto text = ProcStat::readFile("/proc/" + std::to_string(pid) + "/status");
    if (!text) return std::nullopt;
    const auto line = text->find("\nUid:");
    if (line == std::string::npos) return std::nullopt;
    std::istringstream fields(text->substr(line + 5));
    uid_t real = 0;
    if (!(fields >> real)) return std::nullopt;
    return real;
}

std::optional<std::string> readExecutable(pid_t pid) {
    std::error_code error;
    auto path = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
    if (error || path.empty()) return std::nullopt;
    // A program replaced on disk (an upgrade) is still the same program.
    static constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.erase(path.size() - deleted.size());
    return path;
}

/// DISPLAY as the process was started with it.
std::optional<std::string> readDisplay(pid_t pid) {
    const auto environment = ProcStat::readFile("/proc/" + std::to_string(pid) + "/environ");
    if (!environment) return std::nullopt;
    std::string_view rest = *environment;
    while (!rest.empty()) {
        const auto end = std::min(rest.find('\0'), rest.size());
        const auto entry = rest.substr(0, end);
        if (entry.starts_with("DISPLAY=")) return std::string(entry.substr(8));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return std::nullopt;
}

}  // namespace

std::optional<platform::RunningProcess> ProcProcessTable::read(pid_t pid) {
    const auto stat = ProcStat::read(pid);
    const auto user = readUser(pid);
    if (!stat || !user || *user != getuid()) return std::nullopt;
    platform::RunningProcess process;
    process.processIdentifier = pid;
    process.startTime = stat->startTime;
    process.userIdentifier = *user;
    process.executable = readExecutable(pid);
    process.session = displayOf(readDisplay(pid));
    return process;
}

std::optional<std::string> ProcProcessTable::displayOf(const std::optional<std::string>& display) {
    if (!display || display->empty()) return std::nullopt;
    std::string name = *display;
    if (name.starts_with("unix:")) name.erase(0, 4);
    const auto colon = name.rfind(':');
    if (const auto dot = name.find('.', colon == std::string::npos ? 0 : colon); dot != std::string::npos)
        name.erase(dot);
    return name;
}

platform::RunningProcess ProcProcessTable::currentProcess() {
    if (auto self = read(getpid())) return *self;
    platform::RunningProcess self;
    self.processIdentifier = getpid();
    self.userIdentifier = getuid();
    return self;
}

std::vector<platform::RunningProcess> ProcProcessTable::runningProcesses() {
    std::vector<platform::RunningProcess> processes;
    DIR* proc = opendir("/proc");
    if (!proc) return processes;
    while (const dirent* entry = readdir(proc)) {
        const std::string_view name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (auto process = read(static_cast<pid_t>(std::stol(std::string(name))))) processes.push_back(*process);
    }
    closedir(proc);
    std::sort(processes.begin(), processes.end(),
              [](const auto& a, const auto& b) { return a.processIdentifier < b.processIdentifier; });
    return processes;
}

void ProcProcessTable::terminate(const platform::RunningProcess& process) { signal(process, SIGTERM); }

void ProcProcessTable::kill(const platform::RunningProcess& process) { signal(process, SIGKILL); }

bool ProcProcessTable::isTerminated(const platform::RunningProcess& process) {
    const auto stat = ProcStat::read(process.processIdentifier);
    // Gone, ended, or another process by now.
    return !stat || stat->hasEnded() || stat->startTime != process.startTime;
}

void ProcProcessTable::signal(const platform::RunningProcess& process, int number) {
    // Through syscall(): Debian 12's C library declares the wrappers without C linkage.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, process.processIdentifier, 0));
    if (handle < 0) return;
    // Checked once the handle holds the process: it is the one listed, still the user's and
    // still running the same program.
    const auto now = read(process.processIdentifier);
    if (now && now->startTime == process.startTime && now->executable == process.executable)
        syscall(SYS_pidfd_send_signal, handle, number, nullptr, 0);
    close(handle);
}

}  // namespace parlivox::shell
