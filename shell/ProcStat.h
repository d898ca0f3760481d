// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <fstream>
#include <ios>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace parlivox::shell {

/// What /proc/PID/stat tells of a process: its command name, its state and its start time (in
/// clock ticks after boot), which together with the PID names it even after the PID is reused.
struct ProcStat {
    std::string name;
    char state = '?';
    std::uint64_t startTime = 0;

    /// A zombie waiting for its parent, or dead.
    bool hasEnded() const { return state == 'Z' || state == 'X'; }

    /// The whole of a file; none when it cannot be read. A /proc file whose process ends after
    /// the open fails to read (ESRCH), which the stream library throws from inside the iterator.
    static std::optional<std::string> readFile(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        if (!file) return std::nullopt;
        try {
            std::string text{std::istreambuf_iterator<char>(file), {}};
            if (file.bad()) return std::nullopt;
            return text;
        } catch (const std::ios_base::failure&) {
            return std::nullopt;
        }
    }

    /// None when the process is gone or the file reads oddly.
    static std::optional<ProcStat> read(pid_t pid) {
        const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
        // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses itself.
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
        ProcStat stat;
        stat.name = text.substr(open + 1, close - open - 1);
        std::istringstream fields(text.substr(close + 1));
        fields >> stat.state;
        // The start time is field 22; the state was field 3.
        std::string skipped;
        for (int field = 4; field < 22; ++field) fields >> skipped;
        if (!(fields >> stat.startTime)) return std::nullopt;
        return stat;
    }
};

}  // namespace parlivox::shell
