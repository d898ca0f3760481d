#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace parlivox::shell {

/// The programs the setup runs: with arguments of its own, never through a shell, and never
/// waited for longer than a moment.
class ProgramRunner {
public:
    static constexpr std::chrono::milliseconds timeout{5000};

    /// What the program (looked up in PATH) printed on standard output, once it has exited with
    /// status 0; nullopt when it could not start, failed or outlasted the timeout (it is killed then).
    static std::optional<std::string> output(const std::vector<std::string>& argv);
    /// Starts a program that puts itself in the background (fcitx5 -d), its output going nowhere;
    /// true once the started process has exited with status 0.
    static bool startDaemon(const std::vector<std::string>& argv);
};

}  // namespace parlivox::shell
