// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace parlivox::runtime {

using Task = std::function<void()>;
using WallTime = std::chrono::system_clock::time_point;

/// Seconds between two wall-clock instants, as a double (negative when `to` is earlier).
double secondsBetween(WallTime from, WallTime to);

/// A serial work queue: tasks run one at a time, in submission order.
class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    virtual const std::string& label() const = 0;
    virtual void async(Task task) = 0;
};

/// A timer scheduled on the main loop. Dropping the last handle does not cancel it; `invalidate()` does.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

/// Everything the engine schedules goes through here: the main queue, serial queues,
/// main-loop timers, the wall clock and blocking pauses.
class Runtime {
public:
    virtual ~Runtime() = default;

    /// Runs `task` on the main thread, after every task submitted before it.
    virtual void async(Task task) = 0;
    /// Runs `task` on the main thread once `seconds` have passed.
    virtual void asyncAfter(double seconds, Task task) = 0;

    /// The serial queue with this label, created on first use and kept for the runtime's life.
    virtual std::shared_ptr<SerialQueue> serialQueue(const std::string& label) = 0;

    /// A timer on the main loop; `action` runs on the main thread.
    virtual std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, Task action) = 0;

    virtual WallTime now() const = 0;

    /// Blocks the calling thread (or, in virtual time, advances the clock) for `seconds`.
    virtual void pause(double seconds) = 0;

    /// True on the thread that runs the main loop.
    virtual bool isMainThread() const = 0;

    /// The process-wide runtime. Install one before first use; otherwise a real one is made.
    static Runtime& shared();
    static void installShared(std::shared_ptr<Runtime> runtime);
};

}  // namespace parlivox::runtime
