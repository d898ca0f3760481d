// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/soak/IsolatedRun.h"

#include "tools/sim/Script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace parlivox::soak {

namespace {

// What the child tells its parent, one line each: "step N" before each step, then the outcome:
// "passed", "invalid MESSAGE" or "failed STEP KIND MESSAGE" (messages are printable, on one line).

void writeAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string encode(const Outcome& outcome) {
    switch (outcome.result) {
        case Outcome::Result::passed:
            return "passed\n";
        case Outcome::Result::invalid:
            return "invalid " + simtool::printable(outcome.error) + "\n";
        case Outcome::Result::failed:
            break;
    }
    const auto& f = outcome.failure;
    return "failed " + std::to_string(f.step) + " " + f.kind + " " + simtool::printable(f.message) + "\n";
}

[[noreturn]] void runChild(int fd, const SessionSetup& setup, const LayoutFacts& facts, const std::vector<Step>& steps,
                           const Sabotage& sabotage, unsigned timeoutSeconds) {
    ::alarm(timeoutSeconds);
    const auto outcome = runChecked(setup, facts, steps, sabotage,
                                    [fd](std::size_t step) { writeAll(fd, "step " + std::to_string(step) + "\n"); });
    writeAll(fd, encode(outcome));
    ::close(fd);
    // A normal exit, so that the leak checker has its say.
    std::exit(0);
}

std::string readAll(int fd) {
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string readFile(std::FILE* file) {
    std::string out;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
    return out;
}

std::string describeStatus(int status, unsigned timeoutSeconds) {
    if (WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGALRM) return "no end after " + std::to_string(timeoutSeconds) + " s";
        return std::string("killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

Outcome runIsolated(const SessionSetup& setup, const LayoutFacts& facts, const std::vector<Step>& steps,
                    const Sabotage& sabotage, unsigned timeoutSeconds) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::FILE* errors = std::tmpfile();
    if (!errors) throw std::runtime_error(std::string("tmpfile: ") + std::strerror(errno));
    // Nothing buffered may be written twice, once by each process.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        ::close(fds[0]);
        ::dup2(fileno(errors), STDERR_FILENO);
        runChild(fds[1], setup, facts, steps, sabotage, timeoutSeconds);
    }
    ::close(fds[1]);
    const std::string report = readAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string stderrText = readFile(errors);
    std::fclose(errors);

    Outcome outcome;
    std::size_t lastStep = 0;
    bool ended = false;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "step") {
            words >> lastStep;
        } else if (word == "passed") {
            ended = true;
        } else if (word == "invalid") {
            ended = true;
            outcome.result = Outcome::Result::invalid;
            std::getline(words >> std::ws, outcome.error);
        } else if (word == "failed") {
            ended = true;
            outcome.result = Outcome::Result::failed;
            words >> outcome.failure.step >> outcome.failure.kind;
            std::getline(words >> std::ws, outcome.failure.message);
        }
    }
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0 && stderrText.empty();
    if (ended && clean) return outcome;
    // Whatever the child found, a crash or a sanitizer report comes first.
    Outcome crashed;
    crashed.result = Outcome::Result::failed;
    crashed.failure = {lastStep, "crash", describeStatus(status, timeoutSeconds)};
    if (!stderrText.empty()) crashed.failure.message += "; standard error:\n" + stderrText;
    return crashed;
}

}  // namespace parlivox::soak
