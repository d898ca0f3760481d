// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/xsession/LineReader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace parlivox::xsession {

LineReader::LineReader(int fd) : fd_(fd) {
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) {
        close(fd_);
        throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    thread_ = std::thread([this] { read(); });
}

LineReader::~LineReader() {
    // A grandchild may have inherited the writing end and keep it open forever: don't wait for it.
    const char stop = 0;
    while (write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    close(wakeRead_);
    close(wakeWrite_);
    close(fd_);
}

void LineReader::read() {
    std::array<char, 4096> buffer;
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{fd_, POLLIN, 0}, pollfd{wakeRead_, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) break;
        append(buffer.data(), static_cast<std::size_t>(count));
    }
    std::lock_guard lock(mutex_);
    if (!partial_.empty()) lines_.push_back(std::move(partial_));
    partial_.clear();
    ended_ = true;
    changed_.notify_all();
}

void LineReader::append(const char* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    bool added = false;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines_.push_back(std::move(partial_));
            partial_.clear();
            added = true;
        } else {
            partial_.push_back(data[i]);
        }
    }
    if (added) changed_.notify_all();
}

std::vector<std::string> LineReader::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t LineReader::lineCount() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

bool LineReader::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::optional<std::string> LineReader::waitForLine(const LineMatch& match, std::chrono::milliseconds timeout,
                                                   std::size_t from) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    std::size_t next = from;
    for (;;) {
        for (; next < lines_.size(); ++next) {
            if (match(lines_[next])) return lines_[next];
        }
        if (ended_) return std::nullopt;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (; next < lines_.size(); ++next) {
                if (match(lines_[next])) return lines_[next];
            }
            return std::nullopt;
        }
    }
}

bool LineReader::waitForEnd(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return ended_; });
}

}  // namespace parlivox::xsession
