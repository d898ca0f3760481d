// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"
#include "runtime/Runtime.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parlivox {

/// The one in-memory diagnostic log. Lines are stamped on the caller's thread, collected on a
/// private serial queue and published on the main thread in one batch per burst.
class Logger : public std::enable_shared_from_this<Logger> {
public:
    static constexpr double sessionGapInterval = 2.0;
    static constexpr double flushInterval = 0.05;
    static constexpr std::size_t maxEntries = 1000;
    /// The bytes of a message an entry keeps: a longer one (a huge selection) is cut at a character
    /// there and ends with a mark saying how much was left out, so the log's memory stays bounded.
    static constexpr std::size_t maxMessageBytes = 4096;
    static constexpr const char* pendingQueueLabel = "com.parlivox.logger.pending";

    /// The process-wide log, on the shared runtime.
    static Logger& shared();
    /// A separate log on the given runtime (the shared one is made by this too).
    static std::shared_ptr<Logger> create(runtime::Runtime& runtime);

    /// Forty U+2500: put between two lines that lie `sessionGapInterval` or more apart.
    static const std::string& separatorLine();

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// Any thread. Records nothing while logging is off. A message longer than `maxMessageBytes` is
    /// cut.
    void log(std::string_view message) {
        if (!enabled_.load(std::memory_order_relaxed)) return;
        record(message);
    }

    /// Main thread. Publishes lines another log stamped (another process's), as they are, after what
    /// is published; nothing while logging is off. A line longer than `maxMessageBytes` is cut.
    void addStampedLines(const std::vector<std::string>& lines);

    /// Main thread. Empties the log asynchronously.
    void clear();

    /// Main thread. Publishes at once every line that reached the pending queue, without waiting
    /// for the flush timer (which then publishes nothing more): for tools that print the log up to
    /// a point of their own. Lines still being handed to the queue come with the next flush.
    void flushNow();

    /// Any thread. The line `build` makes, made only while logging is on: for a path every key takes.
    template <typename Build>
    void logBuilt(Build&& build) {
        if (isEnabled()) log(build());
    }

    bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    /// Main thread.
    void setEnabled(bool enabled);

    /// Main thread: the published lines, oldest first.
    const std::vector<std::string>& entries() const { return entries_; }

    /// Observers are told on the main thread after each change of `isEnabled` or `entries`.
    using Observer = std::function<void()>;
    platform::Subscription addObserver(Observer observer);

private:
    explicit Logger(runtime::Runtime& runtime);

    void record(std::string_view message);
    void append(runtime::WallTime now, std::string line);  // on the pending queue
    void scheduleFlush();                                  // main thread
    void flushPendingEntries();                            // main thread
    void publishTakenBatch();                              // main thread
    void publish(std::vector<std::string> batch);          // main thread
    void announce();

    runtime::Runtime& runtime_;
    std::atomic<bool> enabled_{false};
    std::vector<std::string> entries_;
    std::shared_ptr<runtime::SerialQueue> pendingQueue_;

    // Owned by the pending queue.
    std::optional<runtime::WallTime> lastLogTime_;

    // Appended to and taken on the pending queue, taken by flushNow() on the main thread.
    std::vector<std::string> pendingEntries_;
    // Taken by flush steps, oldest first, until the main thread publishes them.
    std::deque<std::vector<std::string>> takenBatches_;
    // Read and cleared on the pending queue, read and set on the main thread.
    std::shared_ptr<runtime::Timer> flushTimer_;
    std::mutex sharedMutex_;  // guards the three above

    platform::ObserverList<> observers_;
};

/// A duration as the log shows it: seconds as whole milliseconds ("%.0f" of seconds x 1000).
std::string milliseconds(double seconds);

}  // namespace parlivox
