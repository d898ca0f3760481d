#include "shell/setup/ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace parlivox::shell {

namespace {

using Clock = std::chrono::steady_clock;

// The setup reads settings, not documents.
constexpr std::size_t maxOutputBytes = 1024 * 1024;

/// Spawns argv with standard input and error on /dev/null and standard output on `output`
/// (/dev/null when -1); -1 when it cannot.
pid_t spawn(const std::vector<std::string>& argv, int output) {
    std::vector<char*> arguments;
    for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

/// Waits for the child until the deadline, killing it then; true when it exited with status 0.
bool reap(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR) return false;
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::optional<std::string> ProgramRunner::output(const std::vector<std::string>& argv) {
    int pipe[2];
    if (argv.empty() || ::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = spawn(argv, pipe[1]);
    ::close(pipe[1]);
    if (pid < 0) {
        ::close(pipe[0]);
        return std::nullopt;
    }
    const auto deadline = Clock::now() + timeout;
    std::string text;
    // Until the end of the output or the deadline; a program that left a child holding the
    // pipe is not waited for past it.
    for (pollfd readable{pipe[0], POLLIN, 0}; Clock::now() < deadline;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (::poll(&readable, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        char buffer[4096];
        const auto count = ::read(pipe[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > maxOutputBytes) break;
    }
    ::close(pipe[0]);
    if (!reap(pid, deadline) || text.size() > maxOutputBytes) return std::nullopt;
    return text;
}

bool ProgramRunner::startDaemon(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    const pid_t pid = spawn(argv, -1);
    return pid >= 0 && reap(pid, Clock::now() + timeout);
}

}  // namespace parlivox::shell
