// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/Process.h"

#include "tools/xsession/Launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace parlivox::xsession {

namespace {

// Output that was already written when the process ended is worth this long a wait.
constexpr auto outputDrainTime = 500ms;

std::runtime_error systemError(const std::string& what, int error = errno) {
    return std::runtime_error(what + ": " + std::strerror(error));
}

std::vector<std::string> mergedEnvironment(const Environment& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    return entries;
}

/// Descriptors that close themselves at the end of the scope.
class Descriptors {
public:
    ~Descriptors() {
        for (int fd : fds_) close(fd);
    }
    int add(int fd) {
        fds_.push_back(fd);
        return fd;
    }
    int release(int fd) {
        std::erase(fds_, fd);
        return fd;
    }

private:
    std::vector<int> fds_;
};

}  // namespace

std::string ExitStatus::toString() const {
    if (exited) return "exited with " + std::to_string(code);
    if (signal == 0) return "ended, status unknown";
    const char* name = sigabbrev_np(signal);
    return "killed by SIG" + std::string(name ? name : std::to_string(signal));
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) { return out << status.toString(); }

Process::Process(ProcessOptions options) {
    if (options.argv.empty()) throw std::invalid_argument("a process needs a program to run");
    name_ = options.argv.front().substr(options.argv.front().rfind('/') + 1);

    Descriptors fds;
    int input[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) throw systemError("cannot create a socket");
    fds.add(input[0]);
    fds.add(input[1]);
    int output[2];
    int error[2];
    if (pipe2(output, O_CLOEXEC) != 0) throw systemError("cannot create a pipe");
    fds.add(output[0]);
    fds.add(output[1]);
    if (pipe2(error, O_CLOEXEC) != 0) throw systemError("cannot create a pipe");
    fds.add(error[0]);
    fds.add(error[1]);

    pid_ = Launcher::launch({options.argv.front(),
                             options.argv,
                             mergedEnvironment(options.environment),
                             options.workingDirectory,
                             {input[1], output[1], error[1]},
                             options.passedDescriptors});

    input_ = fds.release(input[0]);
    output_ = std::make_unique<LineReader>(fds.release(output[0]));
    error_ = std::make_unique<LineReader>(fds.release(error[0]));
    reaper_ = std::thread([this] { reap(); });
}

Process::~Process() {
    if (isRunning()) stop();
    reaper_.join();
    awaitOutput();
    closeInput();
}

void Process::reap() {
    siginfo_t info{};
    int result;
    // WNOWAIT leaves the process a zombie: its PID stays ours until it is reaped under the lock,
    // so signal() can never hit a process that merely inherited the number.
    do {
        result = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    } while (result != 0 && errno == EINTR);
    std::lock_guard lock(mutex_);
    if (result != 0) {
        status_ = ExitStatus{};  // someone else reaped it
    } else if (info.si_code == CLD_EXITED) {
        status_ = ExitStatus::exitedWith(info.si_status);
    } else {
        status_ = ExitStatus::killedBy(info.si_status);
    }
    if (result == 0) {
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    exited_.notify_all();
}

bool Process::isRunning() const {
    std::lock_guard lock(mutex_);
    return !status_;
}

std::optional<ExitStatus> Process::exitStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::optional<ExitStatus> Process::waitForExit(std::chrono::milliseconds timeout) {
    std::optional<ExitStatus> status;
    {
        std::unique_lock lock(mutex_);
        exited_.wait_for(lock, timeout, [this] { return status_.has_value(); });
        status = status_;
    }
    if (status) awaitOutput();
    return status;
}

void Process::awaitOutput() const {
    // Output written just before the exit may still be in the pipes; a grandchild holding them
    // open must not hold up the caller for long.
    const auto deadline = std::chrono::steady_clock::now() + outputDrainTime;
    for (const LineReader* reader : {output_.get(), error_.get()}) {
        reader->waitForEnd(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero())));
    }
}

bool Process::signal(int number) {
    std::lock_guard lock(mutex_);
    if (status_) return false;
    return kill(pid_, number) == 0;
}

ExitStatus Process::stop(std::chrono::milliseconds timeout) {
    signal(SIGTERM);
    if (auto status = waitForExit(timeout)) return *status;
    signal(SIGKILL);
    ExitStatus status;
    {
        std::unique_lock lock(mutex_);
        exited_.wait(lock, [this] { return status_.has_value(); });
        status = *status_;
    }
    awaitOutput();
    return status;
}

bool Process::write(std::string_view data) {
    std::lock_guard lock(inputMutex_);
    while (!data.empty()) {
        if (input_ < 0) return false;
        // A socket rather than a pipe: MSG_NOSIGNAL turns a reader that went away into EPIPE, not SIGPIPE.
        const ssize_t written = send(input_, data.data(), data.size(), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool Process::writeLine(std::string_view line) { return write(std::string(line) + "\n"); }

void Process::closeInput() {
    std::lock_guard lock(inputMutex_);
    if (input_ >= 0) close(input_);
    input_ = -1;
}

const LineReader& Process::reader(Stream stream) const { return stream == Stream::output ? *output_ : *error_; }

std::vector<std::string> Process::stdoutLines() const { return output_->lines(); }

std::vector<std::string> Process::stderrLines() const { return error_->lines(); }

std::size_t Process::lineCount(Stream stream) const { return reader(stream).lineCount(); }

std::optional<std::string> Process::waitForLine(Stream stream, const LineMatch& match,
                                                std::chrono::milliseconds timeout, std::size_t from) const {
    return reader(stream).waitForLine(match, timeout, from);
}

std::optional<std::string> Process::waitForOutput(std::string_view text, std::chrono::milliseconds timeout) const {
    return waitForOutput([text](const std::string& line) { return line.find(text) != std::string::npos; }, timeout);
}

std::optional<std::string> Process::waitForOutput(const LineMatch& match, std::chrono::milliseconds timeout) const {
    return output_->waitForLine(match, timeout);
}

}  // namespace parlivox::xsession
