// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace parlivox::xsession {

using LineMatch = std::function<bool(const std::string&)>;

/// Reads a file descriptor to its end on a thread of its own and keeps what it read as lines
/// (without their line ends). A last line without a line end counts once the stream ends.
class LineReader {
public:
    /// Takes ownership of `fd`.
    explicit LineReader(int fd);
    /// Stops reading at once, even when a writer still holds the other end open.
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    std::vector<std::string> lines() const;
    std::size_t lineCount() const;
    /// True once the writing end has been closed by everyone and everything was read.
    bool ended() const;

    /// The first line at index `from` or later that matches, waiting for it up to `timeout`;
    /// nullopt at the deadline or when the stream ended without one.
    std::optional<std::string> waitForLine(const LineMatch& match, std::chrono::milliseconds timeout,
                                           std::size_t from = 0) const;
    /// Waits up to `timeout` for the end of the stream.
    bool waitForEnd(std::chrono::milliseconds timeout) const;

private:
    void read();
    void append(const char* data, std::size_t size);

    int fd_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string partial_;
    bool ended_ = false;
    std::thread thread_;
};

}  // namespace parlivox::xsession
