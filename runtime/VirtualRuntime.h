// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/Runtime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>

namespace parlivox::runtime {

/// Deterministic, single-threaded runtime in virtual time. Serial queues, timers and the main
/// queue all run on the one loop, ordered by due time and then by submission. A blocking pause
/// advances the clock; nothing runs until the loop is driven again.
class VirtualRuntime final : public Runtime {
public:
    /// 2026-12-16 09:00:00 local time: a fixed, ordinary instant so stamps are reproducible.
    static WallTime defaultStart();

    explicit VirtualRuntime(WallTime start = defaultStart());
    ~VirtualRuntime() override;

    void async(Task task) override;
    void asyncAfter(double seconds, Task task) override;
    std::shared_ptr<SerialQueue> serialQueue(const std::string& label) override;
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, Task action) override;
    WallTime now() const override;
    void pause(double seconds) override;
    bool isMainThread() const override { return true; }

    /// Seconds of virtual time since construction; never goes back.
    double elapsed() const { return elapsed_; }

    /// Runs every task that is due now, including those they schedule for now.
    void runReady();
    /// Runs everything due within `seconds`; afterwards the clock stands `seconds` later (or later
    /// still, when a pause in one of those tasks carried it past).
    void advance(double seconds);
    /// Runs until nothing is scheduled, jumping the clock from one due time to the next.
    /// Gives up after `maxTasks` (a repeating timer never lets the loop go idle).
    void runUntilIdle(std::size_t maxTasks = 1'000'000);

    /// Moves the wall clock (not the virtual time) by `seconds`; negative sets it back.
    void shiftWallClock(double seconds);

    bool hasPending() const { return !tasks_.empty(); }
    /// Seconds until the next scheduled task, if any.
    std::optional<double> nextDueIn() const;

private:
    class Queue;
    class VirtualTimer;
    struct Key {
        double due;
        std::uint64_t sequence;
        bool operator<(const Key& other) const {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };

    void schedule(double due, Task task);
    bool runNext(double limit);

    WallTime start_;
    double elapsed_ = 0.0;
    double wallOffset_ = 0.0;
    std::uint64_t sequence_ = 0;
    std::map<Key, Task> tasks_;
    std::unordered_map<std::string, std::shared_ptr<SerialQueue>> queues_;
};

}  // namespace parlivox::runtime
