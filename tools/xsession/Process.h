// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tools/xsession/LineReader.h"
#include "tools/xsession/Wait.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace parlivox::xsession {

/// Changes to the inherited environment: a value sets the variable, nullopt removes it.
using Environment = std::map<std::string, std::optional<std::string>>;

/// How a process ended: it exited with a code, or a signal killed it.
struct ExitStatus {
    bool exited = false;
    int code = 0;
    int signal = 0;

    static ExitStatus exitedWith(int code) { return {true, code, 0}; }
    static ExitStatus killedBy(int signal) { return {false, 0, signal}; }

    bool operator==(const ExitStatus&) const = default;
    std::string toString() const;
};

std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

struct ProcessOptions {
    /// The program (looked up in PATH when it has no slash) and its arguments.
    std::vector<std::string> argv{};
    Environment environment{};
    /// Empty: the current directory.
    std::string workingDirectory{};
    /// Descriptors handed to the child as 3, 4, ... in this order; every other one stays behind.
    std::vector<int> passedDescriptors{};
};

/// A child process with its standard output and error read line by line, and its standard
/// input open for writing. Only ever signals the process it started, and only until it is reaped.
/// Should this program die without stopping it, the child gets SIGTERM (see Launcher).
class Process {
public:
    enum class Stream { output, error };

    /// Throws std::runtime_error when the program cannot be started.
    explicit Process(ProcessOptions options);
    /// Stops the process when it still runs.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& name() const { return name_; }
    bool isRunning() const;
    /// The exit status once the process has ended, else nullopt.
    std::optional<ExitStatus> exitStatus() const;
    /// Once the process has ended, also waits a moment for the rest of its output to be read.
    std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout);
    /// SIGTERM, up to `timeout` to exit, then SIGKILL; always returns with the process reaped and
    /// its output read, as waitForExit does.
    ExitStatus stop(std::chrono::milliseconds timeout = 2s);
    /// Sends a signal while the process has not been reaped; false when it is already gone.
    bool signal(int number);

    /// Writes to the child's standard input; false when it no longer reads it.
    bool write(std::string_view data);
    bool writeLine(std::string_view line);
    void closeInput();

    std::vector<std::string> stdoutLines() const;
    std::vector<std::string> stderrLines() const;
    std::size_t lineCount(Stream stream = Stream::output) const;
    /// The first line of `stream` from index `from` on that matches; see LineReader::waitForLine.
    /// `match` runs under the reader's lock and must not call back into this process.
    std::optional<std::string> waitForLine(Stream stream, const LineMatch& match, std::chrono::milliseconds timeout,
                                           std::size_t from = 0) const;
    /// The first standard output line that contains `text` (or matches) since the start.
    std::optional<std::string> waitForOutput(std::string_view text, std::chrono::milliseconds timeout) const;
    std::optional<std::string> waitForOutput(const LineMatch& match, std::chrono::milliseconds timeout) const;

private:
    void reap();
    void awaitOutput() const;
    const LineReader& reader(Stream stream) const;

    std::string name_;
    pid_t pid_ = -1;
    int input_ = -1;
    std::mutex inputMutex_;
    std::unique_ptr<LineReader> output_;
    std::unique_ptr<LineReader> error_;
    mutable std::mutex mutex_;
    std::condition_variable exited_;
    std::optional<ExitStatus> status_;
    std::thread reaper_;
};

}  // namespace parlivox::xsession
