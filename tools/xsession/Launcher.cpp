// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/Launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace parlivox::xsession {

namespace {

std::runtime_error systemError(const std::string& what, int error = errno) {
    return std::runtime_error(what + ": " + std::strerror(error));
}

std::string resolvedProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');) {
        const std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
        struct stat status {};
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("cannot start " + program + ": not found in PATH");
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& string : strings) pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

/// What the child needs, made ready before the fork: after it, only async-signal-safe calls.
struct Prepared {
    std::string program;
    std::vector<char*> argv;
    std::vector<char*> environment;
    const char* workingDirectory = nullptr;
    std::vector<int> sources;  // all at or above firstFree, so no dup2 overwrites a later source
    int firstFree = 0;
    int errorPipe = -1;
    pid_t parent = 0;
};

[[noreturn]] void failChild(const Prepared& prepared, int error) {
    while (write(prepared.errorPipe, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

[[noreturn]] void becomeChild(const Prepared& prepared) {
    const auto fail = [&](int error) { failChild(prepared, error); };
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) fail(errno);
    if (getppid() != prepared.parent) _exit(127);  // the parent went before the request took effect
    // No signal blocked or ignored, whatever the test runner set up.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) sigaction(number, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (std::size_t target = 0; target < prepared.sources.size(); ++target) {
        if (dup2(prepared.sources[target], static_cast<int>(target)) < 0) fail(errno);
    }
    // Whatever else the test has open (X connections, files) is none of the child's business.
    // The error pipe closes itself on exec.
    const auto errorPipe = static_cast<unsigned>(prepared.errorPipe);
    close_range(static_cast<unsigned>(prepared.firstFree), errorPipe - 1, 0);
    close_range(errorPipe + 1, ~0u, 0);
    if (prepared.workingDirectory && chdir(prepared.workingDirectory) != 0) fail(errno);
    execve(prepared.program.c_str(), prepared.argv.data(), prepared.environment.data());
    failChild(prepared, errno);
}

/// The thread all forks happen on. Never destroyed: it must outlive every child.
class ForkThread {
public:
    static ForkThread& instance() {
        static ForkThread* thread = new ForkThread;
        return *thread;
    }

    /// Runs the job on the fork thread and returns when it is done.
    void run(const std::function<void()>& job) {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return job_ == nullptr; });
        job_ = &job;
        const std::uint64_t ticket = ++issued_;
        wake_.notify_all();
        idle_.wait(lock, [&] { return finished_ >= ticket; });
    }

private:
    ForkThread() {
        std::thread([this] { loop(); }).detach();
    }

    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return job_ != nullptr; });
            (*job_)();
            job_ = nullptr;
            ++finished_;
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    const std::function<void()>* job_ = nullptr;
    std::uint64_t issued_ = 0;
    std::uint64_t finished_ = 0;
};

}  // namespace

pid_t Launcher::launch(const Request& request) {
    std::vector<int> copies;
    auto closeCopies = [&] {
        for (int fd : copies) close(fd);
    };
    Prepared prepared;
    prepared.program = resolvedProgram(request.program);
    auto argv = request.argv;
    auto environment = request.environment;
    prepared.argv = pointersTo(argv);
    prepared.environment = pointersTo(environment);
    if (!request.workingDirectory.empty()) prepared.workingDirectory = request.workingDirectory.c_str();
    prepared.firstFree = 3 + static_cast<int>(request.passed.size());
    std::vector<int> sources(request.standard.begin(), request.standard.end());
    sources.insert(sources.end(), request.passed.begin(), request.passed.end());
    for (int fd : sources) {
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, prepared.firstFree);
        if (copy < 0) {
            const int error = errno;
            closeCopies();
            throw systemError("cannot hand descriptor " + std::to_string(fd) + " to " + request.program, error);
        }
        copies.push_back(copy);
    }
    prepared.sources = copies;
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) {
        closeCopies();
        throw systemError("cannot create a pipe");
    }
    // Out of the way of the numbers the child's descriptors get.
    prepared.errorPipe = fcntl(errors[1], F_DUPFD_CLOEXEC, prepared.firstFree);
    close(errors[1]);
    if (prepared.errorPipe < 0) {
        const int error = errno;
        close(errors[0]);
        closeCopies();
        throw systemError("cannot create a pipe", error);
    }
    prepared.parent = getpid();

    pid_t pid = -1;
    int forkError = 0;
    ForkThread::instance().run([&] {
        pid = fork();
        if (pid == 0) becomeChild(prepared);
        if (pid < 0) forkError = errno;
    });
    close(prepared.errorPipe);
    closeCopies();
    if (pid < 0) {
        close(errors[0]);
        throw systemError("cannot start " + request.program, forkError);
    }

    // The pipe closes on exec; an errno comes through it when the child could not get there.
    int childError = 0;
    ssize_t count;
    do {
        count = read(errors[0], &childError, sizeof childError);
    } while (count < 0 && errno == EINTR);
    close(errors[0]);
    if (count > 0) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw systemError("cannot start " + request.program, childError);
    }
    return pid;
}

}  // namespace parlivox::xsession
