// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "runtime/QueueRegistry.h"
#include "runtime/Runtime.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace parlivox::runtime {

/// The runtime of the running program: a main loop on the thread that calls `run()`, and one
/// real thread per serial queue.
class RealRuntime final : public Runtime {
public:
    RealRuntime();
    ~RealRuntime() override;

    void async(Task task) override;
    void asyncAfter(double seconds, Task task) override;
    std::shared_ptr<SerialQueue> serialQueue(const std::string& label) override;
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, Task action) override;
    WallTime now() const override;
    void pause(double seconds) override;
    bool isMainThread() const override;

    /// Runs the main loop on the calling thread, which becomes the main thread, until `quit()`.
    void run();
    /// Ends `run()` after the task in progress; callable from any thread.
    void quit();

private:
    class RealTimer;
    using Clock = std::chrono::steady_clock;
    struct Key {
        Clock::time_point due;
        std::uint64_t sequence;
        bool operator<(const Key& other) const {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };

    void schedule(Clock::time_point due, Task task);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<Key, Task> tasks_;
    std::uint64_t sequence_ = 0;
    bool quitting_ = false;
    std::thread::id mainThread_;
    QueueRegistry queues_;
};

}  // namespace parlivox::runtime
